#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/terminal_model.h"

namespace korvelin::testing {

struct PtyOptions {
  std::vector<std::string> argv;         // argv[0] is looked up on PATH
  std::vector<std::string> environment;  // "NAME=value", added to (or replacing in) ours
  std::string working_directory;         // empty: ours
  int rows = 25;
  int columns = 80;
  std::string term = "xterm-256color";
};

// Runs a program on a pseudo-terminal of 80 x 25, as an operator would see
// it: keys go in as a terminal sends them, the output is replayed into a
// TerminalModel. Every wait has a deadline and ends as soon as its condition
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

  // Reads output until the condition holds on the screen; false at the deadline.
  bool WaitFor(const std::function<bool(const TerminalModel&)>& condition, int timeout_ms);
  // Until the text (code page 437 bytes) shows in some row.
  bool WaitForText(std::string_view text, int timeout_ms);
  // Until the program ends: its exit code, or 128 + the signal that ended it;
  // none at the deadline (the child is then still running).
  std::optional<int> WaitForExit(int timeout_ms);

  // Hangs up as a modem line drops: the terminal goes away (the program gets
  // SIGHUP from the kernel), and nothing more can be sent or read.
  void HangUp();

  const TerminalModel& screen() const { return screen_; }
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }

 private:
  PtyHarness(pid_t pid, int master_fd, int rows, int columns);
  // Reads what is there, waiting at most wait_ms for the first byte.
  void Pump(int wait_ms);
  bool Reap(bool block);

  pid_t pid_;
  int master_fd_;
  TerminalModel screen_;
  std::string output_;
  bool output_ended_ = false;
  std::optional<int> exit_code_;
};

}  // namespace korvelin::testing
