// SCAN's report, written live into the output window of the virtual screen:
// under the redrawn banner and panel, as glyphs, in an unattended run's plain
// output, and under a message box.
#include <gtest/gtest.h>

#include <cstdio>

#include "screen/message_box.h"
#include "tools/tool_output_filter.h"
#include "tools/tool_stages.h"
#include "tests/support/tools/tool_test_bench.h"

namespace korvelin {
namespace {

using testing::ToolBench;

std::string ReportLines(int first, int last, int total) {
  std::string out;
  for (int k = first; k <= last; ++k) out += "Report line " + std::to_string(k) + " of " + std::to_string(total) + "\n";
  return out;
}

TEST(ScanWindowTest, ReportScrollsInRows11To25UnderTheRedrawnBanner) {
  ToolBench bench;
  bench.context.panel = {1, 1, "C:", "\\UP\\", 1, 1, 3};
  // Every row starts out as "stale", so the checks below show that the banner, panel rows and
  // output window were written over.
  for (int row = 1; row <= 25; ++row) bench.console.PutText(row, 1, "stale", 0x07);
  EXPECT_EQ(ScanStage(bench.context, "ARCHIVE.ZIP", "C:\\KO1", "/L30", "0.0V00"), 0);
  EXPECT_NE(bench.Row(2).find("Korvelin V6.6"), std::string::npos);
  EXPECT_EQ(bench.Row(8).rfind("Number 1 of 1", 0), 0u);
  EXPECT_EQ(bench.Row(9), "Command: Scan C:\\KO1 /L30");
  EXPECT_EQ(bench.Rows(11, 25), ReportLines(17, 30, 30) + "\n");
  // The output row is left at 25, the empty row under the report, where the next filtered output
  // continues.
  EXPECT_EQ(bench.context.ToolOutputRow, 25);
  // The console window ends up as the whole 25 by 80 screen, not just the output rows.
  EXPECT_EQ(bench.console.window(), (TextWindow{1, 1, 25, 80}));

  // The next report goes to the bottom of the window, below SCAN's report.
  bench.dir.WriteFile("C/KO1/ScrnDump.Tmp", "Testing: README.TXT  OK\r\n");
  FilterToolOutput(bench.context, "Test", "ARCHIVE.ZIP", "0", TaglineCapture::kStore);
  EXPECT_EQ(bench.Rows(21, 25), "Report line 29 of 30\nReport line 30 of 30\n\n  Testing: Readme.Txt  Ok\n\n");
}

TEST(ScanWindowTest, ShortReportStartsAtRow11) {
  ToolBench bench;
  // With /E1 the run ends with errorlevel 1, which kScanTable maps to the virus-found code,
  // expected here as 10; the short report still starts at row 11.
  EXPECT_EQ(ScanStage(bench.context, "ARCHIVE.ZIP", "C:\\KO1", "/L2 /E1", ""), 10);
  EXPECT_EQ(bench.Rows(11, 13), ReportLines(1, 2, 2) + "\n");
}

TEST(ScanWindowTest, OutsideBytesAreGlyphsNeverSequences) {
  ToolBench bench;
  EXPECT_EQ(ScanStage(bench.context, "ARCHIVE.ZIP", "C:\\KO1", "/R\\x1b[2J\\x1b[31mEVIL\\x07", ""), 0);
  // Row 11 holds the ESC bytes and the text after them as plain characters, and the BEL does not
  // appear in the row.
  EXPECT_EQ(bench.Row(11), "\x1b[2J\x1b[31mEVIL");
  // The colour sequence never reaches the raw output stream, where a terminal would act on it.
  EXPECT_EQ(bench.output.text.find("\x1b[31mEVIL"), std::string::npos);
  // The BEL rings the console bell once instead of being drawn.
  EXPECT_EQ(bench.console.bells(), 1);
}

TEST(ScanWindowTest, UnattendedOutputCarriesTheReport) {
  // In kPlainLines mode the report is checked in the plain output text rather than in screen rows.
  ToolBench bench(ConsoleMode::kPlainLines);
  EXPECT_EQ(ScanStage(bench.context, "ARCHIVE.ZIP", "C:\\KO1", "/L3", ""), 0);
  EXPECT_NE(bench.output.text.find("Report line 1 of 3\nReport line 2 of 3\nReport line 3 of 3\n"), std::string::npos)
      << bench.output.text;
}

// Shows the real message box and keeps what it was asked.
class BoxReporter final : public ErrorReporter {
 public:
  explicit BoxReporter(Console& console) : console_(console) {}
  // Records the message before the box is shown, so the test can check what was asked even though
  // the box draws over the screen.
  void ReportError(std::string_view message, std::string_view detail, int beeps, int seconds) override {
    messages.emplace_back(message);
    ShowMessageBox(console_, message, detail, beeps, seconds);
  }
  std::vector<std::string> messages;

 private:
  Console& console_;
};

TEST(ScanWindowTest, AMessageBoxGivesTheReportBack) {
  ToolBench bench;
  BoxReporter boxes(bench.console);
  // A new context that shares the bench's console, files, work names and logs but sends errors to
  // the box reporter.
  ToolContext context{bench.console, bench.files, boxes, bench.work, bench.logs};
  // The constructor takes no interpreter settings, so they are copied from the bench's context.
  context.interpreter_path = bench.context.interpreter_path;
  context.interpreter_environment = bench.context.interpreter_environment;
  EXPECT_EQ(ScanStage(context, "ARCHIVE.ZIP", "C:\\KO1", "/L30 /E1", ""), 10);
  // Exactly one box came up, holding the virus-found row's message after the upper-cased label.
  EXPECT_EQ(boxes.messages, std::vector<std::string>{"     SCAN: One or More Virii Found!"});
  // After the box the report is back in rows 11 to 25, exactly as before.
  EXPECT_EQ(bench.Rows(11, 25), ReportLines(17, 30, 30) + "\n");
}

// Spells each byte as two lower-case hex digits, so "K" becomes "4b"; the three-byte buffer holds
// both digits plus the terminating null.
std::string Hex(std::string_view text) {
  std::string out;
  for (unsigned char c : text) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", c);
    out += pair;
  }
  return out;
}

TEST(ScanWindowTest, RealScanReportsCleanAndMarkedFiles) {
  ToolBench bench;
  bench.UseRealTools();
  // A harmless marker stands for a virus: a signature that finds it.
  const std::string marker = "KORVELIN TOOL RUNNER TEST MARKER 0123456789";
  // A one-line signature database whose last field is the marker in hex, so any scanned file that
  // holds the marker bytes matches.
  bench.dir.WriteFile("C/SIGS/TEST.NDB", "Korvelin-Marker:0:*:" + Hex(marker) + "\n");
  bench.AddVariable("KORVELIN_SCAN_DB=" + bench.dir.Host("C/SIGS/TEST.NDB"));
  bench.dir.WriteFile("C/KO1/00000001.CHK/README.TXT", "Read me.\r\n");
  bench.OpenLogs();
  // The first run scans a tree that holds only README.TXT, so it must end with errorlevel 0.
  EXPECT_EQ(ScanStage(bench.context, "ARCHIVE.ZIP", "C:\\KO1", "/a /nobreak /nomem /nopause /sub", "0.0V00"), 0);
  EXPECT_EQ(bench.Row(11), "Scanning C:\\KO1 and its subdirectories");
  EXPECT_NE(bench.Rows(11, 25).find("infected: 0"), std::string::npos) << bench.Rows(11, 25);
  // The success line names the upper-cased archive and carries the version passed as the last
  // argument.
  EXPECT_EQ(bench.StdLog(), "     Scan: ARCHIVE.ZIP   Ok  (Version 0.0V00)\r\n");

  // The marker is wrapped in other bytes, so the signature has to match inside the file and not
  // only at its start.
  bench.dir.WriteFile("C/KO1/00000001.CHK/GAMES/MARKED.COM", "xx" + marker + "yy");
  EXPECT_EQ(ScanStage(bench.context, "ARCHIVE.ZIP", "C:\\KO1", "/a /nobreak /nomem /nopause /sub", "0.0V00"), 10);
  EXPECT_NE(bench.Rows(11, 25).find("MARKED.COM"), std::string::npos) << bench.Rows(11, 25);
  // The failure went to the bench reporter as the virus-found message.
  EXPECT_EQ(bench.reporter.notices.back().message, "     SCAN: One or More Virii Found!");
}

}  // namespace
}  // namespace korvelin
