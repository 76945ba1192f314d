#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/key_source.h"

namespace korvelin {

// The process's terminal: its keyboard (standard input) and its screen
// (standard output). When standard input is a terminal it is put into raw
// mode (no echo, no line editing, Ctrl-C is just a key) and its escape
// sequences are decoded; otherwise its bytes are the keys as they come. With
// the output not a terminal, raw mode waits for the first key wanted. The
// terminal is handed back in its own modes however the process ends: on
// destruction, at exit (HostExit and atexit) and on SIGINT, SIGTERM, SIGHUP,
// SIGQUIT and SIGPIPE, whose handlers restore it and then end the process by
// the same signal. Only one Terminal exists at a time.
//
// Job control: a stop from outside (SIGTSTP) hands the terminal back in its
// own modes before the process stops; when it goes on (SIGCONT) raw mode is
// taken again and kTerminalResumed reported, and a change of the window's size
// (SIGWINCH) is reported as kTerminalResized. A wait for keys wakes on either.
class Terminal final : public KeySource, public ConsoleOutput {
 public:
  // A lone ESC is the Esc key after this pause; a sequence cut short is given
  // up after the longer one.
  static constexpr int64_t kLoneEscapeMs = 50;
  static constexpr int64_t kCutSequenceMs = 300;

  // Standard input and output.
  static std::unique_ptr<Terminal> Open(Clock& clock);
  // A descriptor of the process's controlling terminal, for keys and screen
  // both (a Terminal made on it with kOwned closes it); -1 when it has none.
  static int OpenControllingDescriptor();
  // With kOwned the terminal closes the descriptor (one for both) at its end.
  enum class Descriptors { kBorrowed, kOwned };
  Terminal(int input_fd, int output_fd, Clock& clock, Descriptors descriptors = Descriptors::kBorrowed);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool input_is_terminal() const { return input_is_terminal_; }
  bool output_is_terminal() const { return output_is_terminal_; }
  // What is written to the output terminal when it is handed back.
  void SetLeaveSequence(std::string_view sequence);

  // KeySource.
  std::optional<int> ReadKey() override;
  bool AtEnd() const override;
  void WaitForInput(int64_t timeout_ms) override;
  void Release() override;
  void Reacquire() override;

  // ConsoleOutput. A terminal that went away is not written to any more.
  void Write(std::string_view bytes) override;
  TerminalSize Size() const override;
  unsigned TakeEvents() override;
  void SetDrawing(bool drawing) override;

  // The descriptor an outside program must be given as its terminal, or -1
  // when standard input and output are the terminal already.
  int descriptor_for_outside_programs() const {
    return descriptors_ == Descriptors::kOwned ? output_fd_ : -1;
  }

 private:
  void ReadAvailable();
  int64_t PendingLimitMs() const;
  void EnterRawMode();
  void EnterDeferredRawMode();
  void TakeModesAgain();

  int input_fd_;
  int output_fd_;
  Clock& clock_;
  Descriptors descriptors_;
  bool draws_screen_ = false;
  bool input_is_terminal_ = false;
  bool output_is_terminal_ = false;
  bool released_ = false;
  bool raw_deferred_ = false;  // raw mode waits for the first key wanted
  bool input_ended_ = false;
  bool output_broken_ = false;
  termios saved_modes_{};
  KeyDecoder decoder_;
  int64_t last_byte_ms_ = 0;
};

}  // namespace korvelin
