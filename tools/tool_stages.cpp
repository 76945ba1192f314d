/*
 * Runs the unzip, zip and scan tools as stages and turns each run's captured errorlevel into a
 * ResultCode. Each stage builds its command text and batch lines, hands a ToolRun to RunTool, and
 * reads the errorlevel only when RunTool returned 0. ReadOutcome looks the number up in that
 * stage's table, reports a listed failure through the context's reporter, and lets the stage write
 * its success line to the logs only for errorlevel 0. ZipStage also deletes a leftover replacement
 * archive whenever its result is not 0.
 */
#include "tools/tool_stages.h"

#include <span>

#include "fileio/result_codes.h"
#include "fileio/text_tokens.h"
#include "platform/replacement_name.h"
#include "tools/tool_output_filter.h"
#include "tools/tool_runner.h"

namespace korvelin {
namespace {

// Picks which text goes under the message in the error report: the archive name, or the switches
// when the tool rejected its parameters.
enum class Detail { kArchiveName, kSwitches };

// One row of a stage's errorlevel table: the number the ladder left, the
// ResultCode and the message after the upper-case mode label.
struct ErrorlevelRow {
  // The errorlevel number compared with context.CapturedErrorlevel; an errorlevel appears at most
  // once in each table.
  int16_t captured;
  int16_t result;
  std::string_view message;
  Detail detail;
};

// Rows are searched in order and the first match wins; an errorlevel missing from the table, such
// as 3 here, gives Verdict::kUnlisted.
constexpr ErrorlevelRow kUnzipTable[] = {
    {1, result_code::kUnzipCrcFailed, "Zip Failed CRC Check!", Detail::kArchiveName},
    {2, result_code::kUnzipZipError, "Error in Zip File!", Detail::kArchiveName},
    {4, result_code::kUnzipNoMemory, "Insufficient Memory!", Detail::kArchiveName},
    {9, result_code::kUnzipArchiveMissing, "Archive File Missing!", Detail::kArchiveName},
    {10, result_code::kUnzipBadParameters, "Illegal Parameters Specified!", Detail::kSwitches},
    {11, result_code::kUnzipNoFiles, "No Files in Archive to Test!", Detail::kArchiveName},
    {50, result_code::kUnzipDiskFull, "Disk Full!", Detail::kArchiveName},
    {51, result_code::kUnzipUnexpectedEof, "Unexpected EOF in Zip File!", Detail::kArchiveName},
};

constexpr ErrorlevelRow kZipTable[] = {
    {1, result_code::kZipBadName, "Bad File Name or File Spec!", Detail::kArchiveName},
    {2, result_code::kZipZipError, "Error in Zip File!", Detail::kArchiveName},
    {4, result_code::kZipNoMemory, "Insufficient Memory!", Detail::kArchiveName},
    {12, result_code::kZipNothingToDelete, "No Files to Delete!", Detail::kArchiveName},
    {13, result_code::kZipFileNotFound, "File Not Found!", Detail::kArchiveName},
    {14, result_code::kZipDiskFull, "Disk Full!", Detail::kArchiveName},
    {15, result_code::kZipReadOnly, "Archive is Read-Only!", Detail::kArchiveName},
    {16, result_code::kZipBadParameters, "Bad or Illegal Parameters!", Detail::kSwitches},
    {17, result_code::kZipTooManyFiles, "Too Many Files!", Detail::kArchiveName},
};

// Errorlevel 1 produces the message "     SCAN: One or More Virii Found!" once the upper-cased
// label is put in front of it.
constexpr ErrorlevelRow kScanTable[] = {
    {1, result_code::kVirusFound, "One or More Virii Found!", Detail::kArchiveName},
    {2, result_code::kScanAbnormalEnd, "Abnormal Termination!", Detail::kArchiveName},
};

// kUnlisted passes with a result of 0 but writes no success line.
enum class Verdict { kSuccess, kFailure, kUnlisted };

struct Outcome {
  Verdict verdict;
  int16_t result;
};

// Reads the captured errorlevel and turns it into the stage's ResultCode,
// showing the failure. A number the table does not list passes without a
// success line, as the ladders never leave one.
Outcome ReadOutcome(ToolContext& context, std::string_view mode_label, std::span<const ErrorlevelRow> table,
                    std::string_view archive_name, std::string_view switches) {
  // On success this fills context.CapturedErrorlevel, which the rest of the function reads.
  const ErrorlevelRead read = ReadErrorlevel(context.files, context.work.ErrorlevelFile, context.CapturedErrorlevel);
  // The error box names the capture file, makes no beeps and stays up for 5 seconds, like the
  // table failures below.
  if (read == ErrorlevelRead::kNoNumber) {
    // The ladder could not write its number (a full disk): no verdict came back.
    context.reporter.ReportError("Errorlevel Capture File Missing!", context.work.ErrorlevelFile, 0, 5);
    return {Verdict::kFailure, result_code::kNotChecked};
  }
  // Every other failed read also gives kNotChecked, but shows no box.
  if (read != ErrorlevelRead::kRead) return {Verdict::kFailure, result_code::kNotChecked};
  if (context.CapturedErrorlevel == 0) return {Verdict::kSuccess, 0};
  for (const ErrorlevelRow& row : table) {
    if (row.captured != context.CapturedErrorlevel) continue;
    // For example, a scan that leaves errorlevel 2 reports "     SCAN: Abnormal Termination!" with
    // the archive name and returns kScanAbnormalEnd.
    const std::string message = UpperCase(mode_label) + std::string(row.message);
    // Only the rows for bad parameters (unzip 10, zip 16) show the switches, because the switches
    // are what the tool rejected.
    context.reporter.ReportError(message, row.detail == Detail::kSwitches ? switches : archive_name, 0, 5);
    return {Verdict::kFailure, row.result};
  }
  // Result 0, so callers treat the run as passed.
  return {Verdict::kUnlisted, 0};
}

// The title-case name for the command text; the caller's name becomes upper case.
std::string PkCommand(std::string_view tool_word, std::string_view switches, std::string& archive_name) {
  std::string title = archive_name;
  TitleCase(title);
  archive_name = UpperCase(title);
  return std::string(tool_word) + " " + std::string(switches) + " " + title;
}

}  // namespace

int16_t UnzipStage(ToolContext& context, std::string_view mode, std::string& archive_name, std::string_view switches,
                   std::string_view extra, std::string_view taglines_to_keep, TaglineCapture capture) {
  const std::string command = PkCommand("Pkunzip", switches, archive_name);
  ToolRun run{mode, command, archive_name, extra, UnzipBatchLines(command, extra, context.work),
              ToolScreen::kCaptured, taglines_to_keep, capture};
  // A nonzero RunTool result is returned unchanged and the errorlevel file is not read.
  if (const int16_t failed = RunTool(context, run); failed != 0) return failed;

  const std::string label = ModeLabel(mode);
  const Outcome outcome = ReadOutcome(context, label, kUnzipTable, archive_name, switches);
  if (outcome.verdict == Verdict::kSuccess) {
    FileOps& files = context.files;
    LogHandles& logs = context.logs;
    const std::string line = SuccessLine(label, archive_name);
    // A Test run puts a blank line in both logs and also writes the success line to the extended
    // log; other modes write it to the standard log only.
    if (mode == "Test") {
      files.FileWriteLine(0, logs.StdLogHandle, "");
      files.FileWriteLine(0, logs.ExtLogHandle, "");
      files.FileWriteLine(0, logs.ExtLogHandle, line);
    }
    files.FileWriteLine(0, logs.StdLogHandle, line);
  }
  // 0 on success or on an unlisted errorlevel, otherwise the row's code or kNotChecked.
  return outcome.result;
}

int16_t ZipStage(ToolContext& context, std::string_view mode, std::string& archive_name, std::string_view switches,
                 std::string_view extra, std::string_view taglines_to_keep, TaglineCapture capture) {
  const std::string command = PkCommand("Pkzip", switches, archive_name);
  ToolRun run{mode, command, archive_name, extra, ZipBatchLines(command, extra, context.work),
              ToolScreen::kCaptured, taglines_to_keep, capture};
  // Held in a variable rather than returned early, so the cleanup below runs for a RunTool failure
  // as well as for a table failure.
  int16_t result = RunTool(context, run);
  if (result == 0) {
    const std::string label = ModeLabel(mode);
    const Outcome outcome = ReadOutcome(context, label, kZipTable, archive_name, switches);
    if (outcome.verdict == Verdict::kSuccess)
      context.files.FileWriteLine(0, context.logs.StdLogHandle, SuccessLine(label, archive_name));
    result = outcome.result;
  }
  // A PKZIP that was killed (at the time limit, or by a stop) could not take
  // its new archive away again: the half-written file beside the upload goes.
  if (result != 0) {
    // The archive name is resolved to a host path, and the removal is attempted only when that
    // file exists.
    if (auto archive = context.files.dos().host().Resolve(archive_name); archive && archive->exists)
      RemoveLeftoverReplacement(archive->host);
  }
  return result;
}

// The archive name appears only in messages and log lines; the tool scans the directory given in
// the command.
int16_t ScanStage(ToolContext& context, std::string_view archive_name, std::string_view directory,
                  std::string_view switches, std::string_view scan_version) {
  const std::string command = "Scan " + std::string(directory) + " " + std::string(switches);
  // ToolScreen::kLive writes the report into the output window as it comes, and no taglines are
  // kept.
  ToolRun run{"Scan", command, archive_name, "", ScanBatchLines(command, context.work), ToolScreen::kLive, "",
              TaglineCapture::kIgnore};
  if (const int16_t failed = RunTool(context, run); failed != 0) return failed;

  const std::string label = ModeLabel("Scan");
  const Outcome outcome = ReadOutcome(context, label, kScanTable, archive_name, switches);
  if (outcome.verdict == Verdict::kSuccess) {
    // With version "0.0V00" the logged line is "     Scan: ARCHIVE.ZIP   Ok  (Version 0.0V00)".
    std::string line = SuccessLine(label, UpperCase(archive_name));
    if (!scan_version.empty()) line += "  (Version " + std::string(scan_version) + ")";
    // The same line goes to the extended log first, then to the standard log.
    context.files.FileWriteLine(0, context.logs.ExtLogHandle, line);
    context.files.FileWriteLine(0, context.logs.StdLogHandle, line);
  }
  return outcome.result;
}

}  // namespace korvelin
