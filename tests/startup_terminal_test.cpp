// The start-up screens as an operator sees them in a real terminal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/pty_expect.h"
#include "tests/support/pty_harness.h"
#include "tests/support/runs/whole_run.h"
#include "tests/support/temp_dir.h"

namespace korvelin {
namespace {

const std::string kProgram = testing::BuiltProgram();
constexpr int kDeadlineMs = testing::kScreenDeadlineMs;

std::unique_ptr<testing::PtyHarness> Start(const testing::TempDrives& drives, std::vector<std::string> args) {
  args.insert(args.begin(), kProgram);
  testing::PtyOptions options;
  options.argv = args;
  options.environment = {"KORVELIN_DRIVES=" + drives.VariableValue(), "KORVELIN="};
  options.working_directory = drives.Root('C');
  std::string error;
  auto harness = testing::PtyHarness::Start(options, error);
  EXPECT_TRUE(harness) << error;
  return harness;
}

TEST(StartupTerminalTest, HelpScreenWaitsForAKey) {
  testing::TempDrives drives;
  auto run = Start(drives, {});
  ASSERT_TRUE(run);
  ASSERT_TRUE(run->WaitForText("Press a key to continue ...", kDeadlineMs)) << run->screen().Dump();
  // The screen may come in more than one piece: until its last cells are there.
  EXPECT_TRUE(run->WaitFor(
      [](const testing::TerminalModel& s) { return s.cell(10, 80).character == 223 && s.cell(25, 28).character == '_'; },
      kDeadlineMs))
      << run->screen().Dump();
  const auto& screen = run->screen();
  EXPECT_NE(screen.RowText(2).find("Korvelin V6.6"), std::string::npos);
  EXPECT_EQ(screen.cell(2, 18).attribute, 0x1F);  // bright white on blue
  EXPECT_EQ(screen.cell(7, 1).character, 220);    // the rules around the band
  EXPECT_EQ(screen.cell(10, 80).character, 223);
  EXPECT_EQ(screen.cell(8, 1).attribute, 0x5F);   // bright white on magenta
  EXPECT_NE(screen.RowText(8).find("Quick Help Screen"), std::string::npos);
  EXPECT_EQ(screen.cell(25, 28).character, '_');
  EXPECT_EQ(screen.cell(25, 28).attribute, 0x83);  // blinking cyan cursor mark
  bool logo = false;
  for (int column = 2; column <= 16; ++column) logo = logo || screen.cell(3, column).character == 219;
  EXPECT_TRUE(logo);
  EXPECT_FALSE(run->WaitForExit(300));  // still waiting for the key
  run->Send("\x1b[15~");                // F5 counts as any key
  EXPECT_EQ(run->WaitForExit(kDeadlineMs), 100);
}

TEST(StartupTerminalTest, MessageBoxCountsDownInItsColumns) {
  testing::TempDrives drives;
  auto run = Start(drives, {"/X"});
  ASSERT_TRUE(run);
  // The prompt comes with "00" in it; the countdown writes its first number
  // just after. The box closes by itself, so it is looked for in what the
  // terminal received rather than on the live screen.
  const std::optional<testing::TerminalModel> shown =
      testing::WaitForScreenShown(*run, [](const testing::TerminalModel& model) {
        const std::string row = model.RowText(20);
        return model.Contains("Incorrect Command Structure!") && row.size() >= 37 &&
               row.find("Hit (Esc) within") != std::string::npos && row.substr(35, 2) != "00";
      });
  ASSERT_TRUE(shown) << run->screen().Dump();
  const testing::TerminalModel& screen = *shown;
  EXPECT_EQ(screen.cell(16, 11).character, 0xDA);  // single-line frame, black on red
  EXPECT_EQ(screen.cell(16, 11).attribute, 0x40);
  EXPECT_EQ(screen.cell(22, 70).character, 0xD9);
  EXPECT_EQ(screen.cell(19, 16).character, '/');  // the detail on its grey bar
  EXPECT_EQ(screen.cell(19, 16).attribute, 0x70);
  const std::string prompt = screen.RowText(20);
  EXPECT_EQ(prompt.substr(18, 16), "Hit (Esc) within");
  const std::string digits = prompt.substr(35, 2);
  const int seconds_left = std::atoi(digits.c_str());
  EXPECT_TRUE(seconds_left >= 1 && seconds_left <= 10 && digits == (seconds_left < 10 ? " " : "") + std::to_string(seconds_left))
      << digits;
  run->Send("\x1b");  // or the box has closed by itself meanwhile: the same end
  EXPECT_EQ(run->WaitForExit(kDeadlineMs), 100);
  testing::ExpectOnScreen(*run, "Exiting with Errorlevel 100.");
}

}  // namespace
}  // namespace korvelin
