#include "screen/word_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "platform/text_toolkit.h"

namespace korvelin {
namespace {

class WordWrapTest : public ::testing::Test {
 protected:
  WordWrapTest() {
    console_.SetWindowRows(11, 25);
    console_.ClearWindow();
  }
  std::string Row(int row) const {
    return std::string(Trim(console_.screen().RowText(row), TrimEnds::kTrailing));
  }

  ManualClock clock_;
  ScriptedKeys keys_{clock_};
  StringOutput output_;
  Console console_{ConsoleMode::kTerminal, output_, keys_, clock_};
};

// A scanner's long line: it breaks before the word that does not fit.
TEST_F(WordWrapTest, LongLinesBreakBetweenWords) {
  const std::string line =
      "Could not scan C:\\KO123456\\00000001.CHK\\DOCS\\MANUAL.PDF: larger than the file size limit of the engine";
  // Whole, or in pieces that cut words: the same rows.
  for (const size_t piece : {line.size() + 2, size_t{7}, size_t{1}}) {
    console_.ClearWindow();
    WordWrapPrinter printer(console_);
    const std::string text = line + "\r\nFiles scanned: 3\r\n";
    for (size_t at = 0; at < text.size(); at += piece) printer.Print(text.substr(at, piece));
    printer.Finish();
    EXPECT_EQ(Row(11), "Could not scan C:\\KO123456\\00000001.CHK\\DOCS\\MANUAL.PDF: larger than the file") << piece;
    EXPECT_EQ(Row(12), "size limit of the engine") << piece;
    EXPECT_EQ(Row(13), "Files scanned: 3") << piece;
    EXPECT_EQ(console_.CursorRow(), 14);
  }
}

TEST_F(WordWrapTest, AWordWiderThanTheWindowBreaksAtTheRowsEnd) {
  WordWrapPrinter printer(console_);
  printer.Print("Found: " + std::string(100, 'P') + " end\r\n");
  printer.Finish();
  EXPECT_EQ(Row(11), "Found:");
  EXPECT_EQ(Row(12), std::string(80, 'P'));
  EXPECT_EQ(Row(13), std::string(20, 'P') + " end");
}

TEST_F(WordWrapTest, ABlankAtTheEndOfAFullRowDoesNotStartTheNext) {
  WordWrapPrinter printer(console_);
  printer.Print(std::string(80, 'a') + " b\r\n");
  printer.Finish();
  EXPECT_EQ(Row(11), std::string(80, 'a'));
  EXPECT_EQ(Row(12), "b");
}

TEST_F(WordWrapTest, TheLastWordComesWithFinish) {
  WordWrapPrinter printer(console_);
  printer.Print("Scanning C:\\KO1");
  EXPECT_EQ(Row(11), "Scanning");
  printer.Finish();
  EXPECT_EQ(Row(11), "Scanning C:\\KO1");
}

}  // namespace
}  // namespace korvelin
