#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ansi_renderer.h"
#include "platform/clock.h"
#include "platform/key_source.h"
#include "platform/text_attribute.h"
#include "platform/text_screen.h"

namespace korvelin {

class Terminal;

// A terminal's size in character cells; 0 x 0 when it does not say.
struct TerminalSize {
  int rows = 0;
  int columns = 0;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// What can happen to a terminal while the program runs (bits).
enum TerminalEvent : unsigned {
  kTerminalResized = 1,  // its window changed size (SIGWINCH)
  kTerminalResumed = 2,  // the program went on after a stop (SIGCONT); the modes are ours again
};

// Where the console's bytes go.
class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  virtual void Write(std::string_view bytes) = 0;
  // The size of the terminal the bytes go to; 0 x 0 when unknown or none.
  virtual TerminalSize Size() const { return {}; }
  // The TerminalEvent bits of what happened since the last call.
  virtual unsigned TakeEvents() { return 0; }
  // Whether a screen is drawn on it (and must be handed back at every exit)
  // or only plain lines are written.
  virtual void SetDrawing(bool /*drawing*/) {}
};

// Collects the output, for the tests; the size and events are theirs to set.
class StringOutput final : public ConsoleOutput {
 public:
  void Write(std::string_view bytes) override { text += bytes; }
  TerminalSize Size() const override { return size; }
  unsigned TakeEvents() override {
    const unsigned taken = events;
    events = 0;
    return taken;
  }
  std::string text;
  TerminalSize size;
  unsigned events = 0;
};

enum class ConsoleMode {
  kTerminal,    // standard output is a terminal: the screen is drawn with ANSI sequences
  kPlainLines,  // anything else: no escape codes, only plain lines for a log
};

// The text screen and keyboard the program works with: the virtual 80 x 25
// screen, drawn on the terminal (or reduced to plain lines), the keys, the
// bell and the clock. Positions are 1-based screen rows and columns.
//
// Every operation reaches the terminal at once (only the changed cells are
// sent); a Console::Batch groups many operations into one update.
//
// In plain-line mode the output holds, one per line in UTF-8 (or in ASCII
// stand-ins on a terminal whose locale is not UTF-8): every line that ordinary
// output completes (its row inside the text window, trailing blanks removed,
// when a line feed or a wrap ends it) and every PlainLine. Cells written
// directly never appear there.
//
// The terminal's own doings are followed whenever the console idles or waits
// for keys: a resize or a return from a stop draws the whole screen again; a
// terminal that says it is smaller than 80 x 25 gets plain lines instead, or
// (SmallTerminal::kWaitToGrow) a notice until it is large enough.
class Console {
 public:
  Console(ConsoleMode mode, ConsoleOutput& output, KeySource& keys, Clock& clock, AnsiRendererOptions renderer = {});
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The console of this process on its standard input and output: the
  // terminal mode when standard output is a terminal that can show a screen
  // (TERM set and not "dumb") of at least 80 x 25, plain lines otherwise.
  // The terminal is handed back in its own modes at every exit.
  static std::unique_ptr<Console> OpenProcessConsole(Clock& clock);

  // What a terminal smaller than 80 x 25 does to the screen.
  enum class SmallTerminal {
    kPlainLines,  // plain lines for the rest of the run, and a note naming the size needed
    kWaitToGrow,  // a notice naming the size needed until the window is large enough; Esc gives up
  };
  void SetSmallTerminal(SmallTerminal how);

  // For a screen that needs the operator (the configuration editor): standard
  // output when it is a terminal, else the process's controlling terminal,
  // which then has the keys too. A small terminal is waited for.
  enum class ScreenClaim {
    kReady,
    kNoTerminal,  // neither standard output nor a controlling terminal is one
    kCannotDraw,  // the terminal cannot show a screen (TERM dumb or unset)
  };
  ScreenClaim ClaimScreen();
  // The descriptor an outside program must be given as its terminal, or -1
  // when standard input and output are it.
  int TerminalForOutsidePrograms() const;

  // The key that has the whole screen drawn again wherever keys are read, and
  // while the program idles (Ctrl-L); 0, the default, for none.
  void SetRepaintKey(int key) { repaint_key_ = key; }
  // Draws the whole screen afresh, as after a resize.
  void Repaint();

  // When a too small terminal made the run go on in plain lines: the note
  // naming the size the screen needs; empty otherwise.
  const std::string& size_note() const { return size_note_; }
  // Writes that note once more, so that it is the last thing on the terminal.
  void RepeatSizeNote();
  // Gives up waiting for a larger terminal (the program ends): plain lines
  // from here on, and no key can come any more.
  void StopWaitingForSize();

  ConsoleMode mode() const { return mode_; }
  Clock& clock() { return clock_; }
  TextScreen& screen() { return screen_; }
  const TextScreen& screen() const { return screen_; }

  // Ordinary text output: window, cursor, colours, printing.
  void SetWindow(int top, int left, int bottom, int right);  // cursor to its top left
  void SetWindowRows(int top, int bottom) { SetWindow(top, 1, bottom, TextScreen::kColumns); }
  const TextWindow& window() const { return screen_.window(); }
  void GotoRowCol(int row, int column);
  int CursorRow() const { return screen_.cursor_row(); }
  int CursorColumn() const { return screen_.cursor_column(); }
  // Foreground 0 to 15, plus colour::kBlink to blink; background 0 to 7
  // (ColourAttribute).
  void SetColours(int foreground, int background);
  void SetAttribute(uint8_t attribute);
  uint8_t Attribute() const { return screen_.attribute(); }
  void Print(std::string_view text);
  void PrintLine(std::string_view text = {});  // the text, then CR LF
  void LineEnd();
  void ClearWindow();
  // The whole screen becomes the window, blanked; the cursor goes to 1,1.
  void ClearScreen();
  void ScrollWindowUp(int lines = 1);

  // Direct cell writes: no cursor move, no wrap to the window, no scroll.
  void PutCell(int row, int column, uint8_t character, uint8_t attribute);
  void PutText(int row, int column, std::string_view text, uint8_t attribute);
  void FillCells(int row, int column, int count, uint8_t character, uint8_t attribute);
  Cell GetCell(int row, int column) const { return screen_.cell(row, column); }

  void SetCursorShape(CursorShape shape);
  CursorShape GetCursorShape() const { return screen_.cursor_shape(); }

  // The terminal bell (never written in plain-line mode). Counted.
  void Beep();
  int bells() const { return bells_; }

  // A line for the log of an unattended run: written in plain-line mode only.
  void PlainLine(std::string_view text);

  // Sends what changed. Operations call it themselves outside a Batch.
  void Flush();

  // Groups operations into one update of the terminal.
  class Batch {
   public:
    explicit Batch(Console& console) : console_(console) { ++console_.batch_depth_; }
    ~Batch() {
      if (--console_.batch_depth_ == 0) console_.Flush();
    }
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    Console& console_;
  };

  // Keys. Each read and wait runs the idle hooks first (the screen clock).
  // A key waiting, or none; never waits.
  std::optional<int> ReadKey();
  // Waits for a key; none when no key can ever arrive (input at its end).
  std::optional<int> WaitKey();
  // Waits for a key at most timeout_ms; at the end of input the time still
  // passes, so a countdown runs out as it would with nobody at the keyboard.
  std::optional<int> WaitKey(int64_t timeout_ms);
  // No key can ever come: the input has ended, or the operator gave up
  // waiting for a larger terminal.
  bool KeysAtEnd() const { return gave_up_ || (typed_.empty() && keys_->AtEnd()); }
  // Runs the idle hooks and sends what changed; for loops that wait on other things.
  void Idle();

  // Work to do while the program waits for keys, at least every
  // kIdleIntervalMs. Returns a handle for RemoveIdleHook.
  static constexpr int64_t kIdleIntervalMs = 100;
  int AddIdleHook(std::function<void()> hook);
  void RemoveIdleHook(int handle);

  // An outside program gets the terminal between these two. Meanwhile the
  // virtual screen goes on changing but nothing is drawn; Reacquire draws the
  // whole screen again, so what the outside program wrote is gone.
  void ReleaseTerminal();
  void ReacquireTerminal();
  bool terminal_released() const { return released_; }

 private:
  void Changed();
  void RunIdleHooks();
  void HandleTerminalEvents();
  void FitToTerminal();
  enum class Announce { kNo, kYes };
  void FallBackToPlainLines(TerminalSize size, Announce announce);
  void ShowSizeNotice(TerminalSize size);
  void TakeNoticeKeys();
  void PullTypedKeys();
  std::optional<int> TakeKey();
  bool IsRepaintKey(int key) const { return repaint_key_ != 0 && key == repaint_key_ && mode_ == ConsoleMode::kTerminal; }
  std::string ForPlainOutput(std::string_view text) const;

  ConsoleMode mode_;
  ConsoleOutput* output_;
  KeySource* keys_;
  Clock& clock_;
  // A screen can be drawn on the output (it may still be too small).
  bool on_terminal_;
  // The terminal can show a screen at all (TERM), for ClaimScreen.
  bool can_draw_ = true;
  TextEncoding plain_encoding_ = TextEncoding::kUtf8;
  SmallTerminal small_ = SmallTerminal::kPlainLines;
  bool waiting_for_size_ = false;
  bool gave_up_ = false;
  std::string size_note_;
  int repaint_key_ = 0;
  std::deque<int> typed_;  // read ahead while idling, for the repaint key
  TextScreen screen_;
  AnsiRenderer renderer_;
  int batch_depth_ = 0;
  int bells_ = 0;
  bool released_ = false;
  bool in_hooks_ = false;
  struct Hook {
    int handle;
    std::function<void()> run;
  };
  std::vector<Hook> hooks_;
  int next_hook_handle_ = 1;
  std::unique_ptr<Terminal> owned_terminal_;
};

}  // namespace korvelin
