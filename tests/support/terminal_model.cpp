#include "tests/support/terminal_model.h"

#include <algorithm>
#include <charconv>

#include "platform/cp437.h"

namespace korvelin::testing {
namespace {

// ANSI colour order to the PC's (the same swap both ways).
constexpr int kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::vector<int> Parameters(std::string_view text) {
  std::vector<int> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    int value = -1;  // absent
    std::from_chars(text.data() + start, text.data() + end, value);
    out.push_back(value);
    start = end + 1;
  }
  return out;
}

int Param(const std::vector<int>& p, size_t i, int fallback) {
  return i < p.size() && p[i] > 0 ? p[i] : fallback;
}

}  // namespace

TerminalModel::TerminalModel(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<size_t>(rows * columns), Cell{' ', 0x07}) {}

void TerminalModel::Resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  cells_.assign(static_cast<size_t>(rows * columns), Cell{' ', 0x07});
  row_ = std::min(row_, rows_);
  column_ = std::min(column_, columns_);
  wrap_pending_ = false;
}

Cell TerminalModel::cell(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return Cell{};
  return cells_[(row - 1) * columns_ + (column - 1)];
}

std::string TerminalModel::RowText(int row) const {
  std::string text;
  for (int column = 1; column <= columns_; ++column) text += static_cast<char>(cell(row, column).character);
  return text;
}

bool TerminalModel::Contains(std::string_view text) const {
  for (int row = 1; row <= rows_; ++row) {
    if (RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

std::string TerminalModel::Dump() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    std::string text = Cp437ToUtf8(RowText(row));
    out += (row < 10 ? " " : "") + std::to_string(row) + "|" + text + "|\n";
  }
  return out;
}

uint8_t TerminalModel::Attribute() const {
  // Reverse video swaps the two colours, as a monochrome screen shows it.
  const int foreground = reverse_ ? background_ : foreground_;
  const int background = reverse_ ? foreground_ & 7 : background_;
  return static_cast<uint8_t>((foreground | (bold_ ? 8 : 0)) | (background << 4) | (blink_ ? 0x80 : 0));
}

void TerminalModel::Feed(std::string_view bytes) {
  for (char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    switch (state_) {
      case State::kGround:
        Ground(byte);
        break;
      case State::kEscape:
        if (byte == '[') {
          state_ = State::kCsi;
          sequence_.clear();
        } else {
          unknown_.push_back(std::string("ESC ") + static_cast<char>(byte));
          state_ = State::kGround;
        }
        break;
      case State::kCsi:
        if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::kGround;
          Csi(static_cast<char>(byte));
        } else if (byte >= 0x20 && byte <= 0x3F) {
          sequence_ += static_cast<char>(byte);
        } else {
          unknown_.push_back("broken CSI " + sequence_);
          state_ = State::kGround;
          Ground(byte);
        }
        break;
      case State::kUtf8:
        if ((byte & 0xC0) != 0x80) {
          unknown_.push_back("broken UTF-8");
          state_ = State::kGround;
          Ground(byte);
          break;
        }
        utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
        if (--utf8_needed_ == 0) {
          state_ = State::kGround;
          Glyph(utf8_value_);
        }
        break;
    }
  }
}

void TerminalModel::Ground(uint8_t byte) {
  switch (byte) {
    case 0x1B: state_ = State::kEscape; return;
    case 0x07: ++bells_; return;
    case 0x08:
      wrap_pending_ = false;
      if (column_ > 1) --column_;
      return;
    case 0x0D:
      wrap_pending_ = false;
      column_ = 1;
      return;
    case 0x0A:
      wrap_pending_ = false;
      LineFeed();
      return;
    default: break;
  }
  if (byte < 0x20 || byte == 0x7F) {
    ++stray_controls_;
    return;
  }
  if (byte < 0x80) {
    Glyph(byte);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    state_ = State::kUtf8, utf8_value_ = byte & 0x1F, utf8_needed_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    state_ = State::kUtf8, utf8_value_ = byte & 0x0F, utf8_needed_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    state_ = State::kUtf8, utf8_value_ = byte & 0x07, utf8_needed_ = 3;
  } else {
    unknown_.push_back("invalid UTF-8 byte");
  }
}

void TerminalModel::Glyph(char32_t code_point) {
  if (code_point >= 0x80 && code_point < 0xA0) {
    ++stray_controls_;  // C1 controls are not glyphs
    return;
  }
  if (wrap_pending_ && autowrap_) {
    column_ = 1;
    LineFeed();
  }
  wrap_pending_ = false;
  const auto byte = UnicodeToCp437(code_point);
  At(row_, column_) = Cell{byte ? *byte : static_cast<uint8_t>('?'), Attribute()};
  if (column_ < columns_) {
    ++column_;
  } else {
    wrap_pending_ = true;
  }
}

void TerminalModel::LineFeed() {
  if (row_ < rows_) {
    ++row_;
    return;
  }
  std::move(cells_.begin() + columns_, cells_.end(), cells_.begin());
  Erase(rows_, 1, columns_);
}

void TerminalModel::Erase(int row, int first, int last) {
  for (int column = first; column <= last; ++column) {
    At(row, column) = Cell{' ', static_cast<uint8_t>(0x07 | (background_ << 4))};
  }
}

void TerminalModel::Csi(char final_byte) {
  const bool private_mode = !sequence_.empty() && sequence_[0] == '?';
  std::string_view body = private_mode ? std::string_view(sequence_).substr(1) : std::string_view(sequence_);
  const bool space = !body.empty() && body.back() == ' ';
  if (space) body.remove_suffix(1);
  const std::vector<int> p = Parameters(body);
  wrap_pending_ = false;
  if (private_mode && (final_byte == 'h' || final_byte == 'l')) {
    const bool on = final_byte == 'h';
    for (int mode : p) {
      if (mode == 25) {
        cursor_visible_ = on;
      } else if (mode == 7) {
        autowrap_ = on;
      } else {
        unknown_.push_back("mode " + std::to_string(mode));
      }
    }
    return;
  }
  if (space && final_byte == 'q') {
    cursor_style_ = std::max(0, p.empty() ? 0 : p[0]);
    return;
  }
  switch (final_byte) {
    case 'H':
    case 'f':
      row_ = std::clamp(Param(p, 0, 1), 1, rows_);
      column_ = std::clamp(Param(p, 1, 1), 1, columns_);
      return;
    case 'A': row_ = std::max(1, row_ - Param(p, 0, 1)); return;
    case 'B': row_ = std::min(rows_, row_ + Param(p, 0, 1)); return;
    case 'C': column_ = std::min(columns_, column_ + Param(p, 0, 1)); return;
    case 'D': column_ = std::max(1, column_ - Param(p, 0, 1)); return;
    case 'G': column_ = std::clamp(Param(p, 0, 1), 1, columns_); return;
    case 'd': row_ = std::clamp(Param(p, 0, 1), 1, rows_); return;
    case 'J': {
      const int mode = std::max(0, p[0]);
      if (mode == 2 || mode == 3) {
        for (int row = 1; row <= rows_; ++row) Erase(row, 1, columns_);
      } else if (mode == 0) {
        Erase(row_, column_, columns_);
        for (int row = row_ + 1; row <= rows_; ++row) Erase(row, 1, columns_);
      } else {
        for (int row = 1; row < row_; ++row) Erase(row, 1, columns_);
        Erase(row_, 1, column_);
      }
      return;
    }
    case 'K': {
      const int mode = std::max(0, p[0]);
      if (mode == 0) Erase(row_, column_, columns_);
      if (mode == 1) Erase(row_, 1, column_);
      if (mode == 2) Erase(row_, 1, columns_);
      return;
    }
    case 'm':
      Sgr(p);
      return;
    default:
      unknown_.push_back("CSI " + sequence_ + final_byte);
  }
}

void TerminalModel::Sgr(const std::vector<int>& parameters) {
  for (int p : parameters) {
    if (p <= 0) {
      foreground_ = 7, background_ = 0, bold_ = false, blink_ = false, reverse_ = false;
    } else if (p == 7) {
      reverse_ = true;
    } else if (p == 27) {
      reverse_ = false;
    } else if (p == 1) {
      bold_ = true;
    } else if (p == 22) {
      bold_ = false;
    } else if (p == 5) {
      blink_ = true;
    } else if (p == 25) {
      blink_ = false;
    } else if (p >= 30 && p <= 37) {
      foreground_ = kPcColour[p - 30];
    } else if (p == 39) {
      foreground_ = 7;
    } else if (p >= 90 && p <= 97) {
      foreground_ = kPcColour[p - 90] | 8;
    } else if (p >= 40 && p <= 47) {
      background_ = kPcColour[p - 40];
    } else if (p == 49) {
      background_ = 0;
    } else {
      unknown_.push_back("SGR " + std::to_string(p));
    }
  }
}

}  // namespace korvelin::testing
