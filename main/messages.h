#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fileio/error_reporter.h"
#include "fileio/file_ops.h"
#include "main/run_logs.h"
#include "platform/console.h"

namespace korvelin {

// The line a failure leaves in the logs: "  >>ERROR: message (detail)".
std::string ErrorLine(std::string_view message, std::string_view detail);

// The errorlevel a ResultCode leaves the program with: a negative code 255,
// every code 0 when failed archives are renamed, else the code's low byte.
int ErrorlevelFor(int code, bool rename_bad_archives);

// Shows failures in the message box and records them in both logs and in the
// description file's failure note; ends the program with its errorlevel.
class Messages final : public ErrorReporter {
 public:
  Messages(Console& console, LogHandles& logs) : console_(console), logs_(logs) {}

  // The file operations come after the reporter they report through.
  void AttachFiles(FileOps* files) { files_ = files; }
  void SetDescriptionFile(std::string path) { description_file_ = std::move(path); }
  void SetRenameBadArchives(bool on) { rename_bad_archives_ = on; }

  void ReportError(std::string_view message, std::string_view detail, int beeps, int seconds) override;

  // Clears the screen, says "Exiting with Errorlevel N." and ends the process.
  [[noreturn]] void ExitWithErrorlevel(int code);
  // The same without ending the process, for the tests: returns the errorlevel.
  int PrepareExit(int code);

 private:
  Console& console_;
  LogHandles& logs_;
  FileOps* files_ = nullptr;
  std::string description_file_;
  bool rename_bad_archives_ = false;
};

}  // namespace korvelin
