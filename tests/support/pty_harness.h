#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/terminal_model.h"

namespace korvelin::testing {

struct PtyOptions {
  std::vector<std::string> argv;         // argv[0] is looked up on PATH
  std::vector<std::string> environment;  // "NAME=value", added to (or replacing in) ours
  std::string working_directory;         // empty: ours
  int rows = 25;
  int columns = 80;
  std::string term = "xterm-256color";
  // LANG for the program; LC_ALL and LC_CTYPE are taken away, so this alone
  // decides whether the terminal is spoken to in UTF-8. Empty: none at all.
  std::string locale = "C.UTF-8";
  // The program runs as a job of its own, as a shell with job control starts
  // it, so that a stop signal really stops it (a session's first process
  // ignores one). pid() is then the session's first process, which waits for
  // the job and ends with its exit code; JobPid() is the program.
  bool as_job = false;
};

// Runs a program (started by the child runner) on a pseudo-terminal of
// 80 x 25, as an operator would see it: keys go in as a terminal sends them,
// the output is replayed into a TerminalModel. Every wait has a deadline and ends as soon as its condition
// holds; the child is always reaped (killed first if it still runs when the
// harness goes).
class PtyHarness {
 public:
  static std::unique_ptr<PtyHarness> Start(const PtyOptions& options, std::string& error);
  ~PtyHarness();
  PtyHarness(const PtyHarness&) = delete;
  PtyHarness& operator=(const PtyHarness&) = delete;

  // Sends bytes as typed keys ("\x1b[A" is Up). False when the terminal is gone.
  bool Send(std::string_view bytes);
  // Gives the terminal a new size, as a window resized by the operator does
  // (the program gets SIGWINCH); the screen model starts blank at that size.
  void Resize(int columns, int rows);

  // Reads output until the condition holds on the screen; false at the deadline.
  bool WaitFor(const std::function<bool(const TerminalModel&)>& condition, int timeout_ms);
  // Until the text (code page 437 bytes) shows in some row.
  bool WaitForText(std::string_view text, int timeout_ms);
  // Until the program ends: its exit code, or 128 + the signal that ended it;
  // none at the deadline (the child is then still running).
  std::optional<int> WaitForExit(int timeout_ms);

  // The terminal's modes as the program set them; none when they cannot be read.
  std::optional<termios> Modes() const;

  // Hangs up as a modem line drops: the terminal goes away (the program gets
  // SIGHUP from the kernel), and nothing more can be sent or read.
  void HangUp();

  const TerminalModel& screen() const { return screen_; }
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }
  // The program's process id when it runs as_job; none before it is started.
  std::optional<pid_t> JobPid() const;

 private:
  PtyHarness(std::unique_ptr<Child> child, int master_fd, int rows, int columns);
  // Reads what is there, waiting at most wait_ms for the first byte.
  void Pump(int wait_ms);
  // Whether the program has ended, waiting at most wait_ms for it.
  bool Reap(int wait_ms);

  std::unique_ptr<Child> child_;
  pid_t pid_;
  int master_fd_;
  TerminalModel screen_;
  std::string output_;
  bool output_ended_ = false;
  std::optional<int> exit_code_;
};

}  // namespace korvelin::testing
