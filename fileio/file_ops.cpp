#include "fileio/file_ops.h"

#include <string>

#include "fileio/dos_text.h"
#include "platform/text_toolkit.h"

namespace korvelin {
namespace {

constexpr int kOpenAttempts = 5;
constexpr int kCreateAttempts = 6;
constexpr int kReadAttempts = 6;
constexpr int kWriteAttempts = 6;
constexpr int kCopyAttempts = 6;

std::string WithNul(std::string_view name) {
  std::string out(name);
  out += '\0';
  return out;
}

std::string HandleDetail(int16_t handle) { return "DOS File Handle: " + std::to_string(handle); }

std::string PairDetail(std::string_view first, std::string_view second) {
  return std::string(first) + " -> " + std::string(second);
}

}  // namespace

namespace {

// What tells FileOpen and FileCreate apart; the retry pattern is the same.
struct OpenKind {
  DosError not_found_error;  // the DOS error that means the name leads nowhere
  int16_t not_found_code;
  int attempts;
  const char* delay_message;
  const char* final_message;
};

constexpr OpenKind kOpenKind{DosError::kFileNotFound, handle_code::kFileNotFound, kOpenAttempts,
                             "Network Delay Opening File ...", "Unable To Open File!"};
constexpr OpenKind kCreateKind{DosError::kPathNotFound, handle_code::kPathNotFound, kCreateAttempts,
                               "Network Delay Creating File ...", "Unable To Create File!"};

template <typename Attempt>
void OpenWithRetries(ErrorReporter& reporter, const OpenKind& kind, std::string_view name, int16_t& handle,
                            Attempt attempt) {
  if (handle < 0) return;
  int16_t code = 0;
  int attempts = 0;
  for (;;) {
    int16_t opened = 0;
    const int error = attempt(opened);
    if (error == 0) {
      handle = opened;
      return;
    }
    if (error == ToCode(kind.not_found_error)) {
      code = kind.not_found_code;
      reporter.ReportError("Path Not Found!", name, 0, 10);
      break;
    }
    if (error == ToCode(DosError::kNoFreeHandle)) {
      code = handle_code::kNoFreeHandle;
      reporter.ReportError("Insufficient File Handles!", name, 0, 10);
      break;
    }
    if (error != ToCode(DosError::kAccessDenied)) break;
    code = handle_code::kAccessDenied;
    reporter.ReportError(kind.delay_message, name, 0, 5);
    if (++attempts >= kind.attempts) break;
  }
  reporter.ReportError(kind.final_message, name, 0, 5);
  handle = code;
}

}  // namespace

void FileOps::FileOpen(std::string_view name, int16_t access_mode, int16_t& handle) {
  const std::string path = WithNul(name);
  OpenWithRetries(reporter_, kOpenKind, name, handle,
                  [&](int16_t& opened) { return dos_.DosOpen(path, access_mode, opened); });
}

void FileOps::FileCreate(std::string_view name, int16_t /*attribute*/, int16_t& handle) {
  const std::string path = WithNul(name);
  OpenWithRetries(reporter_, kCreateKind, name, handle, [&](int16_t& created) { return dos_.DosCreate(path, 0, created); });
}

void FileOps::FileClose(int16_t& handle) {
  if (handle <= 0) return;
  if (dos_.DosClose(handle) != 0) {
    reporter_.ReportError("Invalid File Handle - File Not Closed!", HandleDetail(handle), 0, 5);
    handle = handle_code::kFailed;
  }
}

void FileOps::FileReadBlock(std::string_view name, int16_t& handle, std::string& text, int32_t& read_length) {
  if (handle <= 0) return;
  if (read_length <= 0) {
    read_length = 0;
    if (dos_.DosFindFirst(WithNul(name), 0) == 0) dos_.DosFoundSize(read_length);
  }
  if (read_length >= kMaxReadBlock) read_length = kMaxReadBlock;
  // An empty file is a file without lines, not a failing read.
  if (read_length <= 0) {
    text.clear();
    return;
  }
  std::string buffer(static_cast<size_t>(read_length), ' ');
  bool ok = false;
  for (int attempt = 1; attempt <= kReadAttempts; ++attempt) {
    int32_t got = 0;
    if (dos_.DosRead(handle, buffer, read_length, got) == 0) {
      ok = true;
      break;
    }
    reporter_.ReportError("Network Delay Reading File ...", HandleDetail(handle), 0, 2);
  }
  if (!ok) {
    reporter_.ReportError("DOS Error Reading File!", HandleDetail(handle), 0, 5);
    (void)dos_.DosClose(handle);
    handle = handle_code::kFailed;
    return;
  }
  text = std::string(Trim(buffer, TrimEnds::kTrailing));
  if (read_length == kMaxReadBlock) text += kEndOfInputMarker;
}

void FileOps::FileWriteLine(int16_t quiet, int16_t& handle, std::string_view text) {
  if (handle <= 0) return;
  std::string line(Trim(text, TrimEnds::kTrailing));
  if (line.size() < 2 || line.compare(line.size() - 2, 2, "\r\n") != 0) line += "\r\n";
  const int32_t length = static_cast<int32_t>(line.size());
  int32_t written = 0;
  bool ok = false;
  for (int attempt = 1; attempt <= kWriteAttempts; ++attempt) {
    if (dos_.DosWrite(handle, line, length, written) == 0) {
      ok = true;
      break;
    }
    if (quiet != 0) break;
    reporter_.ReportError("Network Delay Writting to File ...", HandleDetail(handle), 0, 5);
  }
  if (!ok || written < length) {
    if (quiet == 0) reporter_.ReportError("Error Writting to File!", HandleDetail(handle), 0, 5);
    // Nothing reaches this handle again, so let it go now: an open handle would
    // keep its lock and stop every other writer of the file until we exit.
    (void)dos_.DosClose(handle);
    handle = handle_code::kFailed;
  }
}

void FileOps::FileSeekEnd(int16_t& handle) {
  if (handle <= 0) return;
  if (dos_.DosSeekEnd(handle) != 0) reporter_.ReportError("End Of Record Move Impossible!", HandleDetail(handle), 0, 5);
}

void FileOps::FileCopy(std::string_view source, std::string_view destination, CopyMode mode) {
  for (int attempt = 1; attempt <= kCopyAttempts; ++attempt) {
    if (dos_.DosCopy(source, destination, mode) == 0) return;
    reporter_.ReportError("Network Delay Copying File ...", PairDetail(source, destination), 0, 5);
  }
  reporter_.ReportError("Unable to Copy File!", PairDetail(source, destination), 0, 5);
}

void FileOps::FileDelete(std::string_view name) {
  if (dos_.DosPathExists(name) != 0) return;
  if (dos_.DosDelete(name) != 0) reporter_.ReportError("Unable to Delete File!", name, 0, 5);
}

void FileOps::FileRename(std::string& old_name, std::string& new_name) {
  old_name = RemoveSpaces(RemoveChar(old_name, std::string_view("\0", 1)));
  new_name = RemoveSpaces(RemoveChar(new_name, std::string_view("\0", 1)));
  if (dos_.DosRename(old_name, new_name) != 0)
    reporter_.ReportError("Unable to Rename File!", PairDetail(old_name, new_name), 0, 5);
}

}  // namespace korvelin
