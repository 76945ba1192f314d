#include "tests/support/pty_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

extern char** environ;

namespace korvelin::testing {
namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::unique_ptr<PtyHarness> PtyHarness::Start(const PtyOptions& options, std::string& error) {
  if (options.argv.empty()) {
    error = "no program";
    return nullptr;
  }
  // Everything the child needs is made before the fork.
  std::vector<std::string> environment;
  auto overridden = [&](std::string_view entry) {
    const std::string_view name = entry.substr(0, entry.find('='));
    if (name == "TERM" || name == "COLUMNS" || name == "LINES") return true;
    if (name == "LANG" || name == "LC_ALL" || name == "LC_CTYPE") return true;
    for (const std::string& extra : options.environment) {
      if (std::string_view(extra).substr(0, extra.find('=')) == name) return true;
    }
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e) {
    if (!overridden(*e)) environment.emplace_back(*e);
  }
  if (!options.term.empty()) environment.push_back("TERM=" + options.term);
  if (!options.locale.empty()) environment.push_back("LANG=" + options.locale);
  for (const std::string& extra : options.environment) environment.push_back(extra);
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);
  int master_fd = -1;
  const pid_t pid = ::forkpty(&master_fd, nullptr, nullptr, &size);
  if (pid < 0) {
    error = std::string("forkpty: ") + std::strerror(errno);
    return nullptr;
  }
  if (pid == 0) {
    if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) ::_exit(126);
    if (options.as_job) {
      const pid_t job = ::fork();
      if (job == 0) {
        // A process group of its own in the terminal's foreground, as a shell
        // puts a job there.
        ::setpgid(0, 0);
        sigset_t quiet;
        sigemptyset(&quiet);
        sigaddset(&quiet, SIGTTOU);
        sigset_t before;
        ::sigprocmask(SIG_BLOCK, &quiet, &before);
        ::tcsetpgrp(STDIN_FILENO, ::getpid());
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
      }
      if (job < 0) ::_exit(126);
      int status = 0;
      while (::waitpid(job, &status, 0) < 0 && errno == EINTR) {
      }
      ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  ::fcntl(master_fd, F_SETFD, FD_CLOEXEC);
  ::fcntl(master_fd, F_SETFL, ::fcntl(master_fd, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<PtyHarness>(new PtyHarness(pid, master_fd, options.rows, options.columns));
}

PtyHarness::PtyHarness(pid_t pid, int master_fd, int rows, int columns)
    : pid_(pid), master_fd_(master_fd), screen_(rows, columns) {}

PtyHarness::~PtyHarness() {
  if (!exit_code_) {
    if (const std::optional<pid_t> job = JobPid()) ::kill(*job, SIGKILL);  // stopped or not
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  if (master_fd_ >= 0) ::close(master_fd_);
}

void PtyHarness::HangUp() {
  if (master_fd_ < 0) return;
  ::close(master_fd_);
  master_fd_ = -1;
  output_ended_ = true;
}

bool PtyHarness::Send(std::string_view bytes) {
  if (master_fd_ < 0) return false;
  const int64_t deadline = NowMs() + 5000;
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      if (NowMs() > deadline) return false;
      Pump(10);  // the child may be waiting for us to read before it reads
    } else {
      return false;
    }
  }
  return true;
}

void PtyHarness::Resize(int columns, int rows) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  Pump(0);  // what was drawn at the old size lands there first
  screen_.Resize(rows, columns);
  // The kernel tells the terminal's foreground process group.
  ::ioctl(master_fd_, TIOCSWINSZ, &size);
}

std::optional<pid_t> PtyHarness::JobPid() const {
  std::ifstream children("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
  pid_t child = 0;
  if (children >> child) return child;
  return std::nullopt;
}

std::optional<termios> PtyHarness::Modes() const {
  termios modes{};
  // On the master side the modes are those of the program's side.
  if (::tcgetattr(master_fd_, &modes) != 0) return std::nullopt;
  return modes;
}

void PtyHarness::Pump(int wait_ms) {
  if (output_ended_) return;
  pollfd poll_fd{master_fd_, POLLIN, 0};
  if (::poll(&poll_fd, 1, wait_ms) <= 0) return;
  for (;;) {
    char buffer[4096];
    const ssize_t n = ::read(master_fd_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<size_t>(n));
      screen_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) return;
    output_ended_ = true;  // EIO: every holder of the terminal has closed it
    return;
  }
}

bool PtyHarness::Reap(bool block) {
  if (exit_code_) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r != pid_) return false;
  exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return true;
}

bool PtyHarness::WaitFor(const std::function<bool(const TerminalModel&)>& condition, int timeout_ms) {
  const int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    if (condition(screen_)) return true;
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    if (output_ended_) {
      // Nothing more can come; give the child a moment to be reaped and stop.
      Reap(false);
      return condition(screen_);
    }
    Pump(static_cast<int>(std::min<int64_t>(left, 100)));
  }
}

bool PtyHarness::WaitForText(std::string_view text, int timeout_ms) {
  return WaitFor([&](const TerminalModel& screen) { return screen.Contains(text); }, timeout_ms);
}

std::optional<int> PtyHarness::WaitForExit(int timeout_ms) {
  const int64_t deadline = NowMs() + timeout_ms;
  while (!Reap(false)) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) return std::nullopt;
    if (output_ended_) {
      pollfd none{-1, 0, 0};
      ::poll(&none, 0, static_cast<int>(std::min<int64_t>(left, 10)));  // reaping is not signalled on a descriptor
    } else {
      Pump(static_cast<int>(std::min<int64_t>(left, 20)));
    }
  }
  Pump(0);  // what the child wrote last
  return exit_code_;
}

}  // namespace korvelin::testing
