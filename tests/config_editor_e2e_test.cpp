// The configuration editor of /CONFIG in a real terminal: the program runs on
// a pseudo-terminal of 80 x 25 and is driven with the keys a terminal sends.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/run_settings.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_expect.h"
#include "tests/support/pty_harness.h"
#include "tests/support/runs/whole_run.h"

namespace korvelin {
namespace {

using testing::ExpectAt;
using testing::ExpectAttribute;
using testing::ExpectInRow;
using testing::ExpectOnScreen;
using testing::LeaveEditorWithoutSaving;
using testing::OpenFileLocationField;
using testing::PtyHarness;
using testing::TerminalModel;
using namespace testing::keys;

constexpr int kDeadlineMs = testing::kScreenDeadlineMs;
const std::string kProgram = testing::BuiltProgram();

class ConfigEditorE2eTest : public ::testing::Test {
 protected:
  std::unique_ptr<PtyHarness> StartEditor(std::vector<std::string> argv = {kProgram, "/CONFIG",
                                                                          "/CC:\\BBS\\TEST.CFG"}) {
    testing::PtyOptions options;
    options.argv = std::move(argv);
    options.environment = run_.Environment("", "");
    options.environment.push_back("COMSPEC=");
    options.working_directory = run_.BoardDir();
    std::string error;
    auto harness = PtyHarness::Start(options, error);
    EXPECT_TRUE(harness) << error;
    return harness;
  }

  // C:\BBS\TEST.CFG with the defaults, changed by `edit`.
  void Configure(const std::function<void(RunSettings&)>& edit = {}) { ASSERT_TRUE(run_.Configure(edit)); }

  std::string ConfigText() const { return drives_.dir().ReadFile("C/BBS/TEST.CFG"); }

  testing::WholeRun run_{"C"};
  const testing::TempDrives& drives_ = run_.drives();
};

std::string Clock(const TerminalModel& screen) { return screen.RowText(24).substr(65, 10); }

TEST_F(ConfigEditorE2eTest, MissingFileMenusAndRunningClock) {
  auto run = StartEditor();
  ASSERT_TRUE(run);
  ExpectOnScreen(*run, "Unable To Access Configuration File!");
  const TerminalModel& screen = run->screen();
  ExpectInRow(*run, 19, "Please Verify Path and Filename (Enter)=Create:");
  // The path in the field, once the field is drawn.
  EXPECT_TRUE(run->WaitFor(
      [](const TerminalModel& s) { return s.RowText(20).substr(13, 15) == "C:\\BBS\\TEST.CFG" && s.cell(20, 14).attribute == 0x30; },
      kDeadlineMs))
      << screen.Dump();
  run->Send(kEnter);

  ExpectOnScreen(*run, "Main Menu");
  EXPECT_TRUE(drives_.dir().Exists("C/BBS/TEST.CFG"));
  EXPECT_EQ(ConfigText().rfind("Korvelin V6.6\r\n", 0), 0u);
  ExpectOnScreen(*run, "   Command Line Parameters   ");
  ExpectInRow(*run, 2, "Korvelin V6.6 Configuration");
  ExpectAttribute(*run, 12, 26, 0x30);  // the bar on Options
  // The clock on row 24 moves on from one second to the next.
  ASSERT_TRUE(run->WaitFor([](const TerminalModel& s) { return Clock(s)[2] == ':' && Clock(s)[5] == ':'; },
                           kDeadlineMs));
  const std::string first = Clock(screen);
  EXPECT_TRUE(run->WaitFor([&](const TerminalModel& s) { return Clock(s) != first; }, kDeadlineMs))
      << "clock stays at " << first;

  run->Send(kEnter);
  ExpectOnScreen(*run, "Options Menu");
  ExpectOnScreen(*run, "Zip Wildcard Array Size : 60");
  ExpectAt(*run, 5, 5, "Unzip/Temp Files Drive  : C");
  ExpectAt(*run, 16, 5, "McAfee Assoc. SCAN Ver  : 0.0V00");
  ExpectAt(*run, 19, 5, "Identification Tagline?");
  ExpectAt(*run, 20, 5, "Generic Tagline");
  ExpectAt(*run, 14, 40, "Zip Wildcard Array Size : 60");
  ExpectAttribute(*run, 5, 5, 0x03);
  ExpectAttribute(*run, 5, 31, 0x30);  // the first field being edited

  run->Send(kPgDn);
  ExpectOnScreen(*run, "File Location Menu");
  ExpectAt(*run, 14, 5, "Archive Comment File    : C:\\BBS\\KORVELIN.CMT");
  run->Send(kPgDn);
  ExpectOnScreen(*run, "Command Line Parameters Menu");
  ExpectAt(*run, 11, 5, "McAfee Associates SCAN  : /a /nobreak /nomem /nopause /sub");
  run->Send(kPgDn);  // the ring goes on to Options
  ExpectOnScreen(*run, "Options Menu");

  const std::string created = ConfigText();
  run->Send(kEsc);
  ExpectOnScreen(*run, "Main Menu");
  run->Send(kEsc);
  ExpectOnScreen(*run, "Save Configuration File (Y/N/Q/Esc)? Y");
  run->Send("N");
  run->Send(kEnter);
  EXPECT_EQ(run->WaitForExit(kDeadlineMs), 0);
  ExpectOnScreen(*run, "Exiting with Errorlevel 0.");
  EXPECT_EQ(ConfigText(), created);
}

TEST_F(ConfigEditorE2eTest, EditedValueIsSavedAndReadBack) {
  Configure();
  auto run = StartEditor();
  ASSERT_TRUE(run);
  ExpectOnScreen(*run, "Main Menu");
  run->Send(kDown);
  run->Send(kDown);
  run->Send(kEnter);
  ExpectOnScreen(*run, "Command Line Parameters Menu");
  run->Send(kPgDn);
  ExpectOnScreen(*run, "Options Menu");
  run->Send("d");
  run->Send(kEsc);
  ExpectOnScreen(*run, "Main Menu");
  run->Send(kEsc);
  ExpectOnScreen(*run, "Save Configuration File (Y/N/Q/Esc)?");
  run->Send("Y");
  run->Send(kEnter);
  EXPECT_EQ(run->WaitForExit(kDeadlineMs), 0);
  EXPECT_EQ(ConfigText().substr(0, 18), "Korvelin V6.6\r\nD\r\n");

  // A second run reads it back.
  auto check = StartEditor();
  ASSERT_TRUE(check);
  ExpectOnScreen(*check, "Main Menu");
  check->Send(kEnter);
  ExpectOnScreen(*check, "Unzip/Temp Files Drive  : D");
  check->Send(kEsc);
  ExpectOnScreen(*check, "Main Menu");
  check->Send(kEsc);
  ExpectOnScreen(*check, "Save Configuration File (Y/N/Q/Esc)?");
  check->Send("q");
  check->Send(kEnter);
  EXPECT_EQ(check->WaitForExit(kDeadlineMs), 0);
}

TEST_F(ConfigEditorE2eTest, F2HandsTheTerminalToTheTextEditor) {
  // A stand-in text editor: notes its argument and the terminal's modes, and
  // takes a while, during which nothing else may draw on the terminal.
  const std::string marker = drives_.Root('C') + "/editor.out";
  drives_.dir().WriteFile("C/BIN/FAKEED",
                          "#!/bin/sh\n"
                          "echo \"$1\" > '" + marker + "'\n"
                          "stty -a >> '" + marker + "'\n"
                          "printf 'EDITOR RUNNING\\n'\n"
                          "sleep 1.5\n"
                          "printf 'EDITOR DONE\\n'\n");
  ASSERT_EQ(chmod(drives_.dir().Host("C/BIN/FAKEED").c_str(), 0755), 0);
  Configure([](RunSettings& s) { s.EditorPath = "C:\\BIN\\FAKEED"; });
  drives_.dir().WriteFile("C/BBS/KORVELIN.CMT", "A comment\r\n");

  auto run = StartEditor();
  ASSERT_TRUE(run);
  OpenFileLocationField(*run, 6);
  run->Send(kF2);
  // Looked for in what the terminal received: the menu may be redrawn over the
  // editor's last line before the screen is looked at.
  EXPECT_TRUE(run->WaitFor([&run](const TerminalModel&) { return run->output().find("EDITOR DONE") != std::string::npos; },
                           kDeadlineMs))
      << run->screen().Dump();
  ExpectOnScreen(*run, "File Location Menu");  // the whole menu again
  ExpectAttribute(*run, 14, 31, 0x30);

  const std::string& output = run->output();
  const size_t running = output.find("EDITOR RUNNING");
  const size_t done = output.find("EDITOR DONE");
  ASSERT_NE(running, std::string::npos);
  ASSERT_NE(done, std::string::npos);
  EXPECT_EQ(output.substr(running + 14, done - running - 14), "\r\n");  // the clock drew nothing meanwhile

  const std::string noted = drives_.dir().ReadFile("C/editor.out");
  EXPECT_NE(noted.find("KORVELIN.CMT"), std::string::npos) << noted;
  EXPECT_NE(noted.find(" icanon"), std::string::npos) << noted;  // the terminal in its own modes
  EXPECT_NE(noted.find(" echo"), std::string::npos) << noted;

  LeaveEditorWithoutSaving(*run);
}

// Keys from a file, the screen on the terminal: once the keys are used up no
// key can ever come, and the editor must end (with 0, without saving) instead
// of waiting for ever.
TEST_F(ConfigEditorE2eTest, EndOfInputEndsTheEditorWithoutSaving) {
  Configure();
  const std::string before = ConfigText();
  for (const char* keys : {"", "\r", "\rd\x1b[B7"}) {
    drives_.dir().WriteFile("keys.in", keys);
    auto run = StartEditor({"/bin/sh", "-c", "exec \"$0\" \"$@\" < '" + drives_.dir().Host("keys.in") + "'", kProgram,
                            "/CONFIG", "/CC:\\BBS\\TEST.CFG"});
    ASSERT_TRUE(run);
    EXPECT_EQ(run->WaitForExit(kDeadlineMs), 0) << "the editor still waits for keys after its input ended: " << keys;
    EXPECT_EQ(ConfigText(), before) << keys;
    ExpectOnScreen(*run, "Exiting with Errorlevel 0.");
  }
}

// Standard output redirected: the editor draws on the controlling terminal
// and takes its keys from there.
TEST_F(ConfigEditorE2eTest, RedirectedOutputDrawsOnTheControllingTerminal) {
  // The text editor of F2 gets that terminal too, not the redirected file.
  drives_.dir().WriteFile("C/BIN/TTYED",
                          "#!/bin/sh\n"
                          "if [ -t 0 ] && [ -t 1 ]; then echo 'EDITOR ON THE TERMINAL'; else echo 'EDITOR ELSEWHERE'; fi\n");
  ASSERT_EQ(chmod(drives_.dir().Host("C/BIN/TTYED").c_str(), 0755), 0);
  Configure([](RunSettings& s) { s.EditorPath = "C:\\BIN\\TTYED"; });

  const std::string redirected = drives_.dir().Host("screen.out");
  auto run = StartEditor({"/bin/sh", "-c", "exec \"$0\" \"$@\" > '" + redirected + "'", kProgram, "/CONFIG",
                          "/CC:\\BBS\\TEST.CFG"});
  ASSERT_TRUE(run);
  OpenFileLocationField(*run, 6);
  run->Send(kF2);
  EXPECT_TRUE(run->WaitFor(
      [&run](const TerminalModel&) { return run->output().find("EDITOR ON THE TERMINAL") != std::string::npos; },
      kDeadlineMs))
      << run->output();
  ExpectAttribute(*run, 14, 31, 0x30);  // back in the field
  LeaveEditorWithoutSaving(*run);
  ExpectOnScreen(*run, "Exiting with Errorlevel 0.");
  const std::string file = drives_.dir().ReadFile("screen.out");
  EXPECT_EQ(file.find('\x1b'), std::string::npos) << "nothing drawn into the file";
  EXPECT_EQ(file.find("EDITOR"), std::string::npos) << file;
}

// No terminal anywhere: the editor says so and ends at once.
TEST_F(ConfigEditorE2eTest, WithoutATerminalTheEditorEndsAtOnce) {
  Configure();
  const std::string before = ConfigText();
  const testing::ProgramResult result =
      testing::RunProgramToEnd({kProgram, "/CONFIG", "/CC:\\BBS\\TEST.CFG"},
                               run_.Environment("", ""), run_.BoardDir(), "\r\r\r", kDeadlineMs);
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 100) << result.output;
  EXPECT_NE(result.output.find("KORVELIN /CONFIG needs a terminal"), std::string::npos) << result.output;
  EXPECT_EQ(ConfigText(), before);
}

}  // namespace
}  // namespace korvelin
