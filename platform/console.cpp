#include "platform/console.h"

#include <unistd.h>

#include <algorithm>

#include "platform/cp437.h"
#include "platform/key_codes.h"
#include "platform/terminal.h"
#include "platform/terminal_traits.h"
#include "platform/text_toolkit.h"

namespace korvelin {
namespace {

// Keys read ahead while the program idles, at most.
constexpr size_t kTypeAhead = 64;

std::string SizeNote(TerminalSize size) {
  return "The screen needs a terminal of 80 x 25; this one is " + std::to_string(size.columns) + " x " +
         std::to_string(size.rows) + ".";
}

bool Fits(TerminalSize size) {
  // A terminal that does not say its size is taken for 80 x 25.
  return size.rows <= 0 || size.columns <= 0 || (size.rows >= TextScreen::kRows && size.columns >= TextScreen::kColumns);
}

}  // namespace

Console::Console(ConsoleMode mode, ConsoleOutput& output, KeySource& keys, Clock& clock, AnsiRendererOptions renderer)
    : mode_(mode), output_(&output), keys_(&keys), clock_(clock), on_terminal_(mode == ConsoleMode::kTerminal),
      renderer_(renderer) {
  screen_.set_collect_lines(mode_ == ConsoleMode::kPlainLines);
}

Console::~Console() { Flush(); }

std::unique_ptr<Console> Console::OpenProcessConsole(Clock& clock) {
  std::unique_ptr<Terminal> terminal = Terminal::Open(clock);
  const TerminalTraits traits = TerminalTraitsFromEnvironment();
  const bool draws = terminal->output_is_terminal() && traits.draws;
  AnsiRendererOptions options;
  options.cursor_shapes = traits.cursor_shapes;
  options.colours = traits.colours;
  options.encoding = traits.encoding;
  auto console = std::make_unique<Console>(draws ? ConsoleMode::kTerminal : ConsoleMode::kPlainLines, *terminal,
                                           *terminal, clock, options);
  console->can_draw_ = traits.draws;
  if (terminal->output_is_terminal()) console->plain_encoding_ = traits.encoding;
  terminal->SetLeaveSequence(console->renderer_.LeaveSequence());
  // Plain lines on a terminal carry no escape sequence, not even at the end.
  terminal->SetDrawing(draws);
  console->owned_terminal_ = std::move(terminal);
  console->FitToTerminal();
  return console;
}

void Console::SetSmallTerminal(SmallTerminal how) {
  small_ = how;
  if (how == SmallTerminal::kWaitToGrow && on_terminal_ && mode_ == ConsoleMode::kPlainLines && !gave_up_) {
    // It gave way to plain lines for want of size; now it waits instead.
    mode_ = ConsoleMode::kTerminal;
    screen_.set_collect_lines(false);
    output_->SetDrawing(true);
    size_note_.clear();
    renderer_.Invalidate();
  }
  FitToTerminal();
}

Console::ScreenClaim Console::ClaimScreen() {
  if (!on_terminal_) {
    const int descriptor = owned_terminal_ ? Terminal::OpenControllingDescriptor() : -1;
    if (descriptor < 0) return ScreenClaim::kNoTerminal;
    if (!can_draw_) {
      ::close(descriptor);
      return ScreenClaim::kCannotDraw;
    }
    // The terminal of standard input is handed back before the controlling one is taken.
    Flush();
    owned_terminal_.reset();
    owned_terminal_ = std::make_unique<Terminal>(descriptor, descriptor, clock_, Terminal::Descriptors::kOwned);
    output_ = owned_terminal_.get();
    keys_ = owned_terminal_.get();
    typed_.clear();
    mode_ = ConsoleMode::kTerminal;
    on_terminal_ = true;
    plain_encoding_ = renderer_.options().encoding;
    screen_.set_collect_lines(false);
    owned_terminal_->SetLeaveSequence(renderer_.LeaveSequence());
    owned_terminal_->SetDrawing(true);
    renderer_.Invalidate();
  }
  SetSmallTerminal(SmallTerminal::kWaitToGrow);
  return ScreenClaim::kReady;
}

int Console::TerminalForOutsidePrograms() const {
  return owned_terminal_ ? owned_terminal_->descriptor_for_outside_programs() : -1;
}

void Console::Repaint() {
  if (mode_ != ConsoleMode::kTerminal || released_ || waiting_for_size_) return;
  renderer_.Invalidate();
  Flush();
}

void Console::StopWaitingForSize() {
  if (!waiting_for_size_) return;
  gave_up_ = true;
  typed_.clear();
  FallBackToPlainLines(output_->Size(), Announce::kNo);
}

void Console::RepeatSizeNote() {
  if (size_note_.empty() || mode_ != ConsoleMode::kPlainLines) return;
  Flush();
  output_->Write(ForPlainOutput(size_note_) + "\n");
}

std::string Console::ForPlainOutput(std::string_view text) const { return Cp437ToTerminal(text, plain_encoding_); }

void Console::HandleTerminalEvents() {
  if (output_->TakeEvents() == 0 || released_) return;  // a released terminal is looked at when it comes back
  FitToTerminal();
  // A new size or a return from a stop: what the terminal shows is unknown.
  if (mode_ == ConsoleMode::kTerminal && !waiting_for_size_) renderer_.Invalidate();
}

void Console::FitToTerminal() {
  if (!on_terminal_ || gave_up_ || released_) return;
  const TerminalSize size = output_->Size();
  if (Fits(size)) {
    if (waiting_for_size_) {
      waiting_for_size_ = false;
      renderer_.Invalidate();
    }
    return;
  }
  if (mode_ != ConsoleMode::kTerminal) return;  // plain lines already
  if (small_ == SmallTerminal::kPlainLines) {
    FallBackToPlainLines(size, Announce::kYes);
    return;
  }
  waiting_for_size_ = true;
  ShowSizeNotice(size);
}

void Console::FallBackToPlainLines(TerminalSize size, Announce announce) {
  std::string out;
  // What was drawn on a terminal too small for it is only in the way.
  if (renderer_.started() || waiting_for_size_) out += renderer_.LeaveSequence() + "\x1b[H\x1b[2J";
  mode_ = ConsoleMode::kPlainLines;
  waiting_for_size_ = false;
  screen_.set_collect_lines(true);
  output_->SetDrawing(false);
  size_note_ = SizeNote(size);
  if (announce == Announce::kYes) out += ForPlainOutput(size_note_ + " Plain lines follow.") + "\n";
  output_->Write(out);
}

void Console::ShowSizeNotice(TerminalSize size) {
  // Short lines, so that even a very small window shows them whole.
  std::string out = renderer_.LeaveSequence() + "\x1b[H\x1b[2J";
  out += "The screen needs a terminal of 80 x 25;\r\n";
  out += "this one is " + std::to_string(size.columns) + " x " + std::to_string(size.rows) + ".\r\n";
  out += "Make the window larger,\r\n";
  out += "or press Esc to leave.";
  output_->Write(out);
  renderer_.Invalidate();
}

// While the notice shows, keys do nothing but Esc, which gives up waiting.
void Console::TakeNoticeKeys() {
  while (auto key = keys_->ReadKey()) {
    if (*key != keys::kEsc) continue;
    StopWaitingForSize();
    return;
  }
}

void Console::PullTypedKeys() {
  while (typed_.size() < kTypeAhead) {
    const std::optional<int> key = keys_->ReadKey();
    if (!key) return;
    if (IsRepaintKey(*key)) {
      Repaint();
      continue;
    }
    typed_.push_back(*key);
  }
}

std::optional<int> Console::TakeKey() {
  if (gave_up_ || waiting_for_size_) return std::nullopt;
  if (!typed_.empty()) {
    const int key = typed_.front();
    typed_.pop_front();
    return key;
  }
  for (;;) {
    const std::optional<int> key = keys_->ReadKey();
    if (!key || !IsRepaintKey(*key)) return key;
    Repaint();
  }
}

void Console::Changed() {
  if (batch_depth_ == 0) Flush();
}

void Console::SetWindow(int top, int left, int bottom, int right) {
  screen_.SetWindow(top, left, bottom, right);
  Changed();
}

void Console::GotoRowCol(int row, int column) {
  screen_.GotoRowCol(row, column);
  Changed();
}

void Console::SetColours(int foreground, int background) {
  screen_.SetAttribute(ColourAttribute(foreground, background));
}

void Console::SetAttribute(uint8_t attribute) { screen_.SetAttribute(attribute); }

void Console::Print(std::string_view text) {
  screen_.Print(text);
  Changed();
}

void Console::PrintLine(std::string_view text) {
  screen_.Print(text);
  screen_.LineEnd();
  Changed();
}

void Console::LineEnd() {
  screen_.LineEnd();
  Changed();
}

void Console::ClearWindow() {
  screen_.ClearWindow();
  Changed();
}

void Console::ClearScreen() {
  screen_.SetWindow(1, 1, TextScreen::kRows, TextScreen::kColumns);
  screen_.ClearWindow();
  Changed();
}

void Console::ScrollWindowUp(int lines) {
  screen_.ScrollWindowUp(lines);
  Changed();
}

void Console::PutCell(int row, int column, uint8_t character, uint8_t attribute) {
  screen_.PutCell(row, column, Cell{character, attribute});
  Changed();
}

void Console::PutText(int row, int column, std::string_view text, uint8_t attribute) {
  screen_.PutText(row, column, text, attribute);
  Changed();
}

void Console::FillCells(int row, int column, int count, uint8_t character, uint8_t attribute) {
  screen_.FillCells(row, column, count, character, attribute);
  Changed();
}

void Console::SetCursorShape(CursorShape shape) {
  screen_.SetCursorShape(shape);
  Changed();
}

void Console::Beep() {
  ++bells_;
  if (mode_ == ConsoleMode::kTerminal && !released_) {
    Flush();
    output_->Write("\a");
  }
}

void Console::PlainLine(std::string_view text) {
  if (waiting_for_size_) {
    // Under the notice, so that a message is seen while the screen cannot be.
    output_->Write("\r\n" + ForPlainOutput(Trim(text, TrimEnds::kTrailing)));
    return;
  }
  if (mode_ != ConsoleMode::kPlainLines) return;
  Flush();  // the lines printed before come first
  std::string line = ForPlainOutput(Trim(text, TrimEnds::kTrailing));
  line += '\n';
  output_->Write(line);
}

void Console::Flush() {
  const int bells = screen_.TakeBells();
  if (mode_ == ConsoleMode::kPlainLines) {
    std::string out;
    for (const std::string& line : screen_.TakeCompletedLines()) {
      out += ForPlainOutput(line);
      out += '\n';
    }
    screen_.ClearDamage();
    bells_ += bells;
    if (!out.empty()) output_->Write(out);
    return;
  }
  if (released_ || waiting_for_size_) {
    bells_ += bells;
    return;  // the damage stays; everything is drawn again when the screen is back
  }
  std::string out;
  renderer_.Render(screen_, out);
  for (int i = 0; i < bells; ++i) out += '\a';
  bells_ += bells;
  if (!out.empty()) output_->Write(out);
}

void Console::RunIdleHooks() {
  if (in_hooks_) return;
  in_hooks_ = true;
  // A hook may remove itself; go by handle over a copy.
  const std::vector<Hook> hooks = hooks_;
  for (const Hook& hook : hooks) {
    if (std::any_of(hooks_.begin(), hooks_.end(), [&](const Hook& h) { return h.handle == hook.handle; })) hook.run();
  }
  in_hooks_ = false;
}

void Console::Idle() {
  HandleTerminalEvents();
  if (waiting_for_size_) {
    TakeNoticeKeys();
  } else if (repaint_key_ != 0 && mode_ == ConsoleMode::kTerminal && !released_) {
    PullTypedKeys();  // so that the repaint key acts while the program is busy too
  }
  RunIdleHooks();
  Flush();
}

std::optional<int> Console::ReadKey() {
  Idle();
  return TakeKey();
}

std::optional<int> Console::WaitKey() {
  for (;;) {
    Idle();
    if (auto key = TakeKey()) return key;
    if (KeysAtEnd()) return std::nullopt;
    keys_->WaitForInput(hooks_.empty() ? 1000 : kIdleIntervalMs);
  }
}

std::optional<int> Console::WaitKey(int64_t timeout_ms) {
  const int64_t start_ms = clock_.SteadyMilliseconds();
  for (;;) {
    Idle();
    if (auto key = TakeKey()) return key;
    const int64_t remaining_ms = timeout_ms - (clock_.SteadyMilliseconds() - start_ms);
    if (remaining_ms <= 0) return std::nullopt;
    if (gave_up_) {
      clock_.SleepMilliseconds(remaining_ms);  // no key can come; the time still passes
      return std::nullopt;
    }
    keys_->WaitForInput(hooks_.empty() ? remaining_ms : std::min(remaining_ms, kIdleIntervalMs));
  }
}

int Console::AddIdleHook(std::function<void()> hook) {
  const int handle = next_hook_handle_++;
  hooks_.push_back(Hook{handle, std::move(hook)});
  return handle;
}

void Console::RemoveIdleHook(int handle) {
  std::erase_if(hooks_, [handle](const Hook& h) { return h.handle == handle; });
}

void Console::ReleaseTerminal() {
  if (released_) return;
  Flush();
  if (mode_ == ConsoleMode::kTerminal) output_->Write(renderer_.LeaveSequence());
  keys_->Release();
  released_ = true;
}

void Console::ReacquireTerminal() {
  if (!released_) return;
  keys_->Reacquire();
  released_ = false;
  renderer_.Invalidate();
  FitToTerminal();  // the window may have changed meanwhile
  Flush();
}

}  // namespace korvelin
