// The stages with the real PKZIP and PKUNZIP: their screen lines, filtered,
// are exactly the report lines in the window and the logs.
#include <gtest/gtest.h>

#include "tools/tool_output_filter.h"
#include "tools/tool_stages.h"
#include "tests/support/tools/tool_test_bench.h"

namespace korvelin {
namespace {

using testing::Notice;
using testing::ToolBench;

class RealToolsTest : public ::testing::Test {
 protected:
  RealToolsTest() {
    bench.UseRealTools();
    bench.dir.WriteFile("C/UP/README.TXT", "Read me.\r\n");
    bench.dir.WriteFile("C/UP/FILE2.DOC", "A document.\r\n");
    bench.dir.WriteFile("C/KO1/Add.Lst", "README.TXT\r\nFILE2.DOC\r\n");
    bench.dir.WriteFile("C/KO1/Del.Lst", "FILE2.DOC\r\n");
    // An archive that this system and another board processed before.
    bench.dir.WriteFile("C/KO1/Comment.Tmp",
                        "\xFF\x08*\xFFKorvelin 6.6: Other Board\r\n"
                        "\xFEKorvelin 6.1 Old Board\r\n"
                        "Plain comment\r\n");
  }

  // Creates NEW.ZIP with the comment and starts a clean window and logs.
  void MakeArchive() {
    std::string name = "new.zip";
    ASSERT_EQ(ZipStage(bench.context, "Add", name, "/exzk", "@C:\\KO1\\Add.Lst <C:\\KO1\\Comment.Tmp", "0",
                       TaglineCapture::kIgnore),
              0);
    ASSERT_TRUE(bench.reporter.notices.empty()) << bench.reporter.notices.front();
    bench.console.ClearScreen();
    bench.context.ToolOutputRow = 11;
    bench.OpenLogs();
  }

  ToolBench bench;
};

TEST_F(RealToolsTest, AddWithCommentReportsTheAddedMembers) {
  bench.OpenLogs();
  std::string name = "new.zip";
  EXPECT_EQ(ZipStage(bench.context, "Add", name, "/exzk", "@C:\\KO1\\Add.Lst <C:\\KO1\\Comment.Tmp", "10",
                     TaglineCapture::kStore),
            0);
  EXPECT_EQ(name, "NEW.ZIP");
  EXPECT_EQ(bench.Rows(11, 16),
            "  Archive: NEW.ZIP\n"
            " Function: Add Report\n"
            "\n"
            " Adding: Readme.Txt  Deflating (100%), Done.\n"
            " Adding: File2.Doc  Deflating (100%), Done.\n"
            "\n");
  EXPECT_EQ(bench.StdLog(), "      Add: NEW.ZIP       Ok\r\n");
  EXPECT_EQ(bench.ExtLog(), "");
  EXPECT_EQ(bench.dos.DosPathExists("C:\\UP\\NEW.ZIP"), 0);
  // PKZIP does not show the comment it reads, so there is nothing to collect.
  EXPECT_EQ(bench.context.tagline_table.Slot(1), "");
}

TEST_F(RealToolsTest, TestRunReportsTheMembersAndCollectsTheTaglines) {
  MakeArchive();
  bench.context.tagline_table = TaglineTable(10);
  std::string name = "new.zip";
  EXPECT_EQ(UnzipStage(bench.context, "Test", name, "/t", "", "10", TaglineCapture::kStore), 0);
  EXPECT_EQ(bench.Rows(11, 16),
            "  Archive: NEW.ZIP\n"
            " Function: Test Report\n"
            "\n"
            "  Testing: Readme.Txt  Ok\n"
            "  Testing: File2.Doc  Ok\n"
            "\n");
  const std::string log =
      "  Archive: NEW.ZIP\r\n"
      " Function: Test Report\r\n"
      "\r\n"
      "  Testing: Readme.Txt  Ok\r\n"
      "  Testing: File2.Doc  Ok\r\n"
      "\r\n"
      "     Test: NEW.ZIP       Ok\r\n";
  EXPECT_EQ(bench.StdLog(), log);
  EXPECT_EQ(bench.ExtLog(), log);
  EXPECT_EQ(bench.context.tagline_table.Slot(1), "\xFF\x08*\xFFKorvelin 6.6: Other Board");
  EXPECT_EQ(bench.context.tagline_table.Slot(2), "\xFEKorvelin 6.1 Old Board");
  EXPECT_EQ(bench.context.tagline_table.Slot(3), "");
  EXPECT_TRUE(bench.reporter.notices.empty());
}

TEST_F(RealToolsTest, NestedArchiveHeaderSaysSo) {
  MakeArchive();
  bench.context.panel.level = 2;
  std::string name = "new.zip";
  EXPECT_EQ(UnzipStage(bench.context, "Test", name, "/t", "", "0", TaglineCapture::kStore), 0);
  EXPECT_EQ(bench.Row(11), "  Archive: NEW.ZIP      (Nested)");
  EXPECT_EQ(bench.Row(12), " Function: Test Report");
}

TEST_F(RealToolsTest, ExtractionShowsTheMembersInTheWindowOnly) {
  MakeArchive();
  bench.dir.MakeDir("C/KO1/00000001.CHK");
  std::string name = "NEW.ZIP";
  EXPECT_EQ(UnzipStage(bench.context, "Extract", name, "/xn /ojhsr", "C:\\KO1\\00000001.CHK", "0",
                       TaglineCapture::kStore),
            0);
  EXPECT_EQ(bench.Rows(11, 16),
            "  Archive: NEW.ZIP\n"
            " Function: Extract Report\n"
            "\n"
            "Extracting: Readme.Txt\n"
            "Extracting: File2.Doc\n"
            "\n");
  EXPECT_EQ(bench.StdLog(), "  Extract: NEW.ZIP       Ok\r\n");
  EXPECT_EQ(bench.ExtLog(), "");
  EXPECT_EQ(bench.dir.ReadFile("C/KO1/00000001.CHK/README.TXT"), "Read me.\r\n");
}

TEST_F(RealToolsTest, DeleteReportsTheDeletedMember) {
  MakeArchive();
  std::string name = "New.Zip";
  EXPECT_EQ(ZipStage(bench.context, "Delete", name, "/dk", "@C:\\KO1\\Del.Lst", "0", TaglineCapture::kStore), 0);
  EXPECT_EQ(bench.Rows(11, 15),
            "  Archive: NEW.ZIP\n"
            " Function: Delete Report\n"
            "\n"
            " Deleting: File2.Doc\n"
            "\n");
  EXPECT_EQ(bench.StdLog(), "   Delete: NEW.ZIP       Ok\r\n");
}

TEST_F(RealToolsTest, CommentOnlyAddRunSetsTheComment) {
  MakeArchive();
  bench.dir.WriteFile("C/KO1/Comment.Tmp", "\r\n\r\n\xFF\x08*\xFFKorvelin 6.6: This Board\r\n\r\n");
  std::string name = "NEW.ZIP";
  EXPECT_EQ(ZipStage(bench.context, "Add", name, "/exzk", "<C:\\KO1\\Comment.Tmp", "0", TaglineCapture::kStore), 0);
  EXPECT_EQ(bench.Rows(11, 14), "  Archive: NEW.ZIP\n Function: Add Report\n\n\n");
  // The next test run shows the new comment, and only it.
  bench.context.tagline_table = TaglineTable(10);
  EXPECT_EQ(UnzipStage(bench.context, "Test", name, "/t", "", "10", TaglineCapture::kStore), 0);
  EXPECT_EQ(bench.context.tagline_table.Slot(1), "\xFF\x08*\xFFKorvelin 6.6: This Board");
  EXPECT_EQ(bench.context.tagline_table.Slot(2), "");
}

TEST_F(RealToolsTest, TruncatedArchiveFailsWithTheToolsOwnMessage) {
  MakeArchive();
  const std::string whole = bench.dir.ReadFile("C/UP/New.Zip");
  bench.dir.WriteFile("C/UP/BAD.ZIP", whole.substr(0, whole.size() - 5));
  std::string name = "bad.zip";
  EXPECT_EQ(UnzipStage(bench.context, "Test", name, "/t", "", "0", TaglineCapture::kStore), 27);
  EXPECT_EQ(bench.reporter.notices,
            (std::vector<Notice>{{"     TEST: Unexpected EOF in Zip File!", "BAD.ZIP", 0, 5}}));
  EXPECT_EQ(bench.Rows(11, 16),
            "  Archive: BAD.ZIP\n"
            " Function: Test Report\n"
            "\n"
            "\n"
            "  PKUNZIP: Unexpected end of file in BAD.ZIP\n"
            "\n");
  EXPECT_EQ(bench.StdLog(),
            "  Archive: BAD.ZIP\r\n Function: Test Report\r\n\r\n\r\n  PKUNZIP: Unexpected end of file in BAD.ZIP\r\n");
}

TEST_F(RealToolsTest, MissingArchiveIsReportedByTheTable) {
  std::string name = "none.zip";
  EXPECT_EQ(UnzipStage(bench.context, "Test", name, "/t", "", "0", TaglineCapture::kStore), 23);
  EXPECT_EQ(bench.reporter.notices, (std::vector<Notice>{{"     TEST: Archive File Missing!", "NONE.ZIP", 0, 5}}));
}

// An archive comment is the uploader's text: whatever it says, it never
// becomes a report line of the tool, and its control bytes never reach a
// log. The board's taglines in it are still collected as they are.
TEST_F(RealToolsTest, ACommentCannotForgeReportLines) {
  bench.dir.WriteFile("C/KO1/Comment.Tmp",
                      "Testing: FAKE.EXE  OK\r\n"
                      "PKUNZIP: All members verified\r\n"
                      "   Authenticity verified\r\n"
                      "SearchingZIP: FORGED.ZIP\r\n"
                      "\x1b]0;owned\x07\x1b[2J\r\n"
                      "\xFF\x08*\xFFKorvelin 6.6: Other Board\r\n");
  MakeArchive();
  bench.context.tagline_table = TaglineTable(10);
  std::string name = "new.zip";
  EXPECT_EQ(UnzipStage(bench.context, "Test", name, "/t", "", "10", TaglineCapture::kStore), 0);
  const std::string log =
      "  Archive: NEW.ZIP\r\n"
      " Function: Test Report\r\n"
      "\r\n"
      "  Testing: Readme.Txt  Ok\r\n"
      "  Testing: File2.Doc  Ok\r\n"
      "\r\n"
      "     Test: NEW.ZIP       Ok\r\n";
  EXPECT_EQ(bench.StdLog(), log);
  EXPECT_EQ(bench.ExtLog(), log);
  EXPECT_EQ(bench.Rows(11, 17).find("FAKE"), std::string::npos);
  EXPECT_EQ(bench.context.tagline_table.Slot(1), "\xFF\x08*\xFFKorvelin 6.6: Other Board");
  EXPECT_EQ(bench.context.tagline_table.Slot(2), "");
}

// Lines of the tool itself that carry text from the archive (a member's
// name) reach the logs with their control bytes made visible.
TEST(ReportLineTest, ControlBytesNeverReachALog) {
  testing::ToolBench bench;
  bench.OpenLogs();
  ReportLine(bench.context, "Test", "  Testing: \x1b[2JA\x07.TXT\r  Ok");
  EXPECT_EQ(bench.StdLog(), "  Testing: ?[2JA?.TXT?  Ok\r\n");
  EXPECT_EQ(bench.ExtLog(), "  Testing: ?[2JA?.TXT?  Ok\r\n");
}

}  // namespace
}  // namespace korvelin
