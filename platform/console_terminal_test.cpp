// What the console does with the terminal's own doings: its size, resizes,
// returns from a stop and the repaint key. The terminal is a StringOutput
// whose size and events the tests set; keys and time are scripted.
#include <gtest/gtest.h>

#include <memory>

#include "platform/console.h"
#include "platform/key_codes.h"
#include "tests/support/terminal_model.h"

namespace korvelin {
namespace {

using testing::TerminalModel;

constexpr const char* kClear = "\x1b[H\x1b[2J";

class ConsoleTerminalTest : public ::testing::Test {
 protected:
  // Draws a recognisable screen and forgets what went out so far.
  void DrawSomething() {
    console_.SetColours(15, 1);
    console_.ClearScreen();
    console_.PutText(3, 5, "Menu", 0x1F);
    output_.text.clear();
  }
  // The terminal changes size, as SIGWINCH reports it.
  void Resize(int columns, int rows) {
    output_.size = TerminalSize{rows, columns};
    output_.events |= kTerminalResized;
  }
  // What a terminal shows after everything written since the start.
  TerminalModel Replayed(const std::string& all) const {
    TerminalModel terminal;
    terminal.Feed(all);
    return terminal;
  }

  ManualClock clock_;
  ScriptedKeys keys_{clock_};
  StringOutput output_;
  Console console_{ConsoleMode::kTerminal, output_, keys_, clock_};
};

TEST_F(ConsoleTerminalTest, ResizeAndResumeDrawTheWholeScreenAgain) {
  for (const unsigned event : {unsigned{kTerminalResized}, unsigned{kTerminalResumed}}) {
    DrawSomething();
    console_.Idle();
    EXPECT_EQ(output_.text, "") << "nothing changed, nothing sent";
    output_.events = event;
    console_.Idle();
    EXPECT_NE(output_.text.find(kClear), std::string::npos) << event;
    EXPECT_EQ(Replayed(output_.text).RowText(3).substr(4, 4), "Menu") << "every cell drawn again";
  }
}

TEST_F(ConsoleTerminalTest, SizesThatFit) {
  // A terminal that does not say its size counts as 80 x 25; a larger one is
  // drawn in its top left corner as before.
  for (const TerminalSize size : {TerminalSize{0, 0}, TerminalSize{25, 80}, TerminalSize{50, 132}}) {
    DrawSomething();
    Resize(size.columns, size.rows);
    console_.Idle();
    EXPECT_EQ(console_.mode(), ConsoleMode::kTerminal) << size.columns << " x " << size.rows;
    EXPECT_TRUE(console_.size_note().empty());
  }
}

TEST_F(ConsoleTerminalTest, TooSmallForACheckGivesPlainLinesAndANoteShownLast) {
  DrawSomething();
  Resize(80, 24);
  console_.Idle();
  EXPECT_EQ(console_.mode(), ConsoleMode::kPlainLines);
  const std::string note = "The screen needs a terminal of 80 x 25; this one is 80 x 24.";
  EXPECT_EQ(console_.size_note(), note);
  // The broken screen is cleared and handed back, the note says why.
  const size_t at = output_.text.find(note + " Plain lines follow.\n");
  ASSERT_NE(at, std::string::npos) << output_.text;
  EXPECT_NE(output_.text.substr(0, at).find(kClear), std::string::npos);
  EXPECT_NE(output_.text.substr(0, at).find("\x1b[?7h"), std::string::npos);

  // From here on plain lines; a larger window does not bring the screen back.
  output_.text.clear();
  console_.PrintLine("  Testing: README.TXT  Ok");
  console_.PutText(1, 1, "cells are not lines", 0x07);
  Resize(80, 25);
  console_.Idle();
  EXPECT_EQ(output_.text, "  Testing: README.TXT  Ok\n");
  console_.RepeatSizeNote();
  EXPECT_EQ(output_.text, "  Testing: README.TXT  Ok\n" + note + "\n");
}

TEST_F(ConsoleTerminalTest, WaitingForTheTerminalToGrow) {
  DrawSomething();
  output_.size = TerminalSize{20, 60};
  console_.SetSmallTerminal(Console::SmallTerminal::kWaitToGrow);
  EXPECT_NE(output_.text.find("The screen needs a terminal of 80 x 25;\r\nthis one is 60 x 20."), std::string::npos)
      << output_.text;
  EXPECT_NE(output_.text.find("or press Esc to leave."), std::string::npos);
  const std::string all_before = output_.text;
  output_.text.clear();

  // Keys typed meanwhile are not the program's; drawing waits.
  keys_.AddAt(100, 'a');
  keys_.AddAt(2000, 'b');
  console_.PutText(3, 5, "Next", 0x1F);
  const int hook = console_.AddIdleHook([this] {
    if (clock_.SteadyMilliseconds() >= 1000 && output_.size.rows < 25) Resize(80, 25);
  });
  EXPECT_EQ(console_.WaitKey(), 'b');
  console_.RemoveIdleHook(hook);
  EXPECT_EQ(console_.mode(), ConsoleMode::kTerminal);
  const TerminalModel shown = Replayed(all_before + output_.text);
  EXPECT_EQ(shown.RowText(3).substr(4, 4), "Next") << shown.Dump();
  EXPECT_FALSE(shown.Contains("The screen needs")) << shown.Dump();
}

TEST_F(ConsoleTerminalTest, EscGivesUpWaiting) {
  DrawSomething();
  output_.size = TerminalSize{24, 80};
  console_.SetSmallTerminal(Console::SmallTerminal::kWaitToGrow);
  keys_.AddAt(100, 'x').AddAt(200, keys::kEsc).AddAt(300, 'y');
  EXPECT_EQ(console_.WaitKey(), std::nullopt);
  EXPECT_TRUE(console_.KeysAtEnd());
  EXPECT_EQ(console_.mode(), ConsoleMode::kPlainLines);
  // A countdown after it lets its time pass without a key.
  const int64_t before = clock_.SteadyMilliseconds();
  EXPECT_EQ(console_.WaitKey(5000), std::nullopt);
  EXPECT_EQ(clock_.SteadyMilliseconds() - before, 5000);
  output_.text.clear();
  console_.PrintLine("Exiting with Errorlevel 0.");
  console_.RepeatSizeNote();
  EXPECT_EQ(output_.text,
            "Exiting with Errorlevel 0.\nThe screen needs a terminal of 80 x 25; this one is 80 x 24.\n");
}

// A message while the notice shows is written under it; an end of the
// program while waiting leaves plain lines, so its last line is seen.
TEST_F(ConsoleTerminalTest, MessagesAndTheEndWhileWaitingForSize) {
  DrawSomething();
  output_.size = TerminalSize{20, 60};
  console_.SetSmallTerminal(Console::SmallTerminal::kWaitToGrow);
  output_.text.clear();
  console_.PlainLine("Unknown Configuration File Format!   ");
  EXPECT_EQ(output_.text, "\r\nUnknown Configuration File Format!");
  output_.text.clear();
  console_.StopWaitingForSize();
  EXPECT_EQ(console_.mode(), ConsoleMode::kPlainLines);
  EXPECT_TRUE(console_.KeysAtEnd());
  console_.PrintLine("Exiting with Errorlevel 113.");
  EXPECT_NE(output_.text.find("Exiting with Errorlevel 113.\n"), std::string::npos);
  console_.StopWaitingForSize();  // once is enough
}

TEST_F(ConsoleTerminalTest, RepaintKeyDrawsEverythingAgainAndIsNoKey) {
  DrawSomething();
  // Without a repaint key Ctrl-L is a key like any other.
  keys_.Add(keys::kCtrlL);
  EXPECT_EQ(console_.WaitKey(), keys::kCtrlL);
  EXPECT_EQ(output_.text.find(kClear), std::string::npos);

  console_.SetRepaintKey(keys::kCtrlL);
  keys_.Add(keys::kCtrlL).Add('x');
  EXPECT_EQ(console_.WaitKey(), 'x');
  EXPECT_NE(output_.text.find(kClear), std::string::npos);
  EXPECT_EQ(Replayed(output_.text).RowText(3).substr(4, 4), "Menu");
}

// While the program is busy (a check running, a countdown) it only idles: the
// repaint key still acts, and the other keys wait their turn.
TEST_F(ConsoleTerminalTest, RepaintKeyActsWhileTheProgramIdles) {
  console_.SetRepaintKey(keys::kCtrlL);
  DrawSomething();
  keys_.Add('1').Add(keys::kCtrlL).Add('2');
  console_.Idle();
  EXPECT_NE(output_.text.find(kClear), std::string::npos);
  EXPECT_EQ(keys_.remaining(), 0u);
  EXPECT_FALSE(console_.KeysAtEnd());
  EXPECT_EQ(console_.ReadKey(), '1');
  EXPECT_EQ(console_.ReadKey(), '2');
  EXPECT_EQ(console_.ReadKey(), std::nullopt);
  EXPECT_TRUE(console_.KeysAtEnd());
}

TEST_F(ConsoleTerminalTest, PlainLinesIgnoreTheTerminalsDoings) {
  StringOutput plain_output;
  Console plain(ConsoleMode::kPlainLines, plain_output, keys_, clock_);
  plain.SetRepaintKey(keys::kCtrlL);
  plain_output.size = TerminalSize{10, 10};
  plain_output.events = kTerminalResized | kTerminalResumed;
  keys_.Add(keys::kCtrlL);
  EXPECT_EQ(plain.WaitKey(), keys::kCtrlL) << "no screen to draw again: a key";
  plain.PrintLine("line");
  EXPECT_EQ(plain_output.text, "line\n");
  EXPECT_EQ(plain.mode(), ConsoleMode::kPlainLines);
}

}  // namespace
}  // namespace korvelin
