// The console layer in real terminals: the small console program runs on a
// pseudo-terminal (and inside tmux), so drawing, key decoding and handing the
// terminal back are checked end to end.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/program_run.h"
#include "tests/support/pty_harness.h"
#include "tests/support/temp_dir.h"
#include "platform/text_toolkit.h"

namespace korvelin {
namespace {

using testing::PtyHarness;
using testing::PtyOptions;
using testing::TerminalModel;

constexpr int kDeadlineMs = 30000;  // only an upper bound: a loaded machine may be slow to start a program

std::string DemoPath() { return std::string(KORVELIN_TESTBIN_DIR) + "/console_demo"; }

PtyOptions Command(std::vector<std::string> argv) {
  PtyOptions options;
  options.argv = std::move(argv);
  return options;
}

std::unique_ptr<PtyHarness> StartDemo() {
  std::string error;
  auto harness = PtyHarness::Start(Command({DemoPath()}), error);
  EXPECT_TRUE(harness) << error;
  if (harness) {
    EXPECT_TRUE(harness->WaitForText("ready", kDeadlineMs)) << harness->screen().Dump();
  }
  return harness;
}

// The row under the demo's last reported key.
bool ShowsKeys(const TerminalModel& screen, const std::vector<int>& keys) {
  std::string expected;
  for (int key : keys) expected += "key " + std::to_string(key) + "\n";
  std::string shown;
  for (int row = 8; row <= 22; ++row) {
    const std::string text(Trim(screen.RowText(row), TrimEnds::kTrailing));
    if (text.rfind("key ", 0) == 0) shown += text + "\n";
  }
  return shown.size() >= expected.size() && shown.compare(shown.size() - expected.size(), expected.size(), expected) == 0;
}

TEST(ConsolePtyTest, DrawsDecodesKeysAndHandsTheTerminalBack) {
  auto demo = StartDemo();
  ASSERT_TRUE(demo);
  const TerminalModel& screen = demo->screen();
  EXPECT_EQ(screen.cell(2, 10).character, 0xC9);  // the double-line box
  EXPECT_EQ(screen.cell(2, 10).attribute, 0x1F);
  EXPECT_EQ(screen.cell(6, 70).character, 0xBC);
  EXPECT_TRUE(demo->WaitFor([](const TerminalModel& s) { return s.RowText(24).substr(67, 1) == ":"; }, kDeadlineMs));
  EXPECT_FALSE(screen.autowrap());

  demo->Send("\x1bOP\x1b[1;2P\x1b[1;5H\x1b[Z\x7f\x08\n\r\x1b[[A\x1b[4~\x1b[6;5~");
  const std::vector<int> keys = {-59, -84, -119, -15, 8, 127, 10, 13, -59, -79, -118};
  EXPECT_TRUE(demo->WaitFor([&](const TerminalModel& s) { return ShowsKeys(s, keys); }, kDeadlineMs))
      << screen.Dump();

  // A lone Esc is the Esc key once the pause has shown it stands alone.
  demo->Send("\x1b");
  EXPECT_TRUE(demo->WaitFor([](const TerminalModel& s) { return ShowsKeys(s, {27}); }, kDeadlineMs)) << screen.Dump();

  demo->Send("q");
  EXPECT_EQ(demo->WaitForExit(kDeadlineMs), 7);
  EXPECT_TRUE(screen.Contains("Exiting with Errorlevel 7.")) << screen.Dump();
  EXPECT_TRUE(screen.autowrap());
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_EQ(screen.cursor_row(), 3);
  EXPECT_EQ(screen.stray_controls(), 0);
}

TEST(ConsolePtyTest, AnOutsideProgramGetsTheTerminalAndTheScreenComesBack) {
  auto demo = StartDemo();
  ASSERT_TRUE(demo);
  demo->Send("o");
  EXPECT_TRUE(demo->WaitForText("back", kDeadlineMs)) << demo->screen().Dump();
  EXPECT_NE(demo->output().find("outside program"), std::string::npos);
  EXPECT_FALSE(demo->screen().Contains("outside program"));  // drawn over again
  EXPECT_EQ(demo->screen().cell(2, 10).character, 0xC9);
  demo->Send("q");
  EXPECT_EQ(demo->WaitForExit(kDeadlineMs), 7);
}

// A crash's signal (abort, bad access) restores it too.
TEST(ConsolePtyTest, SignalsRestoreTheTerminalAndEndTheProgram) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGABRT, SIGSEGV}) {
    auto demo = StartDemo();
    ASSERT_TRUE(demo);
    ::kill(demo->pid(), signal_number);
    EXPECT_EQ(demo->WaitForExit(kDeadlineMs), 128 + signal_number);
    EXPECT_TRUE(demo->screen().autowrap()) << signal_number;
    EXPECT_TRUE(demo->screen().cursor_visible()) << signal_number;
  }
}

// The demo's process id when it runs as the only child of the harness's shell.
std::optional<pid_t> ChildOf(pid_t parent) {
  std::ifstream children("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
  pid_t child = 0;
  if (children >> child) return child;
  return std::nullopt;
}

TEST(ConsolePtyTest, TheTerminalModesAreRestoredAtEveryExit) {
  for (const bool by_signal : {false, true}) {
    std::string error;
    auto shell = PtyHarness::Start(Command({"/bin/sh", "-c", DemoPath() + "; stty -a; echo stty-done"}), error);
    ASSERT_TRUE(shell) << error;
    ASSERT_TRUE(shell->WaitForText("ready", kDeadlineMs));
    if (by_signal) {
      const auto demo = ChildOf(shell->pid());
      ASSERT_TRUE(demo);
      ::kill(*demo, SIGTERM);
    } else {
      shell->Send("q");
    }
    EXPECT_EQ(shell->WaitForExit(kDeadlineMs), 0);
    const std::string& output = shell->output();
    const size_t stty = output.rfind("speed");
    ASSERT_NE(stty, std::string::npos) << by_signal;
    const std::string modes = output.substr(stty);
    EXPECT_NE(modes.find("isig icanon iexten echo "), std::string::npos) << modes;
    EXPECT_NE(modes.find(" icrnl ixon"), std::string::npos) << modes;
  }
}

TEST(ConsolePtyTest, CtrlCIsOnlyAKey) {
  auto demo = StartDemo();
  ASSERT_TRUE(demo);
  demo->Send("\x03");
  EXPECT_TRUE(demo->WaitFor([](const TerminalModel& s) { return ShowsKeys(s, {3}); }, kDeadlineMs));
  demo->Send("q");
  EXPECT_EQ(demo->WaitForExit(kDeadlineMs), 7);
}

// Without a terminal: keys are the bytes of standard input, its end ends the
// waits, and standard output gets plain lines without escape codes.
TEST(ConsolePlainTest, PipedRunWritesPlainLines) {
  const testing::ProgramResult run = testing::RunProgramToEnd({DemoPath()}, {}, "", "a\x1b\n", kDeadlineMs);
  EXPECT_EQ(run.exit_code, 7);
  EXPECT_EQ(run.output, "ready\nkey 97\nkey 27\nkey 10\ninput ended\nExiting with Errorlevel 7.\n\n");
}

TEST(ConsolePlainTest, TerminalOutputWithInputAtItsEndDoesNotHang) {
  std::string error;
  auto demo = PtyHarness::Start(Command({"/bin/sh", "-c", DemoPath() + " < /dev/null"}), error);
  ASSERT_TRUE(demo) << error;
  EXPECT_EQ(demo->WaitForExit(kDeadlineMs), 7);
  EXPECT_NE(demo->output().find("input ended"), std::string::npos);
}

// Keys as tmux encodes them for the program inside it.
class TmuxSession {
 public:
  TmuxSession() : socket_("korvelin-test-" + std::to_string(::getpid())) {}
  ~TmuxSession() { Run("kill-server"); }
  static bool Installed() { return Tmux({"-V"}).exit_code == 0; }
  int Run(const std::string& arguments) { return Tmux(Words("-L " + socket_ + " -f /dev/null " + arguments)).exit_code; }
  std::string Capture() { return Tmux({"-L", socket_, "-f", "/dev/null", "capture-pane", "-p", "-t", "demo"}).output; }
  bool WaitForCapture(const std::string& wanted, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Capture().find(wanted) != std::string::npos) return true;
      ::poll(nullptr, 0, 20);  // tmux gives no signal when the pane changes
    }
    return false;
  }

 private:
  // tmux with the arguments, outside any tmux the tests may run in; its
  // standard output alone.
  static testing::ChildResult Tmux(std::vector<std::string> arguments) {
    testing::ChildRequest request;
    request.argv = {"/usr/bin/env", "tmux"};
    request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
    request.environment = {"TMUX="};
    request.input = "";
    request.output = testing::ChildOutput::kSeparate;
    request.timeout_ms = kDeadlineMs;
    return testing::RunChild(request);
  }
  static std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
  }

  std::string socket_;
};

TEST(ConsoleTmuxTest, KeysSentByTmuxAreDecoded) {
  if (!TmuxSession::Installed()) GTEST_SKIP() << "tmux is not installed";
  TmuxSession tmux;
  ASSERT_EQ(tmux.Run("new-session -d -x 80 -y 25 -s demo " + DemoPath()), 0);
  ASSERT_TRUE(tmux.WaitForCapture("ready", kDeadlineMs)) << tmux.Capture();
  struct KeyCase {
    const char* name;
    int code;
  };
  const KeyCase cases[] = {
      {"F1", -59},        {"F10", -68},    {"S-F1", -84},     {"S-F10", -93},    {"C-F1", -94},
      {"C-F10", -103},    {"M-F1", -104},  {"M-F10", -113},   {"BTab", -15},     {"C-Home", -119},
      {"C-End", -117},    {"Home", -71},   {"End", -79},      {"PPage", -73},    {"NPage", -81},
      {"IC", -82},        {"DC", -83},     {"Up", -72},       {"Down", -80},     {"Left", -75},
      {"Right", -77},     {"BSpace", 8},   {"C-h", 127},      {"C-j", 10},       {"Enter", 13},
      {"Escape", 27},     {"Tab", 9},
  };
  std::string expected;
  for (const auto& c : cases) {
    ASSERT_EQ(tmux.Run(std::string("send-keys -t demo ") + c.name), 0) << c.name;
    // One at a time, so that a lone Esc is seen as one.
    ASSERT_TRUE(tmux.WaitForCapture("key " + std::to_string(c.code) + "\n", kDeadlineMs))
        << c.name << "\n" << tmux.Capture();
    tmux.Run("send-keys -t demo C-l");  // a marker key between the cases
    ASSERT_TRUE(tmux.WaitForCapture("key " + std::to_string(c.code) + "\nkey 12\n", kDeadlineMs)) << c.name;
  }
}

}  // namespace
}  // namespace korvelin
