// The output filter over captured screen lines: what reaches the window and
// the logs, the rows it uses, the taglines it keeps, and the text helpers.
#include "tools/tool_output_filter.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/tools/tool_test_bench.h"

namespace korvelin {
namespace {

using testing::Notice;
using testing::ToolBench;

void Capture(ToolBench& bench, std::string_view text) { bench.dir.WriteFile("C/KO1/ScrnDump.Tmp", text); }

TEST(TitleCaseTest, Table) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"  TESTING: README.TXT   OK", "  Testing: Readme.Txt   Ok"},
      {"test-1.zip", "Test-1.Zip"},
      {"C:\\KO1\\00000001.CHK", "C:\\Ko1\\00000001.Chk"},
      {"a/b_c-d.e f", "A/B_C-D.E F"},
      {"1st 2ND", "1st 2nd"},          // a digit starts the word, the letter after it stays small
      {"(deflated), DONE.  ", "(deflated), Done."},
      {"\xFF\x08*\xFFKORVELIN", "\xFF\x08*\xFFkorvelin"},  // the code 255 starts the word
      {"", ""},
      {"   ", ""},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    TitleCase(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
}

TEST(RemoveBackspacesTest, Table) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"abc\b\bd", "ad"},
      {"Adding: A.TXT  Deflating (  0%)\b\b\b\b\b 25%)\b\b\b\b\b100%), done.", "Adding: A.TXT  Deflating (100%), done."},
      {"\bx", "\bx"},    // nothing before it: stays
      {"a\b\bx", "\bx"},  // the second one reaches the first position and stays
      {"ab\b", "a"},
      {"no backspace", "no backspace"},
      {"", ""},
      {"\b\b\b", "\b"},  // the first backspace is the character before the second
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    RemoveBackspaces(text);
    EXPECT_EQ(text, c.out);
  }
}

TEST(OwnTaglineTest, Table) {
  struct Case {
    std::string squeezed;
    bool own;
  };
  const Case cases[] = {
      {"\xFF\x08*\xFFKorvelin6.6:GenericTagline", true},
      {"\xFF\x08?\xFF", true},  // the third character is not examined
      {"\xFF\x08*", false},
      {"\xFF\x07*\xFF", false},
      {"\xFEKorvelin6.1", true},
      {"\xEDKorvelin", true},
      {"\xAFKorvelin", true},
      {"\x04Korvelin", true},
      {"\xFEKORVELIN", false},  // compared with case
      {"\xFBKorvelin", false},
      {"Korvelin6.6", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOwnTagline(c.squeezed), c.own) << c.squeezed;
}

TEST(TaglineTableTest, NeverWritesPastItsLastSlot) {
  TaglineTable table(2);
  EXPECT_TRUE(table.Store(1, "one"));
  EXPECT_TRUE(table.Store(2, "two"));
  EXPECT_FALSE(table.Store(3, "three"));
  EXPECT_FALSE(table.Store(0, "zero"));
  EXPECT_EQ(table.Slot(1), "one");
  EXPECT_EQ(table.Slot(2), "two");
  EXPECT_EQ(table.Slot(3), "");
  table.Clear();
  EXPECT_EQ(table.Slot(1), "");
  // A huge setting costs nothing until lines are stored.
  TaglineTable large(2000000000);
  EXPECT_TRUE(large.Store(1, "x"));
  EXPECT_EQ(TaglineTable(0).Store(1, "x"), false);
}

constexpr std::string_view kTestCapture =
    "PKUNZIP (Korvelin zip kit) 6.6  Test and extract ZIP archives\r\n"
    "Searching ZIP: ARCHIVE.ZIP\r\n"
    "Some comment line\r\n"
    "Testing: README.TXT  OK\r\n"
    "Testing: GAME.EXE  OK\r\n"
    "Trailing junk: x\r\n";

TEST(FilterToolOutputTest, TestRunShowsAndLogsHeaderAndMembersOnly) {
  ToolBench bench;
  bench.OpenLogs();
  Capture(bench, kTestCapture);
  FilterToolOutput(bench.context, "Test", "ARCHIVE.ZIP", "0", TaglineCapture::kStore);
  EXPECT_EQ(bench.Rows(11, 17),
            "  Archive: ARCHIVE.ZIP\n"
            " Function: Test Report\n"
            "\n"
            "  Testing: Readme.Txt  Ok\n"
            "  Testing: Game.Exe  Ok\n"
            "\n"
            "\n");
  EXPECT_EQ(bench.context.ToolOutputRow, 16);
  const std::string log =
      "  Archive: ARCHIVE.ZIP\r\n Function: Test Report\r\n\r\n  Testing: Readme.Txt  Ok\r\n  Testing: Game.Exe  Ok\r\n";
  EXPECT_EQ(bench.StdLog(), log);
  EXPECT_EQ(bench.ExtLog(), log);
  EXPECT_FALSE(bench.WorkFileExists("ScrnDump.Tmp"));
  EXPECT_TRUE(bench.reporter.notices.empty());
  // The whole screen is the window again, in light grey on black.
  EXPECT_EQ(bench.console.window(), (TextWindow{1, 1, 25, 80}));
  EXPECT_EQ(bench.console.Attribute(), 0x07);
}

TEST(FilterToolOutputTest, NestedHeaderAndExtractionLinesInTheWindowOnly) {
  ToolBench bench;
  bench.OpenLogs();
  bench.context.panel.level = 2;
  Capture(bench,
          "Searching ZIP: INNER.ZIP\r\n"
          "Extracting: README.TXT\r\n"
          "Exploding: OLD.COM\r\n"
          "UnShrinking: VERY_OLD.DOC\r\n"
          "Inflating: NOT.LISTED\r\n");
  FilterToolOutput(bench.context, "Extract", "INNER.ZIP", "0", TaglineCapture::kStore);
  EXPECT_EQ(bench.Rows(11, 17),
            "  Archive: INNER.ZIP    (Nested)\n"
            " Function: Extract Report\n"
            "\n"
            "Extracting: Readme.Txt\n"
            "Exploding: Old.Com\n"
            "Unshrinking: Very_Old.Doc\n"
            "\n");
  EXPECT_EQ(bench.StdLog(), "");
  EXPECT_EQ(bench.ExtLog(), "");
}

TEST(FilterToolOutputTest, ToolMessagesAndPkzipLines) {
  ToolBench bench;
  bench.OpenLogs();
  Capture(bench,
          "PKZIP (Korvelin zip kit) 6.6  Delete, add and comment ZIP members\r\n"
          "Updating ZIP: ARCHIVE.ZIP\r\n"
          "Zip comment?  \r\n"
          "Adding: README.TXT  Deflating (  0%)\b\b\b\b\b 25%)\b\b\b\b\b100%), done.\r\n"
          "Deleting: AD.TXT\r\n"
          "Updating: OLD.TXT\r\n"
          "PKZIP: File not found: X.TXT\r\n"
          "Zip comment?  PKZIP: after the prompt\r\n"
          "PKUNZIP: Warning\r\n"
          "Authenticity verified\r\n"
          " One or more files skipped\r\n");
  FilterToolOutput(bench.context, "Add", "ARCHIVE.ZIP", "0", TaglineCapture::kStore);
  EXPECT_EQ(bench.Rows(11, 25),
            "  Archive: ARCHIVE.ZIP\n"
            " Function: Add Report\n"
            "\n"
            " Adding: Readme.Txt  Deflating (100%), Done.\n"
            " Deleting: Ad.Txt\n"
            " Updating: Old.Txt\n"
            "\n"
            "    PKZIP: File not found: X.TXT\n"
            "\n"
            "    PKZIP: after the prompt\n"
            "\n"
            "  PKUNZIP: Warning\n"
            "           Authenticity verified\n"
            "            One or more files skipped\n"
            "\n");
  EXPECT_EQ(bench.context.ToolOutputRow, 25);
  // Only a test run writes to the logs.
  EXPECT_EQ(bench.StdLog(), "");
}

TEST(FilterToolOutputTest, ANewReportLeavesOneBlankLineAfterThePrevious) {
  ToolBench bench;
  bench.context.ToolOutputRow = 15;
  Capture(bench, "Testing: A.TXT  OK\r\n");
  FilterToolOutput(bench.context, "Test", "ARCHIVE.ZIP", "0", TaglineCapture::kStore);
  EXPECT_EQ(bench.Row(15), "");
  EXPECT_EQ(bench.Row(16), "  Testing: A.Txt  Ok");
  EXPECT_EQ(bench.context.ToolOutputRow, 17);
}

TEST(FilterToolOutputTest, AtTheBottomTheWindowScrollsAndTheRowStays) {
  ToolBench bench;
  bench.console.SetWindowRows(11, 25);
  for (int i = 1; i <= 14; ++i) bench.console.PrintLine("old " + std::to_string(i));
  bench.console.SetWindow(1, 1, 25, 80);
  bench.context.ToolOutputRow = 25;
  bench.console.PutText(25, 69, "Working ...", 0x87);
  Capture(bench, "Testing: A.TXT  OK\r\nTesting: B.TXT  OK\r\n");
  FilterToolOutput(bench.context, "Test", "ARCHIVE.ZIP", "0", TaglineCapture::kStore);
  EXPECT_EQ(bench.context.ToolOutputRow, 25);
  // Each line is printed at row 25 and its line end scrolls it up.
  EXPECT_EQ(bench.Rows(20, 25),
            "old 13\n"
            "old 14\n"
            "\n"
            "  Testing: A.Txt  Ok\n"
            "  Testing: B.Txt  Ok\n"
            "\n");
  // Nothing of the indicator is left anywhere.
  EXPECT_EQ(bench.Rows(11, 25).find("Working"), std::string::npos);
}

TEST(FilterToolOutputTest, AHeaderStartingAtRow24LeavesTheRowAt25) {
  ToolBench bench;
  bench.context.ToolOutputRow = 23;
  Capture(bench, "Searching ZIP: ARCHIVE.ZIP\r\n");
  FilterToolOutput(bench.context, "Test", "ARCHIVE.ZIP", "0", TaglineCapture::kStore);
  EXPECT_EQ(bench.context.ToolOutputRow, 25);
  EXPECT_EQ(bench.Rows(22, 25), "  Archive: ARCHIVE.ZIP\n Function: Test Report\n\n\n");
}

TEST(FilterToolOutputTest, OwnTaglinesGoIntoTheTable) {
  const std::string capture =
      "Searching ZIP: ARCHIVE.ZIP\r\n"
      "\xFF\x08*\xFFKorvelin 6.6: Board One  \r\n"
      "  \xFEKorvelin 6.1 Old Board\r\n"
      "Not a tagline\r\n"
      "\xAFKorvelin 5.0\r\n";
  struct Case {
    std::string keep;
    int slots;
    TaglineCapture capture;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"10", 10, TaglineCapture::kStore,
       {"\xFF\x08*\xFFKorvelin 6.6: Board One", "\xFEKorvelin 6.1 Old Board", "\xAFKorvelin 5.0", ""}},
      {"0", 10, TaglineCapture::kStore, {"", "", "", ""}},
      {"10", 10, TaglineCapture::kIgnore, {"", "", "", ""}},
      // More lines than slots: the first ones are kept.
      {"2", 2, TaglineCapture::kStore, {"\xFF\x08*\xFFKorvelin 6.6: Board One", "\xFEKorvelin 6.1 Old Board", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keep);
    ToolBench bench;
    bench.context.tagline_table = TaglineTable(c.slots);
    Capture(bench, capture);
    FilterToolOutput(bench.context, "Test", "ARCHIVE.ZIP", c.keep, c.capture);
    for (int slot = 1; slot <= 4; ++slot) EXPECT_EQ(bench.context.tagline_table.Slot(slot), c.expected[slot - 1]) << slot;
    // The taglines themselves are no report lines.
    EXPECT_EQ(bench.Row(14), "");
  }
}

TEST(FilterToolOutputTest, EachCallFillsFromSlotOneAndLeavesTheSlotsAbove) {
  ToolBench bench;
  bench.context.tagline_table = TaglineTable(5);
  (void)bench.context.tagline_table.Store(2, "earlier 2");
  (void)bench.context.tagline_table.Store(3, "earlier 3");
  Capture(bench, "\xFEKorvelin 6.6 new\r\n");
  FilterToolOutput(bench.context, "Test", "ARCHIVE.ZIP", "5", TaglineCapture::kStore);
  EXPECT_EQ(bench.context.tagline_table.Slot(1), "\xFEKorvelin 6.6 new");
  EXPECT_EQ(bench.context.tagline_table.Slot(2), "earlier 2");
  EXPECT_EQ(bench.context.tagline_table.Slot(3), "earlier 3");
}

TEST(FilterToolOutputTest, AMissingCaptureGivesTheOpenNoticesAndNoLines) {
  ToolBench bench;
  bench.OpenLogs();
  FilterToolOutput(bench.context, "Test", "ARCHIVE.ZIP", "0", TaglineCapture::kStore);
  EXPECT_EQ(bench.reporter.notices, (std::vector<Notice>{{"Path Not Found!", "C:\\KO1\\ScrnDump.Tmp", 0, 10},
                                                         {"Unable To Open File!", "C:\\KO1\\ScrnDump.Tmp", 0, 5}}));
  EXPECT_EQ(bench.Rows(11, 25), std::string(15, '\n'));
  EXPECT_EQ(bench.StdLog(), "");
  EXPECT_EQ(bench.context.ToolOutputRow, 11);
}

TEST(FilterToolOutputTest, OnlyTheFirst8192BytesAreExamined) {
  ToolBench bench;
  bench.OpenLogs();
  std::string capture;
  while (capture.size() < 20000) capture += "Testing: A.TXT  OK\r\n";  // 20 bytes a line
  Capture(bench, capture);
  FilterToolOutput(bench.context, "Test", "ARCHIVE.ZIP", "0", TaglineCapture::kStore);
  const std::string log = bench.StdLog();
  size_t lines = 0;
  for (size_t at = log.find("Testing"); at != std::string::npos; at = log.find("Testing", at + 1)) ++lines;
  EXPECT_EQ(lines, 410u);  // 409 whole lines and the cut one with the marker
  EXPECT_NE(log.find("  Testing: A.T ///Eoi///\r\n"), std::string::npos);
}

TEST(FilterToolOutputTest, HostileCaptureStaysInTheWindow) {
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    ToolBench bench;
    bench.OpenLogs();
    bench.context.tagline_table = TaglineTable(3);
    for (int row = 1; row <= 10; ++row) bench.console.PutText(row, 1, "banner", 0x1B);
    std::string capture;
    const char* keys[] = {"Testing:", "Adding:", "PKZIP:", "Searching ZIP:", "\xFF\x08*\xFF", "Zip comment?", "\r\n", "\b"};
    while (capture.size() < 12000) {
      if (random() % 4 == 0) capture += keys[random() % 8];
      capture += static_cast<char>(random() % 256);
    }
    Capture(bench, capture);
    FilterToolOutput(bench.context, "Test", "ARCHIVE.ZIP", "3", TaglineCapture::kStore);
    for (int row = 1; row <= 10; ++row) EXPECT_EQ(bench.Row(row), "banner") << row;
    EXPECT_GE(bench.context.ToolOutputRow, 11);
    EXPECT_LE(bench.context.ToolOutputRow, 25);
    EXPECT_EQ(bench.context.tagline_table.Slot(4), "");
  }
}

TEST(ReportLineTest, TestModeLogsTheFirst77CharactersToTheExtendedLog) {
  ToolBench bench;
  bench.OpenLogs();
  const std::string line = "  " + std::string(90, 'x');
  bench.console.GotoRowCol(11, 1);
  ReportLine(bench.context, "Test", line);
  EXPECT_EQ(bench.ExtLog(), line.substr(0, 77) + "\r\n");
  EXPECT_EQ(bench.StdLog(), line + "\r\n");
  ReportLine(bench.context, "Extract", "window only");
  EXPECT_EQ(bench.Row(13), "window only");
}

}  // namespace
}  // namespace korvelin
