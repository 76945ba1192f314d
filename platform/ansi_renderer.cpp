#include "platform/ansi_renderer.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/text_attribute.h"

namespace korvelin {
namespace {

// Equal cells up to this many between two changed ones are written again.
constexpr int kBridgeCells = 6;

// The PC's colour order (blue first) against the ANSI order (red first).
constexpr int kAnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Glyphs that every terminal draws one column wide. After any other glyph the
// cursor position is not trusted, so the next cell is addressed directly.
bool SurelyNarrow(char32_t code_point) {
  return (code_point >= 0x20 && code_point <= 0x7E) || (code_point >= 0xA0 && code_point <= 0xFF) ||
         (code_point >= 0x2500 && code_point <= 0x259F);
}

}  // namespace

AnsiRenderer::AnsiRenderer(AnsiRendererOptions options) : options_(options) {}

std::string AnsiRenderer::AttributeSequence(uint8_t attribute) {
  std::string out = "\x1b[0;";
  if (Blinks(attribute)) out += "5;";
  const int foreground = ForegroundOf(attribute);
  const int background = BackgroundOf(attribute);
  out += std::to_string((foreground & 8 ? 90 : 30) + kAnsiColour[foreground & 7]);
  out += ';';
  out += std::to_string(40 + kAnsiColour[background]);
  out += 'm';
  return out;
}

std::string AnsiRenderer::MonochromeSequence(uint8_t attribute) {
  std::string out = "\x1b[0";
  if (ForegroundOf(attribute) & 8) out += ";1";
  if (Blinks(attribute)) out += ";5";
  if (BackgroundOf(attribute) != colour::kBlack) out += ";7";
  out += 'm';
  return out;
}

void AnsiRenderer::Invalidate() {
  started_ = false;
}

std::string AnsiRenderer::LeaveSequence() const {
  std::string out = "\x1b[0m\x1b[?7h\x1b[?25h";
  if (options_.cursor_shapes) out += "\x1b[0 q";
  return out;
}

void AnsiRenderer::MoveTo(int row, int column, std::string& out) {
  if (row == term_row_ && column == term_column_) return;
  out += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
  term_row_ = row;
  term_column_ = column;
}

void AnsiRenderer::Draw(int row, int column, Cell cell, std::string& out) {
  MoveTo(row, column, out);
  if (pen_ != cell.attribute) {
    out += options_.colours ? AttributeSequence(cell.attribute) : MonochromeSequence(cell.attribute);
    pen_ = cell.attribute;
  }
  char32_t glyph = Cp437ToUnicode(cell.character);
  if (options_.encoding == TextEncoding::kAscii) glyph = static_cast<unsigned char>(Cp437ToAsciiChar(cell.character));
  AppendUtf8(out, glyph);
  if (column == TextScreen::kColumns || !SurelyNarrow(glyph)) {
    term_row_ = 0;  // at the right edge terminals differ; elsewhere the glyph may have been wide
  } else {
    ++term_column_;
  }
  shown_[(row - 1) * TextScreen::kColumns + (column - 1)] = ShownCell{cell.character, cell.attribute};
}

bool AnsiRenderer::Differs(const TextScreen& screen, int row, int column) const {
  const Cell cell = screen.cell(row, column);
  const ShownCell& shown = shown_[(row - 1) * TextScreen::kColumns + (column - 1)];
  return shown.attribute != cell.attribute || shown.character != cell.character;
}

void AnsiRenderer::Render(TextScreen& screen, std::string& out) {
  bool full = false;
  if (!started_) {
    // Reset the pen, autowrap off, clear. The cleared cells carry the
    // terminal's own default colours, so every cell is drawn afresh.
    out += "\x1b[0m\x1b[?7l\x1b[H\x1b[2J";
    shown_.fill(ShownCell{});
    pen_ = -1;
    term_row_ = 1;
    term_column_ = 1;
    shown_shape_ = -1;
    shown_visible_ = -1;
    shown_row_ = 0;
    started_ = true;
    full = true;
  }
  bool drawn = false;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    const TextScreen::RowDamage& damage = screen.damage(row);
    const int first = full ? 1 : damage.first;
    const int last = full ? TextScreen::kColumns : damage.last;
    for (int column = first; column <= last; ++column) {
      const Cell cell = screen.cell(row, column);
      if (!Differs(screen, row, column)) {
        // A few equal cells between changed ones are cheaper to write again
        // than to jump over.
        bool bridge = row == term_row_ && column == term_column_ && pen_ == cell.attribute &&
                      column < TextScreen::kColumns &&
                      (options_.encoding == TextEncoding::kAscii || SurelyNarrow(Cp437ToUnicode(cell.character)));
        if (bridge) {
          bridge = false;
          for (int ahead = column + 1; ahead <= std::min(last, column + kBridgeCells); ++ahead) {
            if (Differs(screen, row, ahead)) {
              bridge = true;
              break;
            }
          }
        }
        if (!bridge) continue;
      }
      if (!drawn && shown_visible_ != 0) {
        out += "\x1b[?25l";  // no cursor flying over the screen while drawing
        shown_visible_ = 0;
      }
      drawn = true;
      Draw(row, column, cell, out);
    }
  }
  screen.ClearDamage();

  const int row = screen.cursor_row();
  const int column = screen.cursor_column();
  if (row != shown_row_ || column != shown_column_ || drawn) {
    MoveTo(row, column, out);
    shown_row_ = row;
    shown_column_ = column;
  }
  const CursorShape shape = screen.cursor_shape();
  if (shape == CursorShape::kHidden) {
    if (shown_visible_ != 0) out += "\x1b[?25l";
    shown_visible_ = 0;
    return;
  }
  if (options_.cursor_shapes && static_cast<int>(shape) != shown_shape_) {
    // Blinking like the PC's: an underline, or a block for insert mode.
    out += shape == CursorShape::kInsert ? "\x1b[1 q" : "\x1b[3 q";
    shown_shape_ = static_cast<int>(shape);
  }
  if (shown_visible_ != 1) out += "\x1b[?25h";
  shown_visible_ = 1;
}

}  // namespace korvelin
