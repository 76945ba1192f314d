#include "platform/process_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

extern char** environ;

namespace korvelin {
namespace {

// Owns the two posix_spawn helper objects so every way out frees them.
class SpawnSetup {
 public:
  SpawnSetup() {
    actions_ok_ = posix_spawn_file_actions_init(&actions_) == 0;
    attributes_ok_ = posix_spawnattr_init(&attributes_) == 0;
  }
  ~SpawnSetup() {
    if (actions_ok_) posix_spawn_file_actions_destroy(&actions_);
    if (attributes_ok_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  bool ok() const { return actions_ok_ && attributes_ok_; }
  posix_spawn_file_actions_t* actions() { return &actions_; }
  posix_spawnattr_t* attributes() { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actions_ok_ = false;
  bool attributes_ok_ = false;
};

// A descriptor already in its place still needs its close-on-exec flag cleared,
// which posix_spawn's dup2 action does not do for equal numbers everywhere.
int Redirect(posix_spawn_file_actions_t* actions, int fd, int target) {
  if (fd < 0) return 0;
  if (fd == target) {
    const int flags = fcntl(fd, F_GETFD);
    if (flags < 0) return errno;
    return fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC) == 0 ? 0 : errno;
  }
  return posix_spawn_file_actions_adddup2(actions, fd, target);
}

std::vector<char*> PointerList(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (std::string& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

SpawnOutcome FromWaitStatus(int status) {
  SpawnOutcome outcome;
  if (WIFEXITED(status)) {
    outcome.kind = SpawnOutcome::Kind::kExited;
    outcome.exit_status = WEXITSTATUS(status);
  } else {
    outcome.kind = SpawnOutcome::Kind::kSignalled;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  return outcome;
}

}  // namespace

std::vector<std::string> EnvironmentWith(const std::optional<std::vector<std::string>>& base, std::string_view name,
                                         std::string_view value) {
  std::vector<std::string> out;
  const std::string prefix = std::string(name) + "=";
  auto keep = [&out, &prefix](std::string_view entry) {
    if (entry.substr(0, prefix.size()) != prefix) out.emplace_back(entry);
  };
  if (base) {
    for (const std::string& entry : *base) keep(entry);
  } else {
    for (char** entry = environ; *entry != nullptr; ++entry) keep(*entry);
  }
  if (!value.empty()) out.push_back(prefix + std::string(value));
  return out;
}

std::optional<StartedProcess> StartProcess(const SpawnRequest& request, int& start_errno) {
  start_errno = 0;
  SpawnSetup setup;
  if (!setup.ok()) {
    start_errno = ENOMEM;
    return std::nullopt;
  }
  int error = Redirect(setup.actions(), request.stdin_fd, STDIN_FILENO);
  if (error == 0) error = Redirect(setup.actions(), request.stdout_fd, STDOUT_FILENO);
  if (error == 0) error = Redirect(setup.actions(), request.stderr_fd, STDERR_FILENO);
  if (error == 0 && !request.working_directory.empty())
    error = posix_spawn_file_actions_addchdir_np(setup.actions(), request.working_directory.c_str());

  // Signals we ignore or block (a console ignoring SIGPIPE, say) must not be
  // ignored or blocked in a program that never asked for it.
  sigset_t all_signals;
  sigset_t no_signals;
  sigfillset(&all_signals);
  sigemptyset(&no_signals);
  if (error == 0) error = posix_spawnattr_setsigdefault(setup.attributes(), &all_signals);
  if (error == 0) error = posix_spawnattr_setsigmask(setup.attributes(), &no_signals);
  short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
  if (request.own_process_group) {
    flags |= POSIX_SPAWN_SETPGROUP;
    if (error == 0) error = posix_spawnattr_setpgroup(setup.attributes(), 0);
  }
  if (error == 0) error = posix_spawnattr_setflags(setup.attributes(), flags);
  if (error != 0) {
    start_errno = error;
    return std::nullopt;
  }

  std::vector<std::string> argv_texts;
  argv_texts.reserve(request.arguments.size() + 1);
  argv_texts.push_back(request.program);
  argv_texts.insert(argv_texts.end(), request.arguments.begin(), request.arguments.end());
  std::vector<char*> argv = PointerList(argv_texts);

  std::vector<std::string> env_texts;
  std::vector<char*> envp;
  char** env = environ;
  if (request.environment) {
    env_texts = *request.environment;
    envp = PointerList(env_texts);
    env = envp.data();
  }

  // glibc reports a failed exec as posix_spawn's own result, so a program that
  // cannot run never looks like one that ran and failed.
  pid_t pid = -1;
  error = posix_spawn(&pid, request.program.c_str(), setup.actions(), setup.attributes(), argv.data(), env);
  if (error != 0) {
    start_errno = error;
    return std::nullopt;
  }
  return StartedProcess{pid, request.own_process_group};
}

std::optional<SpawnOutcome> WaitForProcess(const StartedProcess& process, WaitMode mode) {
  const int options = mode == WaitMode::kPoll ? WNOHANG : 0;
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(process.pid, &status, options);
    if (got == process.pid) return FromWaitStatus(status);
    if (got == 0) return std::nullopt;
    if (errno == EINTR) continue;
    // The child is gone without a status for us (someone else reaped it):
    // nothing trustworthy can be said about how it ended.
    SpawnOutcome outcome;
    outcome.kind = SpawnOutcome::Kind::kSignalled;
    return outcome;
  }
}

SpawnOutcome RunProcess(const SpawnRequest& request) {
  int start_errno = 0;
  auto started = StartProcess(request, start_errno);
  if (!started) {
    SpawnOutcome outcome;
    outcome.kind = SpawnOutcome::Kind::kNotStarted;
    outcome.start_errno = start_errno;
    return outcome;
  }
  return *WaitForProcess(*started, WaitMode::kBlock);
}

IgnoreTerminalInterrupts::IgnoreTerminalInterrupts() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_interrupt_);
  sigaction(SIGQUIT, &ignore, &old_quit_);
}

IgnoreTerminalInterrupts::~IgnoreTerminalInterrupts() {
  sigaction(SIGINT, &old_interrupt_, nullptr);
  sigaction(SIGQUIT, &old_quit_, nullptr);
}

}  // namespace korvelin
