#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_screen.h"

namespace korvelin::testing {

// A small terminal: enough of xterm to replay what the program sends and turn
// it back into a grid of code page 437 cells, so tests assert on the screen
// and not on escape strings. It understands cursor addressing and moves, SGR
// colours and reverse video, erase, autowrap, cursor visibility and shape,
// BEL, BS, CR, LF and UTF-8 text; whatever else arrives is noted in
// unknown_sequences and stray_controls, which a test can require to stay empty.
class TerminalModel {
 public:
  explicit TerminalModel(int rows = 25, int columns = 80);

  void Feed(std::string_view bytes);
  // A new window size: blank, as after the program's next full repaint.
  void Resize(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // 1-based; the character as its code page 437 byte ('?' for a glyph outside it).
  Cell cell(int row, int column) const;
  std::string RowText(int row) const;
  // True when some row holds the text (code page 437 bytes).
  bool Contains(std::string_view text) const;
  // Every row, for failure messages.
  std::string Dump() const;

  int cursor_row() const { return row_; }
  int cursor_column() const { return column_ > columns_ ? columns_ : column_; }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_style() const { return cursor_style_; }  // the last DECSCUSR parameter
  bool autowrap() const { return autowrap_; }
  int bells() const { return bells_; }
  const std::vector<std::string>& unknown_sequences() const { return unknown_; }
  int stray_controls() const { return stray_controls_; }

 private:
  void Ground(uint8_t byte);
  void Glyph(char32_t code_point);
  void Csi(char final_byte);
  void Sgr(const std::vector<int>& parameters);
  void LineFeed();
  void Erase(int row, int first, int last);
  uint8_t Attribute() const;
  Cell& At(int row, int column) { return cells_[(row - 1) * columns_ + (column - 1)]; }

  int rows_, columns_;
  std::vector<Cell> cells_;
  int row_ = 1, column_ = 1;
  bool wrap_pending_ = false;
  bool autowrap_ = true;
  bool cursor_visible_ = true;
  int cursor_style_ = 0;
  int foreground_ = 7, background_ = 0;
  bool bold_ = false, blink_ = false, reverse_ = false;
  int bells_ = 0;
  int stray_controls_ = 0;
  std::vector<std::string> unknown_;

  enum class State { kGround, kEscape, kCsi, kUtf8 } state_ = State::kGround;
  std::string sequence_;
  char32_t utf8_value_ = 0;
  int utf8_needed_ = 0;
};

}  // namespace korvelin::testing
