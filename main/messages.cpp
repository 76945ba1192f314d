#include "main/messages.h"

#include <string>

#include "fileio/dos_text.h"
#include "fileio/result_codes.h"
#include "fileio/text_tokens.h"
#include "platform/process_exit.h"
#include "platform/stop_request.h"
#include "platform/text_attribute.h"
#include "platform/text_toolkit.h"
#include "screen/message_box.h"

namespace korvelin {

std::string ErrorLine(std::string_view message, std::string_view detail) {
  return "  >>ERROR: " + std::string(Trim(message)) + " (" + std::string(Trim(detail)) + ")";
}

int ErrorlevelFor(int code, bool rename_bad_archives) {
  if (rename_bad_archives) return 0;
  if (code < 0) return result_code::kNegativeErrorlevel;
  return code & 0xFF;
}

void Messages::ReportError(std::string_view message, std::string_view detail, int beeps, int seconds) {
  // A run told to stop shows what happens without waiting for anyone.
  ShowMessageBox(console_, message, detail, beeps, StopRequested() ? 0 : seconds);
  if (files_ == nullptr) return;
  // The detail may be a name from an upload or a list.
  const std::string line = LogSafeText(ErrorLine(message, detail));
  files_->FileWriteLine(1, logs_.StdLogHandle, "");
  files_->FileWriteLine(1, logs_.ExtLogHandle, "");
  files_->FileWriteLine(1, logs_.StdLogHandle, line);
  files_->FileWriteLine(1, logs_.ExtLogHandle, line);
  // The note goes only into a description file that is already there.
  if (description_file_.empty() || files_->dos().DosPathExists(description_file_) != 0) return;
  int16_t handle = 0;
  files_->FileOpen(description_file_, 1, handle);
  files_->FileSeekEnd(handle);
  const std::string margin = std::string(31, ' ') + "| ";
  files_->FileWriteLine(1, handle, margin + "KORVELIN ARCHIVE VERIFICATION FAILED");
  files_->FileWriteLine(1, handle, margin + ">> " + std::string(Trim(message)));
  files_->FileClose(handle);
}

int Messages::PrepareExit(int code) {
  const int errorlevel = ErrorlevelFor(code, rename_bad_archives_);
  // A screen still waiting for a larger terminal could not show the last line.
  console_.StopWaitingForSize();
  console_.SetColours(colour::kLightGrey, colour::kBlack);
  console_.ClearScreen();
  console_.PrintLine("Exiting with Errorlevel " + std::to_string(errorlevel) + ".");
  console_.PrintLine();
  console_.SetCursorShape(CursorShape::kNormal);
  console_.Flush();
  // On a terminal too small for the screen, why there were only plain lines.
  console_.RepeatSizeNote();
  return errorlevel;
}

void Messages::ExitWithErrorlevel(int code) { HostExit(PrepareExit(code)); }

}  // namespace korvelin
