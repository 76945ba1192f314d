#pragma once

// What the terminal tests send and how they wait for the screen: keys as an
// xterm sends them, and waits that end at the first sign of the expected
// state, with a deadline that is only an upper bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "tests/support/pty_harness.h"

namespace korvelin::testing {

// A loaded machine may be slow to start a program; a passing wait ends long before.
inline constexpr int kScreenDeadlineMs = 30000;

namespace keys {
inline constexpr const char* kEnter = "\r";
inline constexpr const char* kEsc = "\x1b";
inline constexpr const char* kDown = "\x1b[B";
inline constexpr const char* kEnd = "\x1b[F";
inline constexpr const char* kPgDn = "\x1b[6~";
inline constexpr const char* kF2 = "\x1bOQ";
}  // namespace keys

// Waits for the text on the screen; a failure shows the screen.
inline void ExpectOnScreen(PtyHarness& run, std::string_view text) {
  EXPECT_TRUE(run.WaitForText(text, kScreenDeadlineMs)) << "waiting for " << text << "\n" << run.screen().Dump();
}

// The screen is drawn in more than one piece: waits for the cell.
inline void ExpectAttribute(PtyHarness& run, int row, int column, uint8_t attribute) {
  EXPECT_TRUE(run.WaitFor([&](const TerminalModel& s) { return s.cell(row, column).attribute == attribute; },
                          kScreenDeadlineMs))
      << "row " << row << " column " << column << "\n" << run.screen().Dump();
}

}  // namespace korvelin::testing
