/*
 * Runs a program on a pseudo-terminal through the child runner and keeps a screen model of what it
 * writes. Start builds the child's whole environment before the fork and takes the terminal's
 * master side from the Child. Pump is the only reader: each byte it reads goes both into output_
 * and into screen_. The waits alternate checking with pumping in short slices, and once output has
 * ended they only reap. A set exit_code_ means the child is reaped, and the destructor kills only
 * while it is unset.
 */
#include "tests/support/pty_harness.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>

#include "platform/host_io.h"

extern char** environ;

namespace korvelin::testing {
namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The program's host path: a name without '/' is looked up on the PATH it gets.
std::string OnPath(const std::string& program, const std::vector<std::string>& environment) {
  // A name with a '/' anywhere, relative or absolute, is used as given.
  if (program.find('/') != std::string::npos) return program;
  std::string path = "/usr/local/bin:/usr/bin:/bin";
  for (const std::string& entry : environment) {
    // Every PATH entry is looked at, so the last one given wins.
    if (entry.rfind("PATH=", 0) == 0) path = entry.substr(5);
  }
  // The `<=` also tries an empty last entry (a trailing ':'), and an empty entry means ".". For
  // example, "/a::/b" tries /a/prog, ./prog and /b/prog.
  for (size_t start = 0; start <= path.size();) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string candidate = (end > start ? path.substr(start, end - start) : ".") + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  // Nothing found: returned unchanged, since the child runner does no PATH search of its own.
  return program;
}

}  // namespace

std::unique_ptr<PtyHarness> PtyHarness::Start(const PtyOptions& options, std::string& error) {
  if (options.argv.empty()) {
    error = "no program";
    return nullptr;
  }
  // Everything the child needs is made before the fork.
  std::vector<std::string> environment;
  // Drops a variable of ours that the harness sets itself or the caller names, so ours never
  // doubles or shadows them. COLUMNS and LINES are not set again unless the caller gives them.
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

  ChildRequest request;
  request.argv = options.argv;
  // Looked up on the PATH the child will get, which includes the caller's.
  request.argv[0] = OnPath(options.argv[0], environment);
  request.environment_base = EnvironmentBase::kNone;
  request.environment = std::move(environment);
  request.working_directory = options.working_directory;
  request.terminal = ChildTerminal{options.rows, options.columns, options.as_job};
  std::unique_ptr<Child> child = Child::Start(request, error);
  if (!child) return nullptr;
  // From here the harness owns the master side and closes it in HangUp or the destructor.
  const int master_fd = child->TakeTerminal();
  return std::unique_ptr<PtyHarness>(new PtyHarness(std::move(child), master_fd, options.rows, options.columns));
}

PtyHarness::PtyHarness(std::unique_ptr<Child> child, int master_fd, int rows, int columns)
    : child_(std::move(child)), pid_(child_->pid()), master_fd_(master_fd), screen_(rows, columns) {}

PtyHarness::~PtyHarness() {
  // Unset means not yet reaped. Stop(0) kills the first process's group and reaps it.
  if (!exit_code_) {
    if (const std::optional<pid_t> job = JobPid()) ::kill(*job, SIGKILL);  // stopped or not; a group of its own
    child_->Stop(0);
  }
  if (master_fd_ >= 0) ::close(master_fd_);
}

void PtyHarness::HangUp() {
  if (master_fd_ < 0) return;
  ::close(master_fd_);
  master_fd_ = -1;
  // Marks output as ended so Pump never polls the closed descriptor.
  output_ended_ = true;
}

bool PtyHarness::Send(std::string_view bytes) {
  if (master_fd_ < 0) return false;
  // One deadline for the whole send, not one for each write.
  const int64_t deadline = NowMs() + 5000;
  while (!bytes.empty()) {
    const HostResult<size_t> n = WriteSome(master_fd_, bytes.data(), bytes.size());
    if (n && *n > 0) {
      // Writes may be partial, so only what was written is dropped.
      bytes.remove_prefix(*n);
    } else if (!n && n.error().WouldBlock()) {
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
  // The model starts blank at the new size, so output still pending is drawn at the old size
  // first.
  Pump(0);  // what was drawn at the old size lands there first
  screen_.Resize(rows, columns);
  // The kernel tells the terminal's foreground process group.
  ::ioctl(master_fd_, TIOCSWINSZ, &size);
}

std::optional<pid_t> PtyHarness::JobPid() const {
  // The first child the kernel lists for the first process; none while it has none.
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
  // A timeout or a poll error reads nothing; wait_ms of 0 only looks.
  if (::poll(&poll_fd, 1, wait_ms) <= 0) return;
  // Reads until the read would block, so one call drains everything ready.
  for (;;) {
    char buffer[4096];
    const HostResult<size_t> n = ReadSome(master_fd_, buffer, sizeof buffer);
    if (n && *n > 0) {
      output_.append(buffer, *n);
      screen_.Feed(std::string_view(buffer, *n));
      continue;
    }
    if (!n && n.error().WouldBlock()) return;
    output_ended_ = true;  // EIO: every holder of the terminal has closed it
    return;
  }
}

bool PtyHarness::Reap(int wait_ms) {
  // The exit code is kept, so later calls return at once.
  if (exit_code_) return true;
  if (!child_->WaitForEnd(wait_ms)) return false;
  exit_code_ = child_->Result().exit_code;
  return true;
}

bool PtyHarness::WaitFor(const std::function<bool(const TerminalModel&)>& condition, int timeout_ms) {
  const int64_t deadline = NowMs() + timeout_ms;
  for (;;) {
    // Checked before any read, so a state already on the screen returns at once.
    if (condition(screen_)) return true;
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    if (output_ended_) {
      // Nothing more can come; give the child a moment to be reaped and stop.
      Reap(0);
      // With no output left to come, the condition gets one last look instead of waiting out the
      // deadline.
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
  // Pumping between reaps keeps the child from blocking on a full terminal.
  while (!Reap(0)) {
    const int64_t left = deadline - NowMs();
    if (left <= 0) return std::nullopt;
    if (output_ended_) {
      (void)Reap(static_cast<int>(left));
    } else {
      Pump(static_cast<int>(std::min<int64_t>(left, 20)));
    }
  }
  Pump(0);  // what the child wrote last
  return exit_code_;
}

}  // namespace korvelin::testing
