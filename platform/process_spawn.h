#pragma once

#include <signal.h>

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvelin {

// What a command interpreter ends with when a command could not be carried
// out (not started, killed, a broken line): the shells' own convention, which
// ours keeps too.
inline constexpr int kCommandNotCarriedOut = 127;

// One program to start: no PATH search and no shell; the caller has already
// decided which host file runs and with which arguments.
struct SpawnRequest {
  std::string program;                 // host path of the executable
  std::vector<std::string> arguments;  // argv[1] onwards; argv[0] is the program path
  // Descriptors the child gets as its standard input, output and error; -1 keeps ours.
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  // Host directory the child starts in; empty keeps ours.
  std::string working_directory;
  // The child's whole environment as NAME=VALUE texts; nullopt passes ours on.
  std::optional<std::vector<std::string>> environment;
  // The child leads a process group of its own, so that it and everything it
  // starts can be stopped together. Only for children that never need the
  // terminal: a group of its own is not the terminal's foreground.
  bool own_process_group = false;
};

// A child's whole environment: `base` (nullopt: ours) with the variable set to
// the value, or left out when the value is empty.
std::vector<std::string> EnvironmentWith(const std::optional<std::vector<std::string>>& base, std::string_view name,
                                         std::string_view value);

// How a started program ended, or why it never ran.
struct SpawnOutcome {
  enum class Kind { kExited, kSignalled, kNotStarted };
  Kind kind = Kind::kNotStarted;
  int exit_status = 0;  // kExited: 0 to 255
  int signal = 0;       // kSignalled: the signal number
  int start_errno = 0;  // kNotStarted: why (ENOENT, EACCES, ENOEXEC, ...)
  // Why the child was stopped before it ended by itself (then kSignalled).
  enum class Cut { kNone, kTimeLimit, kStopRequest };
  Cut cut = Cut::kNone;

  bool Exited() const { return kind == Kind::kExited; }
};

// A started child that has not been waited for yet.
struct StartedProcess {
  pid_t pid = -1;
  bool leads_group = false;  // it leads a process group of its own
};

// Starts the program. The child gets default signal handling and an empty
// signal mask whatever ours are, and none of our descriptors that are marked
// close-on-exec. A program that cannot be executed (missing, not executable,
// not a program) is reported here with its errno, never as an exit status.
// On failure returns nullopt and sets start_errno.
std::optional<StartedProcess> StartProcess(const SpawnRequest& request, int& start_errno);

// Waits for the child to end and reaps it. With WaitMode::kPoll returns nullopt
// at once while the child is still running.
enum class WaitMode { kBlock, kPoll };
std::optional<SpawnOutcome> WaitForProcess(const StartedProcess& process, WaitMode mode = WaitMode::kBlock);

// StartProcess and a blocking wait in one.
SpawnOutcome RunProcess(const SpawnRequest& request);

// While an interactive program has the terminal, the keyboard's interrupt and
// quit keys are its business: they must end that program, not us. Ignores
// SIGINT and SIGQUIT for its lifetime (the child still gets the defaults).
class IgnoreTerminalInterrupts {
 public:
  IgnoreTerminalInterrupts();
  ~IgnoreTerminalInterrupts();
  IgnoreTerminalInterrupts(const IgnoreTerminalInterrupts&) = delete;
  IgnoreTerminalInterrupts& operator=(const IgnoreTerminalInterrupts&) = delete;

 private:
  struct sigaction old_interrupt_ {};
  struct sigaction old_quit_ {};
};

}  // namespace korvelin
