// The program in terminals as a sysop has them: smaller windows, resizes,
// Ctrl-L, job control, a Backspace that sends ^H, TERM=dumb, a locale that is
// not UTF-8, an editor that cannot run. Each test drives the real program on
// a pseudo-terminal and waits for what it shows, with deadlines.
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/run_settings.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_expect.h"
#include "tests/support/pty_harness.h"
#include "tests/support/runs/whole_run.h"
#include "tests/support/zipkit/zip_builder.h"

namespace korvelin {
namespace {

using testing::ExpectAttribute;
using testing::ExpectOnScreen;
using testing::LastLine;
using testing::LeaveEditorWithoutSaving;
using testing::LeaveMainMenuWithoutSaving;
using testing::OpenFileLocationField;
using testing::ProcessState;
using testing::PtyHarness;
using testing::PtyOptions;
using testing::TerminalModel;
using namespace testing::keys;

constexpr int kDeadlineMs = testing::kScreenDeadlineMs;
const std::string kProgram = testing::BuiltProgram();
const std::string kDosbin = testing::BuiltTools();

constexpr const char* kClear = "\x1b[2J";
const std::string kSizeNote = "The screen needs a terminal of 80 x 25; this one is ";

size_t Count(const std::string& text, std::string_view part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

bool Cooked(const PtyHarness& run) {
  const auto modes = run.Modes();
  return modes && (modes->c_lflag & ICANON) && (modes->c_lflag & ECHO);
}

class TerminalHabitsTest : public ::testing::Test {
 protected:
  // C:\BBS\TEST.CFG with the defaults, renaming off, changed by `edit`.
  template <typename Edit>
  void Configure(Edit edit) {
    ASSERT_TRUE(run_.Configure([&](RunSettings& settings) {
      settings.RenameBadArchives = "N";
      edit(settings);
    }));
  }
  void Configure() {
    Configure([](RunSettings&) {});
  }
  std::string ConfigText() const { return drives_.dir().ReadFile("C/BBS/TEST.CFG"); }

  enum class As { kSessionLeader, kJob };
  std::unique_ptr<PtyHarness> Start(std::vector<std::string> argv, int columns = 80, int rows = 25,
                                    const std::string& term = "xterm-256color", const std::string& locale = "C.UTF-8",
                                    As as = As::kSessionLeader) {
    PtyOptions options;
    options.as_job = as == As::kJob;
    options.argv = std::move(argv);
    options.environment = run_.Environment(kDosbin, kDosbin + ":/usr/bin:/bin");
    options.environment.push_back("COMSPEC=" + comspec_);
    options.working_directory = run_.BoardDir();
    options.columns = columns;
    options.rows = rows;
    options.term = term;
    options.locale = locale;
    std::string error;
    auto run = PtyHarness::Start(options, error);
    EXPECT_TRUE(run) << error;
    return run;
  }
  // A check whose wildcard matches nothing: its message box waits for Esc.
  std::unique_ptr<PtyHarness> StartCheck(int columns = 80, int rows = 25) {
    return Start({kProgram, "/CC:\\BBS\\TEST.CFG", "C:\\UP\\*.ZIP"}, columns, rows);
  }
  // A check of a sound upload whose first outside program waits until the
  // test lets it go on: until then the check stays on its screen, however
  // slow the machine. The interpreter notes that it runs, waits for the
  // go-ahead (or for the test's folder to go), then becomes the bundled one.
  std::unique_ptr<PtyHarness> StartHeldCheck(int columns = 80, int rows = 25) {
    zipkit::testing::BuilderMember readme;
    readme.name = "README.TXT";
    readme.data = "hello";
    readme.method = 0;
    zipkit::testing::ZipBuilder upload;
    upload.members.push_back(readme);
    drives_.dir().WriteFile("C/UP/SOUND.ZIP", upload.Build());
    drives_.dir().WriteFile("C/BIN/HELD.COM", "#!/bin/sh\n"
                                              ": > '" + drives_.dir().Host("held") + "'\n"
                                              "while [ ! -e '" + drives_.dir().Host("go") + "' ] && [ -e '" + drives_.dir().Host("held") +
                                                  "' ]; do /bin/sleep 0.05; done\n"
                                              "exec '" + kDosbin + "/COMMAND.COM' \"$@\"\n");
    EXPECT_EQ(chmod(drives_.dir().Host("C/BIN/HELD.COM").c_str(), 0755), 0);
    comspec_ = "C:\\BIN\\HELD.COM";
    return Start({kProgram, "/CC:\\BBS\\TEST.CFG", "C:\\UP\\SOUND.ZIP"}, columns, rows);
  }
  // Until the held check's outside program runs.
  void ExpectHeld(PtyHarness& run) const {
    EXPECT_TRUE(run.WaitFor([&](const TerminalModel&) { return drives_.dir().Exists("held"); }, kDeadlineMs))
        << run.screen().Dump();
  }
  void LetGo() const { drives_.dir().WriteFile("go", ""); }

  std::unique_ptr<PtyHarness> StartEditor(int columns = 80, int rows = 25) {
    return Start({kProgram, "/CONFIG", "/CC:\\BBS\\TEST.CFG"}, columns, rows);
  }

  // Until the last line received is the text: all output has arrived.
  static void ExpectLastLine(PtyHarness& run, const std::string& text) {
    EXPECT_TRUE(run.WaitFor([&](const TerminalModel&) { return LastLine(run.output()) == text; }, kDeadlineMs))
        << "last line: " << LastLine(run.output());
  }
  static void ExpectReceived(PtyHarness& run, std::string_view text) {
    EXPECT_TRUE(run.WaitFor([&](const TerminalModel&) { return run.output().find(text) != std::string::npos; },
                            kDeadlineMs))
        << "waiting for " << text << " in\n" << run.output();
  }
  // Until the terminal has been cleared more often than `before` times: a repaint.
  static void ExpectRepaint(PtyHarness& run, size_t before) {
    EXPECT_TRUE(run.WaitFor([&](const TerminalModel&) { return Count(run.output(), kClear) > before; }, kDeadlineMs))
        << "no repaint";
  }

  testing::WholeRun run_{"C"};
  const testing::TempDrives& drives_ = run_.drives();
  std::string comspec_;  // empty: the bundled interpreter
};

// An upload check on an 80 x 24 terminal goes on at once in plain lines; the
// note naming the size needed comes first and last.
TEST_F(TerminalHabitsTest, CheckOnASmallTerminalGoesOnInPlainLines) {
  Configure();
  auto run = StartCheck(80, 24);
  ASSERT_TRUE(run);
  ExpectReceived(*run, "Invalid Path or No Matching Files!");
  run->Send(kEsc);
  EXPECT_EQ(run->WaitForExit(kDeadlineMs), 104);
  ExpectLastLine(*run, kSizeNote + "80 x 24.");
  const std::string& output = run->output();
  EXPECT_EQ(output.rfind(kSizeNote + "80 x 24. Plain lines follow.\r\n", 0), 0u) << output;
  EXPECT_NE(output.find("Exiting with Errorlevel 104."), std::string::npos);
  EXPECT_EQ(output.find('\x1b'), std::string::npos) << "plain lines carry no escape sequence";
}

// The window shrinks in the middle of a check: the screen gives way to plain
// lines, the check goes on to its end, and the note is the last thing shown.
TEST_F(TerminalHabitsTest, CheckWhoseTerminalShrinksGoesOnInPlainLines) {
  Configure();
  auto run = StartHeldCheck();
  ASSERT_TRUE(run);
  ExpectHeld(*run);
  run->Resize(60, 20);
  ExpectReceived(*run, kSizeNote + "60 x 20. Plain lines follow.");
  LetGo();
  EXPECT_EQ(run->WaitForExit(kDeadlineMs), 0);
  ExpectLastLine(*run, kSizeNote + "60 x 20.");
  ExpectOnScreen(*run, "Exiting with Errorlevel 0.");
}

// The editor waits for a window of 80 x 25, shows itself when it comes, waits
// again when it goes, and Esc leaves it without saving.
TEST_F(TerminalHabitsTest, EditorWaitsForTheTerminalToGrow) {
  Configure();
  const std::string before = ConfigText();
  auto run = StartEditor(60, 20);
  ASSERT_TRUE(run);
  ExpectOnScreen(*run, "this one is 60 x 20.");
  ExpectOnScreen(*run, "or press Esc to leave.");
  run->Resize(100, 30);
  ExpectOnScreen(*run, "Main Menu");
  const TerminalModel& screen = run->screen();
  EXPECT_TRUE(run->WaitFor([](const TerminalModel& s) { return s.cell(1, 1).character == 0xC9 && s.cell(24, 80).character == 0xBC; },
                           kDeadlineMs))
      << screen.Dump();  // drawn in the top left corner of the larger window
  run->Resize(79, 25);
  ExpectOnScreen(*run, "this one is 79 x 25.");
  run->Send(kEsc);
  EXPECT_EQ(run->WaitForExit(kDeadlineMs), 0);
  ExpectLastLine(*run, kSizeNote + "79 x 25.");
  EXPECT_EQ(ConfigText(), before);
}

// A resize, SIGWINCH without one, and Ctrl-L each draw the editor's whole
// screen again: frame, date and clock included.
TEST_F(TerminalHabitsTest, ResizeAndCtrlLRepaintTheEditor) {
  Configure();
  auto run = StartEditor();
  ASSERT_TRUE(run);
  ExpectOnScreen(*run, "Main Menu");
  run->Send(kEnter);
  ExpectOnScreen(*run, "Options Menu");
  ExpectAttribute(*run, 5, 31, 0x30);

  run->Resize(90, 30);
  EXPECT_TRUE(run->WaitFor(
      [](const TerminalModel& s) {
        return s.Contains("Options Menu") && s.cell(1, 1).character == 0xC9 && s.RowText(24).substr(67, 1) == ":" &&
               s.cell(5, 31).attribute == 0x30;
      },
      kDeadlineMs))
      << run->screen().Dump();

  size_t clears = Count(run->output(), kClear);
  ::kill(run->pid(), SIGWINCH);
  ExpectRepaint(*run, clears);
  clears = Count(run->output(), kClear);
  run->Send("\x0c");
  ExpectRepaint(*run, clears);
  EXPECT_TRUE(run->WaitFor([](const TerminalModel& s) { return s.Contains("Options Menu"); }, kDeadlineMs));
  EXPECT_EQ(run->screen().bells(), 0) << "Ctrl-L is no key for the field";

  LeaveEditorWithoutSaving(*run);
}

// Ctrl-L while an outside program works: the check's whole screen again.
TEST_F(TerminalHabitsTest, CtrlLRepaintsDuringACheck) {
  Configure();
  auto run = StartHeldCheck();
  ASSERT_TRUE(run);
  ExpectHeld(*run);
  const size_t clears = Count(run->output(), kClear);
  run->Send("\x0c");
  ExpectRepaint(*run, clears);
  EXPECT_TRUE(run->WaitFor(
      [](const TerminalModel& s) {
        return s.Contains("Command: Pkunzip /t Sound.Zip") && s.Contains("Working ...") && s.cell(7, 1).character == 0xDC &&
               s.cell(10, 80).character == 0xDF;
      },
      kDeadlineMs))
      << run->screen().Dump();
  LetGo();
  EXPECT_EQ(run->WaitForExit(kDeadlineMs), 0);
}

// A stop from outside hands the terminal back in its own modes; going on
// takes raw mode again and draws the screen again, and the arrow keys work.
TEST_F(TerminalHabitsTest, StopAndGoOnInTheEditor) {
  Configure();
  auto run = Start({kProgram, "/CONFIG", "/CC:\\BBS\\TEST.CFG"}, 80, 25, "xterm-256color", "C.UTF-8", As::kJob);
  ASSERT_TRUE(run);
  ExpectOnScreen(*run, "Main Menu");
  ExpectAttribute(*run, 12, 26, 0x30);
  ASSERT_FALSE(Cooked(*run));
  const std::optional<pid_t> job = run->JobPid();
  ASSERT_TRUE(job);

  ::kill(*job, SIGTSTP);
  // Stopped, the modes handed back, and the screen's own settings too.
  EXPECT_TRUE(run->WaitFor(
      [&](const TerminalModel& s) {
        return ProcessState(*job) == 'T' && Cooked(*run) && s.cursor_visible() && s.autowrap();
      },
      kDeadlineMs))
      << "state " << ProcessState(*job);

  const size_t clears = Count(run->output(), kClear);
  ::kill(*job, SIGCONT);
  ExpectRepaint(*run, clears);
  EXPECT_TRUE(run->WaitFor([&](const TerminalModel&) { return !Cooked(*run); }, kDeadlineMs));
  ExpectOnScreen(*run, "Main Menu");
  run->Send(kDown);
  ExpectAttribute(*run, 13, 26, 0x30);  // the bar moved: the arrow was a key, not ^[[B
  EXPECT_FALSE(run->screen().Contains("^[[B"));

  LeaveMainMenuWithoutSaving(*run);
  EXPECT_TRUE(Cooked(*run));
}

// A terminal set to erase with ^H: that byte is Backspace (one character),
// and DEL is then Ctrl-Backspace (the field up to the cursor).
TEST_F(TerminalHabitsTest, TheTerminalsEraseCharacterIsBackspace) {
  auto run = Start({"/bin/sh", "-c", "stty erase '^H' && exec \"$0\" \"$@\"", kProgram, "/CONFIG",
                    "/CC:\\BBS\\NONE.CFG"});
  ASSERT_TRUE(run);
  ExpectOnScreen(*run, "Unable To Access Configuration File!");
  EXPECT_TRUE(run->WaitFor(
      [](const TerminalModel& s) { return s.RowText(20).substr(13, 15) == "C:\\BBS\\NONE.CFG" && s.cell(20, 14).attribute == 0x30; },
      kDeadlineMs));
  run->Send(kEnd);
  run->Send("\x08");
  EXPECT_TRUE(run->WaitFor([](const TerminalModel& s) { return s.RowText(20).substr(13, 15) == "C:\\BBS\\NONE.CF "; },
                           kDeadlineMs))
      << run->screen().Dump();
  run->Send("\x7f");
  EXPECT_TRUE(run->WaitFor([](const TerminalModel& s) { return s.RowText(20).substr(13, 15) == std::string(15, ' '); },
                           kDeadlineMs))
      << run->screen().Dump();
  run->Send(kEsc);
  EXPECT_EQ(run->WaitForExit(kDeadlineMs), 0);
  EXPECT_FALSE(drives_.dir().Exists("C/BBS/NONE.CFG"));
}

// TERM=dumb, or no TERM at all: plain lines, not one escape sequence.
TEST_F(TerminalHabitsTest, DumbOrUnsetTermGetsPlainLines) {
  for (const std::string term : {"dumb", ""}) {
    auto help = Start({kProgram}, 80, 25, term);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->WaitForExit(kDeadlineMs), 100) << "the help in plain lines waits for no key";
    ExpectLastLine(*help, "Exiting with Errorlevel 100.");
    EXPECT_NE(help->output().find("KORVELIN [Parameters] [@Files.Lst and/or Files.Zip]"), std::string::npos);
    EXPECT_EQ(help->output().find('\x1b'), std::string::npos) << "TERM=" << term << "\n" << help->output();

    // The editor cannot work there: it says so and ends.
    Configure();
    auto editor = Start({kProgram, "/CONFIG", "/CC:\\BBS\\TEST.CFG"}, 80, 25, term);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->WaitForExit(kDeadlineMs), 100);
    ExpectLastLine(*editor, "Exiting with Errorlevel 100.");
    EXPECT_NE(editor->output().find("needs a terminal that can show a screen"), std::string::npos) << editor->output();
    EXPECT_EQ(editor->output().find('\x1b'), std::string::npos);
  }
}

// A locale that is not UTF-8 gets ASCII stand-ins for the line drawing; a
// VT100 gets no colours, and its attributes are marked as on a monochrome
// screen.
TEST_F(TerminalHabitsTest, AsciiLocaleAndVt100) {
  struct Case {
    const char* term;
    bool colours;
  };
  for (const Case& c : {Case{"xterm", true}, Case{"vt100", false}}) {
    auto run = Start({kProgram}, 80, 25, c.term, "C");
    ASSERT_TRUE(run);
    ExpectOnScreen(*run, "Press a key to continue ...");
    EXPECT_TRUE(run->WaitFor([](const TerminalModel& s) { return s.cell(10, 80).character == '"'; }, kDeadlineMs))
        << run->screen().Dump();
    const TerminalModel& screen = run->screen();
    EXPECT_EQ(screen.cell(7, 1).character, '_');  // the band's rules, as ASCII
    run->Send("x");
    EXPECT_EQ(run->WaitForExit(kDeadlineMs), 100);
    ExpectOnScreen(*run, "Exiting with Errorlevel 100.");
    EXPECT_TRUE(run->WaitFor([](const TerminalModel& s) { return s.autowrap(); }, kDeadlineMs)) << "handed back";
    for (const char byte : run->output()) ASSERT_LT(static_cast<unsigned char>(byte), 0x80u) << c.term;
    EXPECT_EQ(run->output().find(";45m") != std::string::npos, c.colours) << c.term;  // the magenta band
    EXPECT_EQ(run->output().find(" q") != std::string::npos, c.colours) << c.term;    // cursor shapes
    if (!c.colours) {
      EXPECT_NE(run->output().find("\x1b[0;1;7m"), std::string::npos);  // bright and reversed
    }
    EXPECT_TRUE(screen.unknown_sequences().empty());
  }
}

// An editor path that names a file that cannot run: the failure shows in a
// box, then the menu comes back on the same field.
TEST_F(TerminalHabitsTest, F2WithAnEditorThatCannotRunShowsABox) {
  drives_.dir().WriteFile("C/BIN/NOTEXEC", "not a program\n");
  ASSERT_EQ(chmod(drives_.dir().Host("C/BIN/NOTEXEC").c_str(), 0644), 0);
  Configure([](RunSettings& s) { s.EditorPath = "C:\\BIN\\NOTEXEC"; });
  auto run = StartEditor();
  ASSERT_TRUE(run);
  OpenFileLocationField(*run, 4);
  run->Send(kF2);
  // The box closes by itself after a few seconds, so it is looked for in what
  // the terminal received, and left to close: an Esc sent after it had gone
  // would leave the menu.
  EXPECT_TRUE(testing::WaitForScreenShown(*run, [](const TerminalModel& s) {
    return s.Contains("Unable to Run Editor!") && s.RowText(19).find("C:\\BIN\\NOTEXEC") != std::string::npos;
  })) << run->screen().Dump();
  EXPECT_TRUE(run->WaitFor([](const TerminalModel& s) { return !s.Contains("Unable to Run Editor!"); }, kDeadlineMs));
  ExpectOnScreen(*run, "File Location Menu");
  ExpectAttribute(*run, 11, 31, 0x30);  // the same field again
  LeaveEditorWithoutSaving(*run);
}

}  // namespace
}  // namespace korvelin
