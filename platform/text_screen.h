#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_attribute.h"

namespace korvelin {

// One character cell: a code page 437 character and its attribute
// (platform/text_attribute.h).
struct Cell {
  uint8_t character = ' ';
  uint8_t attribute = TextAttribute(colour::kLightGrey, colour::kBlack);
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape {
  kNormal,             // the underline of the PC (scan lines 6 to 7)
  kOverwrite = kNormal,
  kInsert,             // the half block of the insert mode (scan lines 4 to 7)
  kHidden,
};

// The text window: the part of the screen that ordinary output wraps and
// scrolls in. 1-based, inclusive.
struct TextWindow {
  int top = 1;
  int left = 1;
  int bottom = 25;
  int right = 80;
  friend bool operator==(const TextWindow&, const TextWindow&) = default;
};

// The virtual 80 x 25 text screen: plain data, no device. Rows and columns are
// 1-based as everywhere in the program.
//
// Ordinary text output (Print) acts on four bytes only: BEL (counted, for the
// bell), BS (one column left, nothing erased), CR (to the window's left
// column) and LF (one row down, scrolling the window at its bottom row); every
// other byte is drawn as its glyph. Output wraps at the window's right column;
// the wrap waits for the next character, so a line that fills the window's
// width exactly and then ends takes one row, not two.
//
// Direct writes (PutCell, PutText, FillCells) touch only the cells: they do
// not move the cursor, wrap to the window or scroll; like writes to video
// memory they run on into the next row and stop at the end of the screen.
class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr uint8_t kDefaultAttribute = TextAttribute(colour::kLightGrey, colour::kBlack);

  TextScreen();

  // Text window and cursor. SetWindow ignores a rectangle that does not fit
  // the screen and puts the cursor at the window's top left corner. The
  // cursor may stand anywhere on the screen; positions are clamped to it.
  void SetWindow(int top, int left, int bottom, int right);
  const TextWindow& window() const { return window_; }
  void GotoRowCol(int row, int column);
  int cursor_row() const { return row_; }
  // At most 80 also while a wrap is waiting.
  int cursor_column() const { return column_ > kColumns ? kColumns : column_; }
  void SetCursorShape(CursorShape shape) { shape_ = shape; }
  CursorShape cursor_shape() const { return shape_; }

  // The attribute of ordinary output.
  void SetAttribute(uint8_t attribute) { attribute_ = attribute; }
  uint8_t attribute() const { return attribute_; }

  // Ordinary text output at the cursor, in the current attribute.
  void Print(std::string_view text);
  void LineEnd();  // CR LF
  // Blanks the window in the current attribute; the cursor goes to its top left.
  void ClearWindow();
  // Moves the window's contents up; the rows that come free are blank in the
  // current attribute. The cursor stays.
  void ScrollWindowUp(int lines = 1);

  // Direct cell writes; positions off the screen are skipped.
  void PutCell(int row, int column, Cell cell);
  void PutText(int row, int column, std::string_view text, uint8_t attribute);
  void FillCells(int row, int column, int count, uint8_t character, uint8_t attribute);

  // A cell; a blank in the default attribute off the screen.
  Cell cell(int row, int column) const;
  // The characters of a row from column first to last (code page 437 bytes).
  std::string RowText(int row, int first = 1, int last = kColumns) const;

  // Damage: the columns of each row changed since the last ClearDamage.
  struct RowDamage {
    int first = kColumns + 1;  // 1-based; empty when first > last
    int last = 0;
    bool empty() const { return first > last; }
  };
  const RowDamage& damage(int row) const { return damage_[row - 1]; }
  bool damaged() const;
  void ClearDamage();

  // Bells rung by BEL bytes in the output since the last call.
  int TakeBells();

  // Plain-line mode: every line that ordinary output completes (with a line
  // feed, or by wrapping) is kept as the row's text inside the window, without
  // trailing blanks, until taken.
  void set_collect_lines(bool on) { collect_lines_ = on; }
  std::vector<std::string> TakeCompletedLines();

 private:
  Cell& At(int row, int column) { return cells_[(row - 1) * kColumns + (column - 1)]; }
  const Cell& At(int row, int column) const { return cells_[(row - 1) * kColumns + (column - 1)]; }
  void Set(int row, int column, Cell cell);
  void Damage(int row, int first, int last);
  void LineFeed();
  void CompleteLine();

  std::array<Cell, kRows * kColumns> cells_;
  std::array<RowDamage, kRows> damage_;
  TextWindow window_;
  int row_ = 1;
  int column_ = 1;  // kColumns + 1 or window right + 1 while a wrap waits
  CursorShape shape_ = CursorShape::kNormal;
  uint8_t attribute_ = kDefaultAttribute;
  int bells_ = 0;
  bool collect_lines_ = false;
  std::vector<std::string> completed_lines_;
};

}  // namespace korvelin
