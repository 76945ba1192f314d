#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/key_codes.h"

namespace korvelin {
namespace {

// Standard input that is a pipe: bytes are keys as they come, its end is the end.
TEST(TerminalTest, PipedInputGivesItsBytesThenEnds) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const int null_fd = ::open("/dev/null", O_WRONLY);
  ManualClock clock;
  {
    Terminal terminal(fds[0], null_fd, clock);
    EXPECT_FALSE(terminal.input_is_terminal());
    EXPECT_FALSE(terminal.output_is_terminal());
    ASSERT_EQ(::write(fds[1], "a\x1b[A", 4), 4);
    ::close(fds[1]);
    std::vector<int> keys;
    while (!terminal.AtEnd()) {
      if (auto key = terminal.ReadKey()) keys.push_back(*key);
      terminal.WaitForInput(100);
    }
    EXPECT_EQ(keys, (std::vector<int>{'a', 27, '[', 'A'}));
    // At the end a wait lets the time pass and returns.
    const int64_t before = clock.SteadyMilliseconds();
    terminal.WaitForInput(5000);
    EXPECT_EQ(clock.SteadyMilliseconds() - before, 5000);
  }
  ::close(fds[0]);
  ::close(null_fd);
}

// Reads the pty's master side until `wanted` has arrived or `deadline_ms` of
// real time passed without it.
bool ReadUntil(int master, const std::string& wanted, int deadline_ms) {
  std::string seen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  while (seen.find(wanted) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    seen.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

class TerminalOnPtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(::tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    ::close(master_);
    ::close(slave_);
  }
  // The next key, waiting for the bytes to come through the pty.
  std::optional<int> NextKey(Terminal& terminal) {
    for (int i = 0; i < 50; ++i) {
      if (auto key = terminal.ReadKey()) return key;
      terminal.WaitForInput(100);
    }
    return std::nullopt;
  }

  int master_ = -1, slave_ = -1;
  termios before_{};
  ManualClock clock_;
};

TEST_F(TerminalOnPtyTest, RawModeDecodingAndRestore) {
  {
    Terminal terminal(slave_, slave_, clock_);
    ASSERT_TRUE(terminal.input_is_terminal());
    termios raw{};
    ::tcgetattr(slave_, &raw);
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_iflag & ICRNL);  // Enter stays CR, Ctrl-Enter LF

    ASSERT_EQ(::write(master_, "\x1b[1;5H\r\n\x03", 9), 9);
    EXPECT_EQ(NextKey(terminal), keys::kCtrlHome);
    EXPECT_EQ(NextKey(terminal), keys::kEnter);
    EXPECT_EQ(NextKey(terminal), keys::kCtrlEnter);
    EXPECT_EQ(NextKey(terminal), 3);

    // A lone ESC is Esc only after the pause, on the injected clock.
    ASSERT_EQ(::write(master_, "\x1b", 1), 1);
    pollfd arrived{slave_, POLLIN, 0};
    ASSERT_EQ(::poll(&arrived, 1, 5000), 1);  // the byte is there, not yet a key
    EXPECT_EQ(terminal.ReadKey(), std::nullopt);
    clock_.Advance(Terminal::kLoneEscapeMs);
    EXPECT_EQ(terminal.ReadKey(), keys::kEsc);

    // Handed to an outside program: its own modes, and no keys read.
    terminal.Release();
    termios released{};
    ::tcgetattr(slave_, &released);
    EXPECT_TRUE(released.c_lflag & ICANON);
    ASSERT_EQ(::write(master_, "x", 1), 1);
    EXPECT_EQ(terminal.ReadKey(), std::nullopt);
    terminal.Reacquire();
    ::tcgetattr(slave_, &raw);
    EXPECT_FALSE(raw.c_lflag & ICANON);
  }
  termios after{};
  ::tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  // The screen was handed back too: the leave sequence went out. The pty may
  // hand it over in pieces, so read until it is there or the deadline passes.
  EXPECT_TRUE(ReadUntil(master_, "\x1b[?25h", 5000));
}

// Output into a pipe (a pager, a log): the terminal keeps its modes until a
// key is wanted, so a pager reading the same terminal is not disturbed.
TEST_F(TerminalOnPtyTest, RawModeWaitsForAKeyWhenTheOutputIsNoTerminal) {
  const int null_fd = ::open("/dev/null", O_WRONLY);
  {
    Terminal terminal(slave_, null_fd, clock_);
    termios modes{};
    ::tcgetattr(slave_, &modes);
    EXPECT_TRUE(modes.c_lflag & ICANON) << "not yet";
    (void)terminal.ReadKey();
    ::tcgetattr(slave_, &modes);
    EXPECT_FALSE(modes.c_lflag & ICANON) << "a key is wanted";
  }
  termios after{};
  ::tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  ::close(null_fd);
}

TEST_F(TerminalOnPtyTest, SizeAndResizeEvents) {
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
  Terminal terminal(slave_, slave_, clock_);
  EXPECT_EQ(terminal.Size(), (TerminalSize{30, 100}));
  (void)terminal.TakeEvents();
  ::raise(SIGWINCH);  // as the kernel sends it to the terminal's foreground
  EXPECT_EQ(terminal.TakeEvents() & kTerminalResized, unsigned{kTerminalResized});
  EXPECT_EQ(terminal.TakeEvents(), 0u) << "taken once";
  // The wait for keys ends at once on the event, long before its time.
  ::raise(SIGWINCH);
  const auto start = std::chrono::steady_clock::now();
  terminal.WaitForInput(20000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_NE(terminal.TakeEvents(), 0u);
}

}  // namespace
}  // namespace korvelin
