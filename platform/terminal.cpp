#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host_io.h"
#include "platform/process_exit.h"

namespace korvelin {
namespace {

// What the exit paths and the signal handlers need to hand the terminal back.
// A signal handler has no other way to reach it, hence this one piece of
// process state; everything in it is safe to use from a handler.
struct RestoreState {
  std::atomic<bool> raw_mode{false};
  std::atomic<bool> screen_in_use{false};
  std::atomic<bool> open{false};
  int input_fd = -1;
  int output_fd = -1;
  termios saved{};
  char leave[64] = "\x1b[0m\x1b[?7h\x1b[?25h";
  size_t leave_size = std::strlen("\x1b[0m\x1b[?7h\x1b[?25h");
};
RestoreState g_restore;

// Safe to call more than once and from a signal handler.
void RestoreTerminal() {
  if (g_restore.raw_mode.exchange(false)) ::tcsetattr(g_restore.input_fd, TCSANOW, &g_restore.saved);
  if (g_restore.screen_in_use.exchange(false)) (void)WriteFully(g_restore.output_fd, g_restore.leave, g_restore.leave_size);
}

// A crash (a failed check, a bad access) hands the terminal back too, so the
// sysop's shell is never left raw with the cursor hidden.
constexpr int kRestoredSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGABRT, SIGSEGV, SIGBUS, SIGFPE};

void OnSignal(int signal_number) {
  const int saved_errno = errno;
  if (g_restore.screen_in_use.load()) {
    // Below the drawn screen, so the shell's prompt does not land inside it.
    static constexpr char kBelowScreen[] = "\x1b[25;1H\r\n";
    (void)WriteFully(g_restore.output_fd, kBelowScreen, sizeof kBelowScreen - 1);
  }
  RunExitRestorers();
  errno = saved_errno;
  // SA_RESETHAND has put the default action back: end by the same signal.
  ::raise(signal_number);
}

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int signal_number : kRestoredSignals) {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(signal_number, &action, nullptr);
  }
}

// Job control and window sizes. The handlers note what happened (a stop
// first hands the terminal back); the program acts on it at its next wait for
// keys, which the wake pipe ends at once.
struct TerminalEvents {
  std::atomic<unsigned> pending{0};
  std::atomic<bool> restored_for_stop{false};  // the modes were handed back before the stop
  int wake_read = -1;
  int wake_write = -1;
};
TerminalEvents g_events;

void NoteEvent(unsigned event) {
  g_events.pending.fetch_or(event);
  if (g_events.wake_write >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_events.wake_write, &byte, 1);  // a full pipe wakes anyway
  }
}

void OnResize(int) {
  const int saved_errno = errno;
  NoteEvent(kTerminalResized);
  errno = saved_errno;
}

void OnContinue(int) {
  const int saved_errno = errno;
  NoteEvent(kTerminalResumed);
  errno = saved_errno;
}

// Hands the terminal back, stops as the signal's default action would, and
// notes the going on once the shell continues the process.
void OnSuspend(int signal_number) {
  const int saved_errno = errno;
  const bool ours = g_restore.raw_mode.load() || g_restore.screen_in_use.load();
  if (g_restore.screen_in_use.load()) {
    // Below the drawn screen, so the shell's prompt does not land inside it.
    static constexpr char kBelowScreen[] = "\x1b[25;1H\r\n";
    (void)WriteFully(g_restore.output_fd, kBelowScreen, sizeof kBelowScreen - 1);
  }
  RestoreTerminal();
  if (ours) g_events.restored_for_stop = true;
  struct sigaction stop_action {};
  stop_action.sa_handler = SIG_DFL;
  sigemptyset(&stop_action.sa_mask);
  struct sigaction this_handler {};
  ::sigaction(signal_number, &stop_action, &this_handler);
  sigset_t stop_signal;
  sigemptyset(&stop_signal);
  sigaddset(&stop_signal, signal_number);
  sigset_t before;
  ::raise(signal_number);  // held while this handler runs ...
  ::pthread_sigmask(SIG_UNBLOCK, &stop_signal, &before);  // ... and the process stops here
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::sigaction(signal_number, &this_handler, nullptr);
  NoteEvent(kTerminalResumed);
  errno = saved_errno;
}

void InstallTerminalEventHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
    g_events.wake_read = fds[0];
    g_events.wake_write = fds[1];
  }
  auto install = [](int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction old {};
    ::sigaction(signal_number, nullptr, &old);
    // A shell without job control starts us with stops ignored: so be it.
    if (old.sa_handler == SIG_IGN) return;
    ::sigaction(signal_number, &action, nullptr);
  };
  install(SIGWINCH, OnResize);
  install(SIGCONT, OnContinue);
  install(SIGTSTP, OnSuspend);
}

void DrainWakePipe() {
  if (g_events.wake_read < 0) return;
  char buffer[64];
  while (::read(g_events.wake_read, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace

std::unique_ptr<Terminal> Terminal::Open(Clock& clock) {
  return std::make_unique<Terminal>(STDIN_FILENO, STDOUT_FILENO, clock);
}

int Terminal::OpenControllingDescriptor() {
  const int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::isatty(fd) != 1) {
    ::close(fd);
    return -1;
  }
  return fd;
}

Terminal::Terminal(int input_fd, int output_fd, Clock& clock, Descriptors descriptors)
    : input_fd_(input_fd), output_fd_(output_fd), clock_(clock), descriptors_(descriptors) {
  assert(!g_restore.open.load() && "one Terminal at a time");
  g_restore.open = true;
  input_is_terminal_ = ::isatty(input_fd_) == 1 && ::tcgetattr(input_fd_, &saved_modes_) == 0;
  output_is_terminal_ = ::isatty(output_fd_) == 1;
  draws_screen_ = output_is_terminal_;
  decoder_ = KeyDecoder(input_is_terminal_ ? KeyInput::kTerminal : KeyInput::kRawBytes);
  if (input_is_terminal_) decoder_.SetEraseByte(saved_modes_.c_cc[VERASE]);
  g_restore.input_fd = input_fd_;
  g_restore.output_fd = output_fd_;
  g_restore.saved = saved_modes_;
  AddExitRestorer(RestoreTerminal);
  static bool at_exit_registered = false;
  if (!at_exit_registered) {
    at_exit_registered = true;
    std::atexit(RestoreTerminal);
  }
  InstallSignalHandlers();
  InstallTerminalEventHandlers();
  // Keys typed over a drawn screen must not echo; with the output elsewhere
  // (a pipe into a pager, a log) the terminal's modes are left alone until a
  // key is wanted, so a pager sharing the terminal keeps its own.
  if (output_is_terminal_) {
    EnterRawMode();
  } else {
    raw_deferred_ = true;
  }
}

Terminal::~Terminal() {
  RestoreTerminal();
  g_restore.open = false;
  if (descriptors_ == Descriptors::kOwned) ::close(output_fd_);
}

void Terminal::SetLeaveSequence(std::string_view sequence) {
  const size_t size = std::min(sequence.size(), sizeof g_restore.leave);
  std::memcpy(g_restore.leave, sequence.data(), size);
  g_restore.leave_size = size;
}

void Terminal::EnterDeferredRawMode() {
  if (!raw_deferred_ || released_) return;
  raw_deferred_ = false;
  EnterRawMode();
}

void Terminal::EnterRawMode() {
  if (input_is_terminal_) {
    termios raw = saved_modes_;
    raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Output processing stays on: anything else that writes a line feed still
    // starts a new line.
    if (::tcsetattr(input_fd_, TCSANOW, &raw) == 0) g_restore.raw_mode = true;
  }
  g_restore.screen_in_use = draws_screen_;
}

void Terminal::SetDrawing(bool drawing) {
  draws_screen_ = drawing && output_is_terminal_;
  if (!released_) g_restore.screen_in_use = draws_screen_;
}

TerminalSize Terminal::Size() const {
  winsize size{};
  if (!output_is_terminal_ || ::ioctl(output_fd_, TIOCGWINSZ, &size) != 0) return {};
  return TerminalSize{size.ws_row, size.ws_col};
}

unsigned Terminal::TakeEvents() {
  DrainWakePipe();
  const unsigned events = g_events.pending.exchange(0);
  if ((events & kTerminalResumed) != 0 && !released_ && !raw_deferred_) TakeModesAgain();
  return events;
}

// After a stop the terminal is ours again. When the stop handed it back, the
// sysop may have changed its modes meanwhile (stty erase ^H): they are the
// ones to hand back at the end.
void Terminal::TakeModesAgain() {
  if (g_events.restored_for_stop.exchange(false) && input_is_terminal_) {
    termios now{};
    if (::tcgetattr(input_fd_, &now) == 0) {
      saved_modes_ = now;
      g_restore.saved = now;
      decoder_.SetEraseByte(now.c_cc[VERASE]);
    }
  }
  EnterRawMode();
}

void Terminal::Release() {
  if (released_) return;
  released_ = true;
  if (g_restore.raw_mode.exchange(false)) ::tcsetattr(input_fd_, TCSANOW, &saved_modes_);
  g_restore.screen_in_use = false;
}

void Terminal::Reacquire() {
  if (!released_) return;
  released_ = false;
  decoder_.Reset();  // what the outside program left unread is not ours
  if (!raw_deferred_) EnterRawMode();
}

void Terminal::ReadAvailable() {
  if (input_ended_ || decoder_.HasKey()) return;
  for (;;) {
    pollfd poll_fd{input_fd_, POLLIN, 0};
    const int ready = ::poll(&poll_fd, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (poll_fd.revents & POLLNVAL)) {
      input_ended_ = true;
      return;
    }
    if (ready == 0) return;
    char buffer[256];
    const ssize_t n = ::read(input_fd_, buffer, sizeof buffer);
    if (n > 0) {
      decoder_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
      last_byte_ms_ = clock_.SteadyMilliseconds();
      return;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    input_ended_ = true;  // end of file, or the terminal went away (EIO)
    return;
  }
}

int64_t Terminal::PendingLimitMs() const {
  return decoder_.pending() == KeyDecoder::Pending::kEscape ? kLoneEscapeMs : kCutSequenceMs;
}

std::optional<int> Terminal::ReadKey() {
  if (released_) return std::nullopt;
  EnterDeferredRawMode();
  ReadAvailable();
  if (auto key = decoder_.TakeKey()) return key;
  if (decoder_.pending() != KeyDecoder::Pending::kNone &&
      (input_ended_ || clock_.SteadyMilliseconds() - last_byte_ms_ >= PendingLimitMs())) {
    decoder_.Resolve();
    return decoder_.TakeKey();
  }
  return std::nullopt;
}

bool Terminal::AtEnd() const {
  return input_ended_ && !decoder_.HasKey() && decoder_.pending() == KeyDecoder::Pending::kNone;
}

void Terminal::WaitForInput(int64_t timeout_ms) {
  EnterDeferredRawMode();
  if (timeout_ms <= 0) return;
  if (decoder_.HasKey()) return;
  if (input_ended_ || released_) {
    if (input_ended_ && decoder_.pending() != KeyDecoder::Pending::kNone) return;
    clock_.SleepMilliseconds(timeout_ms);
    return;
  }
  int64_t wait_ms = timeout_ms;
  if (decoder_.pending() != KeyDecoder::Pending::kNone) {
    const int64_t left_ms = PendingLimitMs() - (clock_.SteadyMilliseconds() - last_byte_ms_);
    wait_ms = std::clamp<int64_t>(left_ms, 0, timeout_ms);
  }
  // A stop, a resize or keys end the wait.
  pollfd poll_fds[2] = {{input_fd_, POLLIN, 0}, {g_events.wake_read, POLLIN, 0}};
  ::poll(poll_fds, g_events.wake_read >= 0 ? 2 : 1, static_cast<int>(std::min<int64_t>(wait_ms, 60'000)));
}

void Terminal::Write(std::string_view bytes) {
  const char* data = bytes.data();
  size_t size = bytes.size();
  while (size > 0 && !output_broken_) {
    const ssize_t n = ::write(output_fd_, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd poll_fd{output_fd_, POLLOUT, 0};
      ::poll(&poll_fd, 1, 1000);
    } else {
      output_broken_ = true;
    }
  }
}

}  // namespace korvelin
