#include "main/run_logs.h"

#include <cstdint>
#include <optional>

#include "fileio/dos_text.h"
#include "fileio/result_codes.h"
#include "fileio/text_tokens.h"
#include "platform/host_append.h"
#include "platform/host_file.h"
#include "platform/text_toolkit.h"

namespace korvelin {
namespace {

constexpr char kMiddleDot = static_cast<char>(250);  // code page 437
constexpr size_t kSeparatorLength = 62;
constexpr int kAppendOpenAttempts = 5;
constexpr size_t kReadChunk = 65536;
constexpr char kTextEnd = 0x1A;  // DOS text files end at Ctrl-Z

std::string TimeOfDay(const LocalDateTime& now) { return TwoDigits(now.hour) + ":" + TwoDigits(now.minute); }

// The whole source as DOS text: up to the first Ctrl-Z. Empty optional when
// it could not be read.
std::optional<std::string> ReadSource(int handle) {
  std::string text;
  std::string chunk(kReadChunk, '\0');
  for (;;) {
    auto got = HostRead(handle, chunk.data(), chunk.size());
    if (!got) return std::nullopt;
    if (*got == 0) break;
    text.append(chunk, 0, *got);
  }
  if (const size_t end = text.find(kTextEnd); end != std::string::npos) text.resize(end);
  return text;
}

// Every line ended by CR LF (a lone LF ends a line too), trailing blanks gone;
// a last line without its end gets one.
std::string AsCrLfLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  size_t from = 0;
  while (from < text.size()) {
    size_t end = text.find('\n', from);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r' && end < text.size()) line.remove_suffix(1);
    out.append(Trim(line, TrimEnds::kTrailing));
    out.append("\r\n");
    from = next;
  }
  return out;
}

}  // namespace

std::vector<std::string> LogHeader(LogKind kind, const RunSettings& settings, const LocalDateTime& now) {
  if (kind == LogKind::kExt) {
    return {"", "* Korvelin " + std::string(kProgramVersion) + ": " + DateText("W", now) + " " + DateText("N", now) +
                    " @" + TimeOfDay(now)};
  }
  std::string summary = TwoDigits(now.month) + "-" + TwoDigits(now.day) + "-" + std::to_string(now.year) + " @" +
                        TimeOfDay(now) + " (" + settings.NodeNumber + ")";
  if (settings.RunMode == "T") summary += " (TEST)";
  if (settings.RunMode == "U") summary += " (UPLOAD)";
  summary += " Activity Summary";
  std::vector<std::string> lines = {std::string(kSeparatorLength, kMiddleDot), summary};
  if (settings.CallerName.size() > 1) {
    // The caller's texts come from the drop file as the board wrote them.
    lines.push_back("User Info: " + LogSafeText(settings.CallerName) + " (" + LogSafeText(settings.CallerSpeed) + ") " +
                    LogSafeText(settings.CallerLocation));
  }
  return lines;
}

void OpenLog(LogKind kind, std::string_view file, std::string_view keep, int16_t& handle, const RunSettings& settings,
             FileOps& files, const Clock& clock) {
  if (!IsYes(keep)) {
    handle = handle_code::kLogNotKept;
    return;
  }
  if (handle < 0) handle = 0;
  if (files.dos().DosPathExists(file) != 0) {
    files.FileCreate(file, 0, handle);
  } else {
    files.FileOpen(file, 1, handle);
    files.FileSeekEnd(handle);
    if (handle > 0) {
      const int64_t limit_bytes = static_cast<int64_t>(NumericValue(settings.MaxStdLogSize)) * 1024;
      if (files.dos().DosFileLength(handle) >= limit_bytes) {
        files.FileClose(handle);
        files.FileCreate(file, 0, handle);
      }
    }
  }
  if (handle <= 0) return;
  for (const std::string& line : LogHeader(kind, settings, clock.Now())) files.FileWriteLine(0, handle, line);
}

namespace {

// The source as CR LF lines, read whole before any target is taken; empty
// optional (after its notice) when it could not be read.
std::optional<std::string> ReadSourceLines(DosServices& dos, ErrorReporter& reporter, std::string_view source) {
  auto from = dos.host().Resolve(source);
  if (!from || !from->exists) return std::nullopt;
  std::optional<std::string> text;
  if (auto in = HostOpenFile(from->host, FileAccess::kRead)) {
    text = ReadSource(*in);
    (void)HostClose(*in);
  }
  if (!text) {
    reporter.ReportError("Unable To Open File!", source, 0, 5);
    return std::nullopt;
  }
  return AsCrLfLines(*text);
}

enum class TargetOpen { kOpened, kVetoed, kFailed };

// Opens the target for appending under its write lock, with the delay notice
// as the pause while another node holds it; with a veto, only while no file
// of that name exists once the lock is held.
TargetOpen OpenTarget(DosServices& dos, ErrorReporter& reporter, std::string_view target, std::string_view veto,
                      int& out) {
  auto to = dos.host().Resolve(target);
  if (!to) {
    reporter.ReportError("Path Not Found!", target, 0, 10);
    reporter.ReportError("Unable To Open File!", target, 0, 5);
    return TargetOpen::kFailed;
  }
  std::optional<std::string> veto_host;
  if (!veto.empty()) {
    if (auto resolved = dos.host().Resolve(veto)) veto_host = resolved->host;
  }
  for (int attempt = 1;; ++attempt) {
    auto opened = veto_host ? HostOpenForAppendUnless(to->host, *veto_host) : HostOpenForAppend(to->host);
    if (opened) {
      out = *opened;
      return TargetOpen::kOpened;
    }
    if (opened.error() == DosError::kFileExists && veto_host) return TargetOpen::kVetoed;
    if (opened.error() != DosError::kAccessDenied) break;
    reporter.ReportError("Network Delay Opening File ...", target, 0, 5);
    if (attempt >= kAppendOpenAttempts) break;
  }
  reporter.ReportError("Unable To Open File!", target, 0, 5);
  return TargetOpen::kFailed;
}

bool WriteWhole(int fd, const std::string& lines) {
  auto written = HostWrite(fd, lines.data(), lines.size());
  return written && *written == lines.size();
}

}  // namespace

AppendOutcome AppendFile(std::string_view source, std::string_view target, FileOps& files,
                         std::string_view unless_exists) {
  DosServices& dos = files.dos();
  ErrorReporter& reporter = files.reporter();
  if (dos.DosPathExists(source) != 0) return AppendOutcome::kNoSource;
  if (auto from = dos.host().Resolve(source); !from || !from->exists) return AppendOutcome::kNoSource;

  // The source is read whole before the target is taken, so the lock is held
  // only for the write, and a file appended to itself is copied once.
  const std::optional<std::string> lines = ReadSourceLines(dos, reporter, source);
  if (!lines) return AppendOutcome::kFailed;

  int out = -1;
  switch (OpenTarget(dos, reporter, target, unless_exists, out)) {
    case TargetOpen::kVetoed:
      return AppendOutcome::kVetoed;
    case TargetOpen::kFailed:
      return AppendOutcome::kFailed;
    case TargetOpen::kOpened:
      break;
  }
  const bool whole = WriteWhole(out, *lines);
  const bool closed = HostClose(out) == DosError::kNone;
  if (!whole || !closed) {
    reporter.ReportError("Error Writting to File!", target, 0, 5);
    return AppendOutcome::kFailed;
  }
  return AppendOutcome::kAppended;
}

void FinishStandardLog(const RunSettings& settings, std::string_view record_file, LogHandles& handles,
                       FileOps& files) {
  DosServices& dos = files.dos();
  ErrorReporter& reporter = files.reporter();
  files.FileClose(handles.StdLogHandle);
  handles.StdLogHandle = 0;
  if (!IsYes(settings.KeepResultLog) || dos.DosPathExists(record_file) != 0) {
    if (!IsYes(settings.KeepResultLog)) handles.StdLogHandle = handle_code::kLogNotKept;
    return;
  }
  const std::optional<std::string> lines = ReadSourceLines(dos, reporter, record_file);
  files.FileDelete(record_file);
  if (!lines) return;
  int out = -1;
  if (OpenTarget(dos, reporter, settings.StdLogFile, {}, out) != TargetOpen::kOpened) return;
  // The size limit is looked at under the lock, just before this run's lines.
  const int64_t limit_bytes = static_cast<int64_t>(NumericValue(settings.MaxStdLogSize)) * 1024;
  if (auto length = HostFileLength(out); length && *length >= limit_bytes) (void)HostTruncate(out);
  if (!WriteWhole(out, *lines) || out > INT16_MAX) {
    if (out <= INT16_MAX) reporter.ReportError("Error Writting to File!", settings.StdLogFile, 0, 5);
    (void)HostClose(out);
    return;
  }
  handles.StdLogHandle = static_cast<int16_t>(out);
}

bool FinishPassFailLogs(int16_t result, const RunSettings& settings, std::string_view extended_temp_file,
                        LogHandles& handles, FileOps& files) {
  DosServices& dos = files.dos();
  files.FileClose(handles.ExtLogHandle);
  handles.ExtLogHandle = 0;

  // A passed report goes into the pass file only while there is no fail
  // file, as seen under the pass file's lock: a fail file another node makes
  // meanwhile takes this report too. Either way it lands in exactly one file.
  bool to_pass_file = false;
  bool stored = true;
  if (result == 0) {
    const AppendOutcome outcome =
        AppendFile(extended_temp_file, settings.PassLogFile, files, settings.FailLogFile);
    to_pass_file = outcome != AppendOutcome::kVetoed;
    stored = outcome != AppendOutcome::kFailed;
  }
  if (IsVirus(result)) {
    if (settings.RunMode == "U") (void)AppendFile(settings.VirusCommentUpload, extended_temp_file, files);
    if (settings.RunMode == "T") (void)AppendFile(settings.VirusCommentTest, extended_temp_file, files);
  }
  if (!to_pass_file) {
    // The rename refuses to replace a fail file that exists already; the
    // reports gathered in the pass file then stay there, and are reported.
    if (dos.DosPathExists(settings.PassLogFile) == 0) {
      std::string old_name = settings.PassLogFile;
      std::string new_name = settings.FailLogFile;
      files.FileRename(old_name, new_name);
    }
    stored = AppendFile(extended_temp_file, settings.FailLogFile, files) != AppendOutcome::kFailed;
  }
  return stored;
}

}  // namespace korvelin
