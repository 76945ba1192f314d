#include "main/quick_help.h"

#include "platform/text_attribute.h"
#include "screen/banner.h"
#include "screen/screen_layout.h"

namespace korvelin {

void ShowQuickHelp(Console& console) {
  {
    Console::Batch batch(console);
    ShowBanner(console);
    console.SetColours(colour::kBrightWhite, colour::kMagenta);
    console.GotoRowCol(layout::kPanelRow, 1);
    PrintCentred(console, 1, "Quick Help Screen");
    console.GotoRowCol(layout::kPanelCommandRow, 1);
    PrintCentred(console, 1, "Consult Korvelin Documentation for Additional Information");
    console.SetColours(colour::kCyan, colour::kBlack);
    console.SetWindow(layout::kWindowTop, 1, layout::kWindowBottom, layout::kScreenColumns);
    console.ClearWindow();
    console.SetWindow(1, 1, layout::kScreenRows, layout::kScreenColumns);
    console.GotoRowCol(12, 1);
    console.PrintLine("KORVELIN [Parameters] [@Files.Lst and/or Files.Zip]");
    console.GotoRowCol(14, 1);
    PrintCentred(console, 1, "Command Line Parameters");
    console.GotoRowCol(16, 1);
    for (const char* line : {
             "/C[File]  Configuration File           /CONFIG   Load Configuration Module",
             "/D[File]  Archive Description File     /TEST     Test System Archive",
             "/N[Node]  Workstation Node Number      /UPLOAD   Verify Upload",
             "/S[Scan]  McAfee Assoc. SCAN Version",
             "",
             "An environment variable may be used to complement the command line.",
             "SET KORVELIN=[Parameters] [@Files.Lst and/or Files.Zip]",
         }) {
      console.PrintLine(line);
    }
    console.GotoRowCol(layout::kScreenRows, 1);
    console.Print("Press a key to continue ...");
    console.SetColours(colour::kCyan + colour::kBlink, colour::kBlack);
    console.Print("_");
    console.SetColours(colour::kCyan, colour::kBlack);
  }
  // Plain lines have nobody reading them at a screen ("korvelin --help | less"):
  // no wait for a key there.
  if (console.mode() == ConsoleMode::kPlainLines) return;
  // Extended keys count as any other; the end of input counts as a key.
  (void)console.WaitKey();
}

}  // namespace korvelin
