#include "platform/ansi_renderer.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "tests/support/terminal_model.h"

namespace korvelin {
namespace {

using testing::TerminalModel;

// Byte 0 reaches the terminal as a blank, as the PC draws it.
uint8_t Shown(uint8_t character) { return character == 0 ? ' ' : character; }

void ExpectSameScreen(const TextScreen& screen, const TerminalModel& terminal) {
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    for (int column = 1; column <= TextScreen::kColumns; ++column) {
      const Cell want = screen.cell(row, column);
      const Cell got = terminal.cell(row, column);
      ASSERT_EQ(Shown(want.character), got.character) << "row " << row << " column " << column << "\n" << terminal.Dump();
      ASSERT_EQ(want.attribute, got.attribute) << "row " << row << " column " << column;
    }
  }
  EXPECT_EQ(terminal.cursor_row(), screen.cursor_row());
  EXPECT_EQ(terminal.cursor_column(), screen.cursor_column());
  EXPECT_TRUE(terminal.unknown_sequences().empty()) << terminal.unknown_sequences().front();
  EXPECT_EQ(terminal.stray_controls(), 0);
}

class AnsiRendererTest : public ::testing::Test {
 protected:
  void Render() {
    std::string out;
    renderer_.Render(screen_, out);
    last_ = out;
    terminal_.Feed(out);
  }
  TextScreen screen_;
  AnsiRenderer renderer_;
  TerminalModel terminal_;
  std::string last_;
};

TEST_F(AnsiRendererTest, ReplayedOutputGivesTheSameGrid) {
  // Every byte value in every attribute, including the bottom right cell.
  for (int i = 0; i < TextScreen::kRows * TextScreen::kColumns; ++i) {
    screen_.PutCell(i / 80 + 1, i % 80 + 1, Cell{static_cast<uint8_t>(i % 256), static_cast<uint8_t>((i * 7) % 256)});
  }
  screen_.GotoRowCol(12, 40);
  Render();
  ExpectSameScreen(screen_, terminal_);
  EXPECT_FALSE(terminal_.autowrap());  // so the last cell did not scroll the screen
}

TEST_F(AnsiRendererTest, OnlyChangedCellsAreSent) {
  screen_.PutText(1, 1, "unchanged", 0x1F);
  Render();
  screen_.PutText(1, 1, "unchanged", 0x1F);  // the same again
  screen_.PutText(20, 30, "new", 0x4E);
  Render();
  EXPECT_NE(last_.find("new"), std::string::npos);
  EXPECT_EQ(last_.find("unchanged"), std::string::npos);
  EXPECT_LT(last_.size(), 60u);
  ExpectSameScreen(screen_, terminal_);
  Render();
  EXPECT_EQ(last_, "");  // nothing changed, nothing sent
}

TEST_F(AnsiRendererTest, ColoursBlinkAndBrightForegrounds) {
  EXPECT_EQ(AnsiRenderer::AttributeSequence(0x07), "\x1b[0;37;40m");
  EXPECT_EQ(AnsiRenderer::AttributeSequence(0x1B), "\x1b[0;96;44m");  // bright cyan on blue
  EXPECT_EQ(AnsiRenderer::AttributeSequence(0x8F), "\x1b[0;5;97;40m");
  EXPECT_EQ(AnsiRenderer::AttributeSequence(0x40), "\x1b[0;30;41m");
}

// A VT100 in a Latin-1 or C locale: no colours, no UTF-8. Attributes are
// marked as on a monochrome screen and glyphs become ASCII stand-ins.
TEST_F(AnsiRendererTest, MonochromeAndAsciiForPlainerTerminals) {
  EXPECT_EQ(AnsiRenderer::MonochromeSequence(0x07), "\x1b[0m");
  EXPECT_EQ(AnsiRenderer::MonochromeSequence(0x1F), "\x1b[0;1;7m");  // bright white on blue: bright, reversed
  EXPECT_EQ(AnsiRenderer::MonochromeSequence(0x30), "\x1b[0;7m");    // the bar
  EXPECT_EQ(AnsiRenderer::MonochromeSequence(0x8B), "\x1b[0;1;5m");
  AnsiRenderer plain(AnsiRendererOptions{.cursor_shapes = false, .colours = false, .encoding = TextEncoding::kAscii});
  screen_.PutText(1, 1, "\xC9\xCD\xCD\xBB Menu \x82", 0x1F);
  screen_.PutText(2, 1, "\xBA", 0x03);
  std::string out;
  plain.Render(screen_, out);
  for (const char c : out) ASSERT_LT(static_cast<unsigned char>(c), 0x80u) << "only ASCII";
  EXPECT_EQ(out.find("\x1b[0;3"), std::string::npos) << "no colours";
  EXPECT_EQ(out.find(" q"), std::string::npos) << "no cursor shapes";
  TerminalModel terminal;
  terminal.Feed(out);
  EXPECT_EQ(terminal.RowText(1).substr(0, 11), "+==+ Menu e");
  EXPECT_EQ(terminal.RowText(2).substr(0, 1), "|");
  EXPECT_TRUE(terminal.unknown_sequences().empty());
}

TEST_F(AnsiRendererTest, OutsideDataNeverReachesTheTerminalAsControls) {
  std::string hostile;
  for (int i = 0; i < 256; ++i) hostile += static_cast<char>(i);
  screen_.PutText(3, 1, hostile, 0x07);
  screen_.PutText(10, 1, "\x1b]0;title\x07\x1b[2J\x9b" "31m", 0x07);
  Render();
  ExpectSameScreen(screen_, terminal_);
  // Each ESC the renderer sends starts one of its own CSI sequences.
  for (size_t at = last_.find('\x1b'); at != std::string::npos; at = last_.find('\x1b', at + 1)) {
    ASSERT_EQ(last_[at + 1], '[') << at;
  }
  EXPECT_EQ(terminal_.bells(), 0);
}

TEST_F(AnsiRendererTest, CursorShapeVisibilityAndLeaving) {
  screen_.SetCursorShape(CursorShape::kInsert);
  Render();
  EXPECT_EQ(terminal_.cursor_style(), 1);
  EXPECT_TRUE(terminal_.cursor_visible());
  screen_.SetCursorShape(CursorShape::kHidden);
  Render();
  EXPECT_FALSE(terminal_.cursor_visible());
  screen_.SetCursorShape(CursorShape::kNormal);
  screen_.GotoRowCol(25, 80);
  Render();
  EXPECT_EQ(terminal_.cursor_style(), 3);
  EXPECT_EQ(terminal_.cursor_row(), 25);
  terminal_.Feed(renderer_.LeaveSequence());
  EXPECT_TRUE(terminal_.autowrap());
  EXPECT_TRUE(terminal_.cursor_visible());
  EXPECT_EQ(terminal_.cursor_style(), 0);

  AnsiRenderer no_shapes(AnsiRendererOptions{.cursor_shapes = false});
  std::string out;
  no_shapes.Render(screen_, out);
  EXPECT_EQ(out.find(" q"), std::string::npos);
}

TEST_F(AnsiRendererTest, InvalidateRepaintsEverything) {
  screen_.PutText(5, 5, "kept", 0x2F);
  Render();
  TerminalModel fresh;  // another program drew over the terminal
  fresh.Feed("garbage everywhere");
  renderer_.Invalidate();
  std::string out;
  renderer_.Render(screen_, out);
  fresh.Feed(out);
  ExpectSameScreen(screen_, fresh);
}

}  // namespace
}  // namespace korvelin
