#include "main/quick_help.h"

#include "screen/banner.h"

namespace korvelin {

void ShowQuickHelp(Console& console) {
  {
    Console::Batch batch(console);
    ShowBanner(console);
    console.SetColours(15, 5);
    console.GotoRowCol(8, 1);
    PrintCentred(console, 1, "Quick Help Screen");
    console.GotoRowCol(9, 1);
    PrintCentred(console, 1, "Consult Korvelin Documentation for Additional Information");
    console.SetColours(3, 0);
    console.SetWindow(11, 1, 25, 80);
    console.ClearWindow();
    console.SetWindow(1, 1, 25, 80);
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
    console.GotoRowCol(25, 1);
    console.Print("Press a key to continue ...");
    console.SetColours(3 + 16, 0);
    console.Print("_");
    console.SetColours(3, 0);
  }
  // Plain lines have nobody reading them at a screen ("korvelin --help | less"):
  // no wait for a key there.
  if (console.mode() == ConsoleMode::kPlainLines) return;
  // Extended keys count as any other; the end of input counts as a key.
  (void)console.WaitKey();
}

}  // namespace korvelin
