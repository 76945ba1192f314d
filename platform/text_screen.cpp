/*
 * Keeps the cells of the 80 x 25 screen, the cursor, the text window and each row's damage. Every
 * cell change goes through Set, which skips writes that change nothing and widens the row's
 * damaged range, so a drawer can send just those columns and then call ClearDamage. Print moves
 * the cursor, wrapping and scrolling through LineFeed, which hands the finished row to the
 * completed lines when collection is on.
 */
#include "platform/text_screen.h"

#include <algorithm>

#include "platform/text_toolkit.h"

namespace korvelin {

// Every row starts damaged across all 80 columns, so the first draw sends the whole screen
// although each cell holds the default blank.
TextScreen::TextScreen() {
  cells_.fill(Cell{});
  for (int row = 1; row <= kRows; ++row) Damage(row, 1, kColumns);
}

void TextScreen::SetWindow(int top, int left, int bottom, int right) {
  if (top < 1 || left < 1 || bottom > kRows || right > kColumns || top > bottom || left > right) return;
  window_ = TextWindow{top, left, bottom, right};
  row_ = top;
  column_ = left;
}

void TextScreen::GotoRowCol(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
}

void TextScreen::Print(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    switch (byte) {
      case 0x07:
        ++bells_;
        break;
      case 0x08:
        // BS stops at the window's left column and erases nothing; a waiting wrap at column 81
        // steps back to 80.
        if (column_ > window_.left) column_ = std::min(column_ - 1, kColumns);
        break;
      case 0x0D:
        column_ = window_.left;
        break;
      case 0x0A:
        LineFeed();
        break;
      default:
        // The wrap waits until a character needs drawing: 80 characters in a window of columns 1
        // to 80 leave column_ at 81, and only the 81st moves to the next row; a CR LF there
        // instead takes just one row.
        if (column_ > window_.right || column_ > kColumns) {
          column_ = window_.left;
          LineFeed();
        }
        Set(row_, column_, Cell{byte, attribute_});
        ++column_;
        break;
    }
  }
}

void TextScreen::LineEnd() { Print("\r\n"); }

void TextScreen::LineFeed() {
  CompleteLine();
  // Only the window's bottom row scrolls; a cursor below the window moves down to row 25 and then
  // stays, so later lines write over that row.
  if (row_ == window_.bottom) {
    ScrollWindowUp(1);
  } else if (row_ < kRows) {
    ++row_;
  }
}

void TextScreen::CompleteLine() {
  if (!collect_lines_) return;
  const std::string line = RowText(row_, window_.left, window_.right);
  completed_lines_.emplace_back(Trim(line, TrimEnds::kTrailing));
}

void TextScreen::ClearWindow() {
  for (int row = window_.top; row <= window_.bottom; ++row) {
    for (int column = window_.left; column <= window_.right; ++column) Set(row, column, Cell{' ', attribute_});
  }
  row_ = window_.top;
  column_ = window_.left;
}

void TextScreen::ScrollWindowUp(int lines) {
  const int height = window_.bottom - window_.top + 1;
  // Counts beyond the window's height are clamped, so ScrollWindowUp(100) on a 25-row window
  // blanks it.
  lines = std::clamp(lines, 0, height);
  for (int row = window_.top; row <= window_.bottom; ++row) {
    const int source = row + lines;
    for (int column = window_.left; column <= window_.right; ++column) {
      Set(row, column, source <= window_.bottom ? At(source, column) : Cell{' ', attribute_});
    }
  }
}

void TextScreen::PutCell(int row, int column, Cell cell) {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return;
  Set(row, column, cell);
}

void TextScreen::PutText(int row, int column, std::string_view text, uint8_t attribute) {
  if (row < 1 || column < 1 || column > kColumns) return;
  for (char c : text) {
    if (row > kRows) return;
    Set(row, column, Cell{static_cast<uint8_t>(c), attribute});
    if (++column > kColumns) {
      column = 1;
      ++row;
    }
  }
}

void TextScreen::FillCells(int row, int column, int count, uint8_t character, uint8_t attribute) {
  if (row < 1 || column < 1 || column > kColumns) return;
  for (int i = 0; i < count && row <= kRows; ++i) {
    Set(row, column, Cell{character, attribute});
    if (++column > kColumns) {
      column = 1;
      ++row;
    }
  }
}

Cell TextScreen::cell(int row, int column) const {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) return Cell{};
  return At(row, column);
}

std::string TextScreen::RowText(int row, int first, int last) const {
  std::string text;
  if (row < 1 || row > kRows) return text;
  first = std::max(first, 1);
  last = std::min(last, kColumns);
  for (int column = first; column <= last; ++column) text += static_cast<char>(At(row, column).character);
  return text;
}

void TextScreen::Set(int row, int column, Cell cell) {
  Cell& target = At(row, column);
  // An equal cell adds no damage, so drawing the same text again leaves nothing to send.
  if (target == cell) return;
  target = cell;
  Damage(row, column, column);
}

void TextScreen::Damage(int row, int first, int last) {
  RowDamage& d = damage_[row - 1];
  d.first = std::min(d.first, first);
  d.last = std::max(d.last, last);
}

bool TextScreen::damaged() const {
  return std::any_of(damage_.begin(), damage_.end(), [](const RowDamage& d) { return !d.empty(); });
}

void TextScreen::ClearDamage() { damage_.fill(RowDamage{}); }

int TextScreen::TakeBells() {
  const int bells = bells_;
  bells_ = 0;
  return bells;
}

std::vector<std::string> TextScreen::TakeCompletedLines() {
  std::vector<std::string> lines;
  lines.swap(completed_lines_);
  return lines;
}

}  // namespace korvelin
