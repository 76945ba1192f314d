#include "tests/support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string_view>

#include "platform/host_io.h"
#include "platform/process_spawn.h"

extern char** environ;

namespace korvelin::testing {
namespace {

int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

std::string_view NameOf(std::string_view entry) { return entry.substr(0, entry.find('=')); }

std::vector<std::string> ChildEnvironment(const ChildRequest& request) {
  std::vector<std::string> out;
  if (request.environment_base == EnvironmentBase::kOurs) {
    for (char** entry = environ; *entry != nullptr; ++entry) out.emplace_back(*entry);
  }
  // A later setting of the same name wins, as with putenv.
  for (const std::string& given : request.environment) {
    auto same = std::find_if(out.begin(), out.end(), [&](const std::string& e) { return NameOf(e) == NameOf(given); });
    if (same != out.end()) {
      *same = given;
    } else {
      out.push_back(given);
    }
  }
  return out;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// A descriptor that turns readable when the child has ended; -1 where the
// kernel has none (then the waits ask after ever longer pauses).
int OpenEndDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// In the child: the limits, before it runs anything.
void ApplyLimits(const ChildLimits& limits) {
  if (limits.cpu_seconds > 0) {
    const rlimit cpu{static_cast<rlim_t>(limits.cpu_seconds), static_cast<rlim_t>(limits.cpu_seconds)};
    setrlimit(RLIMIT_CPU, &cpu);
  }
  if (limits.file_size_bytes) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG instead of ending the program
    const rlimit size{*limits.file_size_bytes, *limits.file_size_bytes};
    setrlimit(RLIMIT_FSIZE, &size);
  }
  if (limits.address_space_bytes) {
    const rlimit space{*limits.address_space_bytes, *limits.address_space_bytes};
    setrlimit(RLIMIT_AS, &space);
  }
}

// The job of ChildTerminal::as_job, in the child on its terminal: a process
// group of its own in the terminal's foreground, as a shell puts a job there.
// The child waits for it and ends as it ends.
void StartAsJob(int report_fd) {
  const pid_t job = fork();
  if (job == 0) {
    setpgid(0, 0);
    sigset_t quiet;
    sigemptyset(&quiet);
    sigaddset(&quiet, SIGTTOU);
    sigset_t before;
    sigprocmask(SIG_BLOCK, &quiet, &before);
    tcsetpgrp(STDIN_FILENO, getpid());
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return;
  }
  if (job < 0) _exit(126);
  close(report_fd);  // only the job reports its exec
  const SpawnOutcome ended = *WaitForProcess(StartedProcess{job, true}, WaitMode::kBlock);
  _exit(ended.Exited() ? ended.exit_status : 128 + ended.signal);
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void BecomeProgram(const ChildRequest& request, char** argv, char** envp, int input_fd, int output_fd,
                                int error_fd, int report_fd) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  if (request.terminal) {
    // forkpty made the session and gave it the terminal on all three streams.
    if (request.terminal->as_job) StartAsJob(report_fd);
  } else {
    setsid();
    if (input_fd >= 0) {
      dup2(input_fd, 0);
    } else {
      close(0);
    }
    dup2(output_fd, 1);
    dup2(error_fd, 2);
  }
  ApplyLimits(request.limits);
  if (request.working_directory.empty() || chdir(request.working_directory.c_str()) == 0) {
    execve(argv[0], argv, envp);
  }
  const int why = errno;
  (void)!write(report_fd, &why, sizeof why);
  _exit(127);
}

}  // namespace

std::unique_ptr<Child> Child::Start(const ChildRequest& request, std::string& error) {
  if (request.argv.empty()) {
    error = "no program";
    return nullptr;
  }
  std::unique_ptr<Child> child(new Child());
  const TempDir& capture = child->capture_;

  // Everything the child needs is made before the fork.
  std::vector<std::string> arguments = request.argv;
  std::vector<std::string> environment = ChildEnvironment(request);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);

  int input_fd = -1;
  int output_fd = -1;
  int error_fd = -1;
  if (request.terminal) {
    // No files: the terminal is all three streams.
  } else {
    if (request.input) {
      capture.WriteFile("input", *request.input);
      input_fd = open(capture.Host("input").c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (request.output == ChildOutput::kBrokenPipe) {
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) == 0) {
        close(ends[0]);  // nobody will ever read
        output_fd = ends[1];
      }
      error_fd = output_fd;
    } else {
      output_fd = open(capture.Host("output").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      error_fd = request.output == ChildOutput::kSeparate
                     ? open(capture.Host("error").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)
                     : output_fd;
    }
  }
  int report[2] = {-1, -1};
  const bool files_ready = request.terminal || ((input_fd >= 0 || !request.input) && output_fd >= 0 && error_fd >= 0);
  const bool ready = files_ready && pipe2(report, O_CLOEXEC) == 0;
  pid_t pid = -1;
  if (ready && request.terminal) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(request.terminal->rows);
    size.ws_col = static_cast<unsigned short>(request.terminal->columns);
    pid = forkpty(&child->terminal_fd_, nullptr, nullptr, &size);
  } else if (ready) {
    pid = fork();
  }
  if (pid == 0) BecomeProgram(request, argv.data(), envp.data(), input_fd, output_fd, error_fd, report[1]);
  const int fork_errno = errno;
  for (int fd : {input_fd, output_fd, report[1]}) {
    if (fd >= 0) close(fd);
  }
  if (error_fd >= 0 && error_fd != output_fd) close(error_fd);
  if (pid < 0) {
    if (report[0] >= 0) close(report[0]);
    error = ready ? std::string("fork: ") + std::strerror(fork_errno) : "cannot set up the child's files";
    return nullptr;
  }
  if (child->terminal_fd_ >= 0) {
    fcntl(child->terminal_fd_, F_SETFD, FD_CLOEXEC);
    fcntl(child->terminal_fd_, F_SETFL, fcntl(child->terminal_fd_, F_GETFL) | O_NONBLOCK);
  }
  child->pid_ = pid;
  child->end_fd_ = OpenEndDescriptor(pid);
  // The report pipe closes at the exec; an errno comes through it when there was none.
  int why = 0;
  const HostResult<size_t> got = ReadFully(report[0], &why, sizeof why);
  close(report[0]);
  if (got && *got == sizeof why) child->ended_as_.start_errno = why;
  return child;
}

std::unique_ptr<Child> Child::Fork(const std::function<int()>& work, const ChildLimits& limits, std::string& error) {
  std::unique_ptr<Child> child(new Child());
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ApplyLimits(limits);
    _exit(work());
  }
  if (pid < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    return nullptr;
  }
  child->pid_ = pid;
  child->end_fd_ = OpenEndDescriptor(pid);
  return child;
}

Child::~Child() {
  if (!ended_) Stop(0);
  if (end_fd_ >= 0) close(end_fd_);
  if (terminal_fd_ >= 0) close(terminal_fd_);
}

int Child::TakeTerminal() {
  const int fd = terminal_fd_;
  terminal_fd_ = -1;
  return fd;
}

void Child::Reaped(const SpawnOutcome& outcome) {
  ended_ = true;
  if (outcome.Exited()) ended_as_.exit_code = outcome.exit_status;
  // A signal of 0: reaped by someone else, so nothing more to learn.
  if (outcome.kind == SpawnOutcome::Kind::kSignalled && outcome.signal != 0) {
    ended_as_.signal = outcome.signal;
    ended_as_.exit_code = 128 + ended_as_.signal;
  }
}

bool Child::WaitForEnd(int timeout_ms) {
  if (ended_) return true;
  const int64_t deadline = NowMs() + std::max(timeout_ms, 0);
  int pause_ms = 1;
  for (;;) {
    if (const auto outcome = WaitForProcess(StartedProcess{pid_, true}, WaitMode::kPoll)) {
      Reaped(*outcome);
      return true;
    }
    const int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    if (end_fd_ >= 0) {
      pollfd end{end_fd_, POLLIN, 0};
      (void)poll(&end, 1, static_cast<int>(left));
    } else {
      pollfd none{-1, 0, 0};
      (void)poll(&none, 0, static_cast<int>(std::min<int64_t>(left, pause_ms)));
      pause_ms = std::min(pause_ms * 2, 20);
    }
  }
}

void Child::Stop(int grace_ms) {
  if (ended_ || pid_ < 0) return;
  if (grace_ms > 0) {
    kill(pid_, SIGTERM);
    if (WaitForEnd(grace_ms)) return;
  }
  // The group is killed before its leader is reaped, while its number cannot
  // have gone to another process.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  Reaped(*WaitForProcess(StartedProcess{pid_, true}, WaitMode::kBlock));
}

ChildResult Child::Result() const {
  ChildResult result = ended_as_;
  if (!ended_) result.exit_code = -1;
  if (capture_.Exists("output")) result.output = capture_.ReadFile("output");
  if (capture_.Exists("error")) result.error_output = capture_.ReadFile("error");
  return result;
}

ChildResult RunChild(const ChildRequest& request) {
  std::string error;
  std::unique_ptr<Child> child = Child::Start(request, error);
  if (!child) {
    ChildResult result;
    result.output = error;
    return result;
  }
  if (child->WaitForEnd(request.timeout_ms)) return child->Result();
  child->Stop(0);
  ChildResult result = child->Result();
  result.timed_out = true;
  result.exit_code = -1;
  return result;
}

ProgramResult RunProgramToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                              const std::string& working_directory, const std::string& input, int timeout_ms) {
  ChildRequest request;
  request.argv = argv;
  request.environment = environment;
  request.working_directory = working_directory;
  request.input = input;
  request.timeout_ms = timeout_ms;
  return RunChild(request);
}

ProgramResult RunAsBoard(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         const std::string& working_directory, int timeout_ms) {
  ChildRequest request;
  request.argv = argv;
  request.environment_base = EnvironmentBase::kNone;
  request.environment = environment;
  request.working_directory = working_directory;
  request.timeout_ms = timeout_ms;
  return RunChild(request);
}

char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The name in parentheses may itself hold ") ": the state follows the last one.
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

std::string LastLine(const std::string& output) {
  std::string text = output;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const size_t cut = text.find_last_of('\n');
  return cut == std::string::npos ? text : text.substr(cut + 1);
}

}  // namespace korvelin::testing
