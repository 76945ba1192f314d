#pragma once

// What the terminal tests send and how they wait for the screen: keys as an
// xterm sends them, and waits that end at the first sign of the expected
// state, with a deadline that is only an upper bound.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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

// Waits until the row shows the text from the column on (both from 1).
inline void ExpectAt(PtyHarness& run, int row, int column, std::string_view text) {
  EXPECT_TRUE(run.WaitFor(
      [&](const TerminalModel& s) { return s.RowText(row).compare(column - 1, text.size(), text) == 0; },
      kScreenDeadlineMs))
      << "waiting for " << text << " in row " << row << " from column " << column << "\n" << run.screen().Dump();
}

// Waits until the row shows the text somewhere.
inline void ExpectInRow(PtyHarness& run, int row, std::string_view text) {
  EXPECT_TRUE(run.WaitFor([&](const TerminalModel& s) { return s.RowText(row).find(text) != std::string::npos; },
                          kScreenDeadlineMs))
      << "waiting for " << text << " in row " << row << "\n" << run.screen().Dump();
}

// The configuration editor's ways through its menus.

// From the main menu to the File Location menu, then `downs` fields down to a
// file that F2 edits.
inline void OpenFileLocationField(PtyHarness& run, int downs) {
  ExpectOnScreen(run, "Main Menu");
  run.Send(keys::kDown);
  run.Send(keys::kEnter);
  ExpectOnScreen(run, "File Location Menu");
  for (int i = 0; i < downs; ++i) run.Send(keys::kDown);
  ExpectOnScreen(run, "Press F2 to Edit File");
}

// From the main menu: Esc, and "n" at the save prompt; the editor ends with 0.
inline void LeaveMainMenuWithoutSaving(PtyHarness& run) {
  run.Send(keys::kEsc);
  ExpectOnScreen(run, "Save Configuration File (Y/N/Q/Esc)?");
  run.Send("n");
  run.Send(keys::kEnter);
  EXPECT_EQ(run.WaitForExit(kScreenDeadlineMs), 0);
}

// From one of the menus below the main menu: Esc back to it, then as above.
inline void LeaveEditorWithoutSaving(PtyHarness& run) {
  run.Send(keys::kEsc);
  ExpectOnScreen(run, "Main Menu");
  LeaveMainMenuWithoutSaving(run);
}

// The first screen, replayed from everything the terminal has received so
// far (at its present size), that meets the condition; none yet. For a state
// the program leaves by itself after a while, such as a message box that
// closes on its own: a reader held up long enough never sees it on the live
// screen, but it is still in what was received.
inline std::optional<TerminalModel> FirstScreenWhere(const PtyHarness& run,
                                                     const std::function<bool(const TerminalModel&)>& condition) {
  const std::string_view output = run.output();
  TerminalModel replay(run.screen().rows(), run.screen().columns());
  // Looked at before each escape sequence: between two of them the program
  // has at most written text.
  size_t from = 0;
  for (;;) {
    const size_t next = output.find('\x1b', from + 1);
    replay.Feed(output.substr(from, next == std::string_view::npos ? std::string_view::npos : next - from));
    if (condition(replay)) return replay;
    if (next == std::string_view::npos) return std::nullopt;
    from = next;
  }
}

// Waits until some screen received so far met the condition (see
// FirstScreenWhere); that screen, or none at the deadline.
inline std::optional<TerminalModel> WaitForScreenShown(PtyHarness& run,
                                                       const std::function<bool(const TerminalModel&)>& condition) {
  std::optional<TerminalModel> shown;
  (void)run.WaitFor(
      [&](const TerminalModel&) {
        shown = FirstScreenWhere(run, condition);
        return shown.has_value();
      },
      kScreenDeadlineMs);
  return shown;
}

}  // namespace korvelin::testing
