// A small program on the console layer, run by the pseudo-terminal tests:
// draws a box and the clock, then reports every key it reads in the window
// below. q ends it with errorlevel 7; o hands the terminal to an outside
// program for a moment; b rings the bell.
#include <cstdlib>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/process_exit.h"
#include "screen/screen_clock.h"
#include "screen/screen_toolkit.h"

using namespace korvelin;

int main() {
  SystemClock clock;
  std::unique_ptr<Console> console = Console::OpenProcessConsole(clock);
  ScreenClock screen_clock(*console);
  console->SetColours(7, 0);
  console->ClearScreen();
  DrawBox(*console, 2, 10, 6, 70, 2, TextAttribute(15, 1), 0);
  console->PutText(4, 24, "Console demo: press keys, q ends", TextAttribute(14, 1));
  screen_clock(24, 66, TextAttribute(15, 0), 0, 1);
  console->SetWindowRows(8, 22);
  console->PrintLine("ready");
  for (;;) {
    const std::optional<int> key = console->WaitKey();
    if (!key) {
      console->PrintLine("input ended");
      break;
    }
    console->PrintLine("key " + std::to_string(*key));
    if (*key == 'q') break;
    if (*key == 'b') console->Beep();
    if (*key == 'o') {
      console->ReleaseTerminal();
      [[maybe_unused]] int status = std::system("echo outside program");
      console->ReacquireTerminal();
      console->PrintLine("back");
    }
  }
  screen_clock(0, 0, 0, 0, 0);
  console->SetColours(7, 0);
  console->ClearScreen();
  console->PrintLine("Exiting with Errorlevel 7.");
  console->LineEnd();
  HostExit(7);
}
