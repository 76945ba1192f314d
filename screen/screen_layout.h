#pragma once

#include "platform/text_screen.h"

// Where things sit on the 80 x 25 screen of a run. Rows and columns from 1.
namespace korvelin::layout {

inline constexpr int kScreenRows = TextScreen::kRows;
inline constexpr int kScreenColumns = TextScreen::kColumns;

// A rectangle of cells, its edges included.
struct ScreenRect {
  int top, left, bottom, right;
  constexpr int rows() const { return bottom - top + 1; }
  constexpr int columns() const { return right - left + 1; }
  constexpr int cells() const { return rows() * columns(); }
};

// The banner over rows 1 to 10: the logo on rows 1 to 6, then a rule, the
// magenta band of the progress panel (rows 8 and 9) and another rule.
inline constexpr int kLogoBottomRow = 6;
inline constexpr int kUpperRuleRow = 7;
inline constexpr int kPanelRow = 8;         // "Number ... FileSpec" and the full name
inline constexpr int kPanelCommandRow = 9;  // "Command: " and the command
inline constexpr int kLowerRuleRow = 10;

// The output window below the banner, where the tools' reports scroll.
inline constexpr int kWindowTop = 11;
inline constexpr int kWindowBottom = 25;
// "Working ..." stands here on the report's row while a PK tool runs.
inline constexpr int kIndicatorColumn = 69;
inline constexpr int kIndicatorWidth = 11;

// The red message box of a failure.
inline constexpr ScreenRect kMessageBox{16, 11, 22, 70};
inline constexpr int kMessageRow = 18;
inline constexpr int kDetailRow = 19;
inline constexpr int kPromptRow = 20;
// The message and the prompt are centred from this column to its mirror.
inline constexpr int kMessageColumn = 14;
inline constexpr int kDetailBarWidth = 53;
inline constexpr int kDetailColumn = 16;
inline constexpr int kCountdownColumn = 36;  // the "00" of the prompt

// The notice while the nesting stack is swapped to disk or back.
inline constexpr ScreenRect kSwapBox{17, 11, 21, 70};
inline constexpr int kSwapTextRow = 19;
inline constexpr int kSwapTextColumn = 12;

}  // namespace korvelin::layout
