#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_spawn.h"
#include "tests/support/temp_dir.h"

// The one way the tests start a program and wait for it: in a session of its
// own, so it has no controlling terminal whoever runs the tests (or only the
// pseudo-terminal given to it) and its whole process group can be killed;
// standard output and error captured in files, so no pipe can fill up or be
// held open by something it started; a deadline on every wait; limits on
// what it may use. The pseudo-terminal harness starts its programs here too.
namespace korvelin::testing {

// What the child's environment starts from.
enum class EnvironmentBase {
  kOurs,  // ours, with the request's variables added or replaced
  kNone,  // exactly the request's variables
};

// Where the child's standard output and error go.
enum class ChildOutput {
  kMerged,      // one capture, in the order written
  kSeparate,    // a capture each
  kBrokenPipe,  // a pipe whose reader has gone: every write fails
};

struct ChildLimits {
  int cpu_seconds = 0;                             // 0: none
  std::optional<uint64_t> file_size_bytes;         // a write past it fails with EFBIG, as on a full disk
  std::optional<uint64_t> address_space_bytes;
};

// A pseudo-terminal of its own instead of files for all three standard streams.
struct ChildTerminal {
  int rows = 25;
  int columns = 80;
  // The program runs as a job of its own, as a shell with job control starts
  // it: a process group of its own in the terminal's foreground, so that a
  // stop signal really stops it (a session's first process ignores one). The
  // child is then the session's first process, which waits for the job and
  // ends with its exit code.
  bool as_job = false;
};

struct ChildRequest {
  std::vector<std::string> argv;  // argv[0] is a host path: no PATH search
  EnvironmentBase environment_base = EnvironmentBase::kOurs;
  std::vector<std::string> environment;  // "NAME=value"
  std::string working_directory;         // empty: ours
  std::optional<std::string> input;      // standard input, then its end; nullopt: closed
  ChildOutput output = ChildOutput::kMerged;
  int timeout_ms = 60000;
  ChildLimits limits;
  std::optional<ChildTerminal> terminal;  // input and output are then unused
};

struct ChildResult {
  int exit_code = -1;  // the exit status, 128 + signal, or -1 when it had to be killed at its deadline
  int signal = 0;      // the signal that ended it; 0 when it exited
  bool timed_out = false;
  int start_errno = 0;       // why it could not be started (exit_code is then 127)
  std::string output;        // standard output, and standard error with ChildOutput::kMerged
  std::string error_output;  // standard error with ChildOutput::kSeparate
};

// A started program, stopped (its whole group killed) and reaped at the
// latest when the object goes.
class Child {
 public:
  // Starts the program; nullptr with the reason when it cannot be started.
  static std::unique_ptr<Child> Start(const ChildRequest& request, std::string& error);
  // Runs `work` in a copy of this process, within the limits, and ends that
  // copy with what it returns: for code under test that needs a process of
  // its own (a second node, a disk that is full).
  static std::unique_ptr<Child> Fork(const std::function<int()>& work, const ChildLimits& limits, std::string& error);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The terminal's master side, for the caller to own from now on; -1 without one.
  int TakeTerminal();
  // Waits until the program ends, at most timeout_ms (0: only looks); true once it has ended.
  bool WaitForEnd(int timeout_ms);
  // Asks the program to end (SIGTERM); kills its group when it has not ended
  // within grace_ms. Always reaps it.
  void Stop(int grace_ms);
  // How it ended (once it has) and what it has written so far.
  ChildResult Result() const;

 private:
  Child() = default;
  void Reaped(const SpawnOutcome& outcome);

  pid_t pid_ = -1;
  int end_fd_ = -1;  // readable once the child has ended
  int terminal_fd_ = -1;
  bool ended_ = false;
  ChildResult ended_as_;
  TempDir capture_;
};

// Starts the program and waits for its end; killed (with its group) at the deadline.
ChildResult RunChild(const ChildRequest& request);

// The state letter /proc/<pid>/stat gives a process: R, S, T (stopped),
// Z (ended, not yet reaped), ...; '?' once there is no such process.
char ProcessState(pid_t pid);

// The last line of a program's output that is not empty, without its line end.
std::string LastLine(const std::string& output);

using ProgramResult = ChildResult;

// Runs a program to its end without a terminal: the given bytes on standard
// input (then its end), the environment given added to ours, in the working
// directory given; standard output and error together. Killed after timeout_ms.
ProgramResult RunProgramToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                              const std::string& working_directory, const std::string& input, int timeout_ms = 60000);

// Runs a program the way a bulletin-board system starts its upload check:
// exactly the environment given (nothing of ours), no terminal, standard
// output and error together, standard input closed. Killed after timeout_ms.
ProgramResult RunAsBoard(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         const std::string& working_directory, int timeout_ms = 60000);

}  // namespace korvelin::testing
