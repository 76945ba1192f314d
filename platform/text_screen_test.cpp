#include "platform/text_screen.h"

#include <gtest/gtest.h>
#include "platform/text_toolkit.h"

namespace korvelin {
namespace {

std::string Trimmed(const TextScreen& screen, int row) {
  return std::string(Trim(screen.RowText(row), TrimEnds::kTrailing));
}

TEST(TextScreenTest, PrintActsOnlyOnBellBackspaceCarriageReturnAndLineFeed) {
  TextScreen screen;
  screen.GotoRowCol(3, 1);
  screen.Print(std::string_view("ab\x07" "c\x08X\rZ\tq\x1b[2J\x0c\x00", 16));
  EXPECT_EQ(screen.TakeBells(), 1);
  // BS moved back over c without erasing, CR went to the left edge; TAB, ESC,
  // FF and NUL are glyphs like any other byte.
  EXPECT_EQ(screen.RowText(3).substr(0, 10), std::string("Z\tq\x1b[2J\x0c\x00 ", 10));
  EXPECT_EQ(screen.cursor_column(), 10);
}

TEST(TextScreenTest, WrapsAndScrollsInsideTheWindow) {
  TextScreen screen;
  screen.PutText(10, 1, "banner stays", 0x1F);
  screen.SetWindow(11, 1, 25, 80);
  EXPECT_EQ(screen.cursor_row(), 11);
  for (int i = 1; i <= 16; ++i) {
    screen.Print("line " + std::to_string(i));
    screen.LineEnd();
  }
  // 16 line ends in a 15-row window: the first two lines scrolled away.
  EXPECT_EQ(Trimmed(screen, 11), "line 3");
  EXPECT_EQ(Trimmed(screen, 24), "line 16");
  EXPECT_EQ(Trimmed(screen, 25), "");
  EXPECT_EQ(Trimmed(screen, 10), "banner stays");
  EXPECT_EQ(screen.cursor_row(), 25);
}

TEST(TextScreenTest, AFullWidthLineThenLineEndTakesOneRow) {
  TextScreen screen;
  screen.Print(std::string(80, 'x'));
  EXPECT_EQ(screen.cursor_row(), 1);
  EXPECT_EQ(screen.cursor_column(), 80);
  screen.LineEnd();
  EXPECT_EQ(screen.cursor_row(), 2);
  EXPECT_EQ(screen.cursor_column(), 1);
  screen.Print(std::string(81, 'y'));  // one more wraps to the next row
  EXPECT_EQ(Trimmed(screen, 3), "y");
}

TEST(TextScreenTest, DirectWritesDoNotMoveTheCursorAndStopAtTheScreenEnd) {
  TextScreen screen;
  screen.GotoRowCol(5, 7);
  screen.PutText(25, 78, "abcdef", 0x4F);  // runs off the end: cut
  screen.FillCells(1, 79, 3, 0xDB, 0x01);  // runs on into row 2
  screen.PutCell(0, 5, Cell{'x', 7});      // off the screen: skipped
  screen.PutCell(26, 1, Cell{'x', 7});
  EXPECT_EQ(screen.cursor_row(), 5);
  EXPECT_EQ(screen.cursor_column(), 7);
  EXPECT_EQ(screen.RowText(25, 78, 80), "abc");
  EXPECT_EQ((screen.cell(25, 80)), (Cell{'c', 0x4F}));
  EXPECT_EQ((screen.cell(2, 1)), (Cell{0xDB, 0x01}));
}

TEST(TextScreenTest, WindowClearAndScrollUseTheCurrentAttribute) {
  TextScreen screen;
  screen.SetWindow(5, 10, 7, 20);
  screen.SetAttribute(0x1E);
  screen.ClearWindow();
  EXPECT_EQ((screen.cell(5, 10)), (Cell{' ', 0x1E}));
  EXPECT_EQ((screen.cell(5, 9)), (Cell{' ', 0x07}));
  EXPECT_EQ((screen.cell(8, 10)), (Cell{' ', 0x07}));
  screen.Print("abcdefghijklmn");  // wraps at column 20 back to column 10
  EXPECT_EQ(screen.RowText(6, 10, 12), "lmn");
  screen.SetAttribute(0x70);
  screen.ScrollWindowUp(1);
  EXPECT_EQ(screen.RowText(5, 10, 12), "lmn");
  EXPECT_EQ((screen.cell(7, 15)), (Cell{' ', 0x70}));
  screen.SetWindow(0, 1, 30, 80);  // does not fit: ignored
  EXPECT_EQ(screen.window(), (TextWindow{5, 10, 7, 20}));
}

TEST(TextScreenTest, DamageCoversOnlyChangedCells) {
  TextScreen screen;
  EXPECT_TRUE(screen.damaged());  // everything at the start
  screen.ClearDamage();
  screen.PutText(3, 5, "  ", 0x07);  // same as before: no damage
  EXPECT_FALSE(screen.damaged());
  screen.PutText(3, 5, "ab", 0x07);
  EXPECT_EQ(screen.damage(3).first, 5);
  EXPECT_EQ(screen.damage(3).last, 6);
  EXPECT_TRUE(screen.damage(4).empty());
}

TEST(TextScreenTest, CompletedLinesForPlainMode) {
  TextScreen screen;
  screen.set_collect_lines(true);
  screen.SetWindow(11, 1, 12, 80);
  screen.Print("first  ");
  screen.LineEnd();
  screen.Print(std::string(85, 'w'));  // a wrap completes a line too
  screen.LineEnd();
  screen.Print("no line end yet");
  EXPECT_EQ(screen.TakeCompletedLines(), (std::vector<std::string>{"first", std::string(80, 'w'), "wwwww"}));
  EXPECT_TRUE(screen.TakeCompletedLines().empty());
}

}  // namespace
}  // namespace korvelin
