// In a real terminal: SCAN's report appears in rows 11 to 25 under the
// redrawn banner and panel, and the next report line goes to the bottom.
#include <gtest/gtest.h>

#include "tests/support/pty_harness.h"
#include "tests/support/tools/tool_test_bench.h"
#include "platform/text_toolkit.h"

namespace korvelin {
namespace {

using testing::PtyHarness;
using testing::PtyOptions;
using testing::TerminalModel;

constexpr int kDeadlineMs = 30000;  // only an upper bound: a loaded machine may be slow to start a program

std::string Trimmed(const std::string& text) { return std::string(Trim(text, TrimEnds::kTrailing)); }

TEST(ToolWindowPtyTest, ScanReportUnderTheBannerThenTheNextReportLine) {
  testing::TempDir dir;
  dir.MakeDir("C/KO1");
  dir.MakeDir("C/UP");
  dir.MakeDir("C/BIN");
  std::error_code ec;
  std::filesystem::create_symlink(testing::StandInProgram(), dir.Host("C/BIN/SCAN.EXE"), ec);
  ASSERT_FALSE(ec);

  PtyOptions options;
  options.argv = {std::string(KORVELIN_TESTBIN_DIR) + "/tool_window_demo", testing::BundledInterpreter(),
                  "C:\\KO1", "/L30"};
  // The stand-in's link leads into drive E: a link out of the drives is no file.
  options.environment = {"KORVELIN_DRIVES=C=" + dir.Host("C") + ";E=" + std::string(KORVELIN_TESTBIN_DIR),
                         "PATH=" + dir.Host("C/BIN")};
  options.working_directory = dir.Host("C/UP");
  std::string error;
  auto demo = PtyHarness::Start(options, error);
  ASSERT_TRUE(demo) << error;
  const TerminalModel& screen = demo->screen();

  ASSERT_TRUE(demo->WaitFor(
      [](const TerminalModel& s) {
        return Trimmed(s.RowText(24)) == "Report line 30 of 30" && s.RowText(9).rfind("Command: Scan", 0) == 0;
      },
      kDeadlineMs))
      << screen.Dump();
  EXPECT_NE(screen.RowText(2).find("Korvelin V6.6"), std::string::npos) << screen.Dump();
  EXPECT_EQ(Trimmed(screen.RowText(9)), "Command: Scan C:\\KO1 /L30");
  EXPECT_EQ(screen.cell(9, 1).attribute, 0x5F);
  for (int row = 11; row <= 24; ++row)
    EXPECT_EQ(Trimmed(screen.RowText(row)), "Report line " + std::to_string(row + 6) + " of 30") << screen.Dump();
  EXPECT_EQ(Trimmed(screen.RowText(25)), "");

  demo->Send("x");
  ASSERT_TRUE(demo->WaitFor(
      [](const TerminalModel& s) { return Trimmed(s.RowText(24)) == "  Testing: Readme.Txt  Ok"; }, kDeadlineMs))
      << screen.Dump();
  EXPECT_EQ(Trimmed(screen.RowText(22)), "Report line 30 of 30");
  EXPECT_EQ(Trimmed(screen.RowText(23)), "");
  EXPECT_EQ(Trimmed(screen.RowText(25)), "");
  EXPECT_NE(screen.RowText(2).find("Korvelin V6.6"), std::string::npos);

  demo->Send("x");
  EXPECT_EQ(demo->WaitForExit(kDeadlineMs), 0);
  EXPECT_TRUE(screen.unknown_sequences().empty());
}

}  // namespace
}  // namespace korvelin
