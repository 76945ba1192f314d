#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/key_codes.h"
#include "platform/text_attribute.h"

namespace korvelin {

// The keys that end a LineEdit, in order: the index of the key is what
// LineEdit returns. An exit count n makes entries 0 to n the exit keys.
inline constexpr std::array<int, 51> kLineEditExitKeys = {
    keys::kEsc,       keys::kEnter,      keys::kCtrlEnter,  keys::kTab,        keys::kShiftTab,   keys::kUp,
    keys::kDown,      keys::kPgUp,       keys::kPgDn,       keys::kCtrlG,      keys::kCtrlA,      keys::F(1),
    keys::F(2),       keys::F(3),        keys::F(4),        keys::F(5),        keys::F(6),        keys::F(7),
    keys::F(8),       keys::F(9),        keys::F(10),       keys::ShiftF(1),   keys::ShiftF(2),   keys::ShiftF(3),
    keys::ShiftF(4),  keys::ShiftF(5),   keys::ShiftF(6),   keys::ShiftF(7),   keys::ShiftF(8),   keys::ShiftF(9),
    keys::ShiftF(10), keys::CtrlF(1),    keys::CtrlF(2),    keys::CtrlF(3),    keys::CtrlF(4),    keys::CtrlF(5),
    keys::CtrlF(6),   keys::CtrlF(7),    keys::CtrlF(8),    keys::CtrlF(9),    keys::CtrlF(10),   keys::AltF(1),
    keys::AltF(2),    keys::AltF(3),     keys::AltF(4),     keys::AltF(5),     keys::AltF(6),     keys::AltF(7),
    keys::AltF(8),    keys::AltF(9),     keys::AltF(10),
};

// The exit indexes the menus act on.
inline constexpr int kExitEsc = 0;
inline constexpr int kExitEnter = 1;
inline constexpr int kExitCtrlEnter = 2;
inline constexpr int kExitTab = 3;
inline constexpr int kExitShiftTab = 4;
inline constexpr int kExitUp = 5;
inline constexpr int kExitDown = 6;
inline constexpr int kExitPgUp = 7;
inline constexpr int kExitPgDn = 8;
inline constexpr int kExitCtrlG = 9;
inline constexpr int kExitCtrlA = 10;
inline constexpr int kExitF1 = 11;
inline constexpr int kExitF2 = 12;

// Returned instead of an exit index when the keyboard's input has ended and
// no key can ever come: the caller must not wait again.
inline constexpr int kNoMoreKeys = -1;

// The character sets of the configuration menus. The text set is the
// historical list of 223 characters; callers append the double quote.
std::string TextCharacters();
inline constexpr std::string_view kLetterCharacters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRUSTUVWXYZ";
inline constexpr std::string_view kDigitCharacters = "0123456789";
inline constexpr std::string_view kYesNoCharacters = "ynYN";
inline constexpr std::string_view kSaveAnswerCharacters = "ynYNQq";

// Edits the text in place in the field at row, column, as wide as the text
// (whose length never changes), shown in the reverse of the attribute. Only
// characters 32 to 126 that are in `valid` are taken; typing overwrites until
// Ins switches to insert mode. Ends on one of the exit keys 0 to exit_count
// (all 51 when exit_count is 0 or below) and returns its index, or
// kNoMoreKeys when the input has ended. The cursor's position and shape are
// given back as they were.
int LineEdit(Console& console, std::string_view valid, std::string& text, int row, int column, uint8_t attribute,
             int page, int exit_count);

enum class CaseMode { kKeep = 0, kLower = 1, kUpper = 2 };
enum class HintMode {
  kLeave = 0,   // row 22 stays as it is
  kShowF2 = 1,  // "Press F2 to Edit File" on row 22
  kClear = 2,   // row 22 blanked
};

// A menu field: the value is cut or padded to the width, edited (Ctrl-G,
// Ctrl-A and F1 only start the edit afresh), put into the case mode, shown in
// light cyan and stored without trailing blanks. Returns the exit index: 0
// Esc, 1 Enter, 2 Ctrl-Enter, 3 Tab, 4 Shift-Tab, 5 Up, 6 Down, 7 PgUp, 8 PgDn,
// 12 F2; or kNoMoreKeys.
int EditField(Console& console, int row, int column, int width, CaseMode case_mode, HintMode hint_mode,
              std::string& value, std::string_view valid);

// Moves the field index (1 to field_count) on by the exit index: forward on
// Enter, Tab and Down, back on Ctrl-Enter, Shift-Tab and Up, wrapping round.
void NextFieldIndex(int exit_index, int& field_index, int field_count);

}  // namespace korvelin
