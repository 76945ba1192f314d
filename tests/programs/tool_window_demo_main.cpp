// A small program for the pseudo-terminal tests of the tool runner: draws the
// banner, runs SCAN over the work directory into the output window, waits for
// a key, then reports one captured PKUNZIP line below SCAN's report and waits
// for a last key.
//   tool_window_demo <interpreter host path> <work directory, DOS form> <scan switches>
#include <memory>
#include <string>

#include "fileio/dos_services.h"
#include "fileio/file_ops.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_host.h"
#include "screen/banner.h"
#include "screen/message_box.h"
#include "tools/tool_context.h"
#include "tools/tool_output_filter.h"
#include "tools/tool_stages.h"

using namespace korvelin;

namespace {

class BoxReporter final : public ErrorReporter {
 public:
  explicit BoxReporter(Console& console) : console_(console) {}
  void ReportError(std::string_view message, std::string_view detail, int beeps, int seconds) override {
    ShowMessageBox(console_, message, detail, beeps, seconds);
  }

 private:
  Console& console_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  std::string error;
  std::optional<DosHost> host = DosHost::FromEnvironment(error);
  if (!host) return 3;
  SystemClock clock;
  std::unique_ptr<Console> console = Console::OpenProcessConsole(clock);
  BoxReporter reporter(*console);
  DosServices dos(*host);
  FileOps files(dos, reporter);

  WorkArea work;
  work.WorkDirectory = argv[2];
  work.BatchFile = work.WorkDirectory + "\\LoadZip.Bat";
  work.ScreenDumpFile = work.WorkDirectory + "\\ScrnDump.Tmp";
  work.ErrorlevelFile = work.WorkDirectory + "\\ErrLvl.Tmp";
  LogHandles logs;
  ToolContext context{.console = *console, .files = files, .reporter = reporter, .work = work, .logs = logs};
  context.interpreter_path = argv[1];

  console->SetColours(7, 0);
  console->ClearScreen();
  ShowBanner(*console);
  const int16_t result = ScanStage(context, "ARCHIVE.ZIP", work.WorkDirectory, argv[3], "0.0V00");
  if (result != 0) return 4;
  (void)console->WaitKey();

  int16_t handle = 0;
  files.FileCreate(work.ScreenDumpFile, 0, handle);
  files.FileWriteLine(0, handle, "Testing: README.TXT  OK");
  files.FileClose(handle);
  FilterToolOutput(context, "Extract", "ARCHIVE.ZIP", "0", TaglineCapture::kIgnore);
  (void)console->WaitKey();
  return 0;
}
