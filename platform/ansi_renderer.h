#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/cp437.h"
#include "platform/text_screen.h"

namespace korvelin {

struct AnsiRendererOptions {
  // DECSCUSR ("CSI n SP q") for the insert and overwrite cursors; the Linux
  // console does not know it.
  bool cursor_shapes = true;
  // The 16 colours; without them an attribute is drawn as the PC's monochrome
  // screen drew it: bright, blinking, and reversed when its background is not
  // black.
  bool colours = true;
  // UTF-8 glyphs, or their ASCII stand-ins for a terminal that knows no UTF-8.
  TextEncoding encoding = TextEncoding::kUtf8;
};

// Brings a terminal from what it shows to what a TextScreen holds, sending
// only the cells that differ: cursor moves, SGR colours (16 foregrounds as
// 30-37 and 90-97, 8 backgrounds, blink) and each glyph in UTF-8. Autowrap is
// switched off while the screen is ours, so the bottom right cell can be
// written without scrolling.
class AnsiRenderer {
 public:
  explicit AnsiRenderer(AnsiRendererOptions options = {});

  // Appends the output that updates the terminal and clears the screen's damage.
  void Render(TextScreen& screen, std::string& out);
  // The terminal's contents are unknown (another program had it): the next
  // Render starts afresh and draws every cell.
  void Invalidate();
  // What hands the terminal back in its own modes: colours reset, autowrap on,
  // cursor visible in the terminal's default shape. The cursor stays where it is.
  std::string LeaveSequence() const;

  // The SGR sequence of an attribute, e.g. "\x1b[0;5;34;41m".
  static std::string AttributeSequence(uint8_t attribute);
  // The same for a terminal without colours, e.g. "\x1b[0;1;7m".
  static std::string MonochromeSequence(uint8_t attribute);

  // Whether anything has been drawn since the start or the last Invalidate.
  bool started() const { return started_; }
  const AnsiRendererOptions& options() const { return options_; }

 private:
  void MoveTo(int row, int column, std::string& out);
  void Draw(int row, int column, Cell cell, std::string& out);
  bool Differs(const TextScreen& screen, int row, int column) const;

  AnsiRendererOptions options_;
  bool started_ = false;
  // What the terminal shows; a cell whose attribute is unknown is -1.
  struct ShownCell {
    uint8_t character = ' ';
    int attribute = -1;
  };
  std::array<ShownCell, TextScreen::kRows * TextScreen::kColumns> shown_;
  int pen_ = -1;            // attribute the terminal writes with; -1 unknown
  int term_row_ = 0;        // where the terminal's cursor is; 0 unknown
  int term_column_ = 0;
  int shown_row_ = 0, shown_column_ = 0;
  int shown_shape_ = -1;    // CursorShape last sent; -1 unknown
  int shown_visible_ = -1;  // cursor shown 1, hidden 0, unknown -1
};

}  // namespace korvelin
