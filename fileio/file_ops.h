#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "fileio/dos_services.h"
#include "fileio/error_reporter.h"

namespace korvelin {

// What a handle variable holds besides an open handle (above 0).
namespace handle_code {
inline constexpr int16_t kNotOpen = 0;
inline constexpr int16_t kFailed = -1;         // a read, write or close failed
inline constexpr int16_t kFileNotFound = -2;   // open: file not found
inline constexpr int16_t kPathNotFound = -3;   // create: path not found
inline constexpr int16_t kNoFreeHandle = -4;
inline constexpr int16_t kAccessDenied = -5;   // on every attempt
// A log the settings do not keep: like a failed handle, writes skip it.
inline constexpr int16_t kLogNotKept = -1;
}  // namespace handle_code

// The file operations every other part of the program goes through. They retry
// for a while when another node holds a file (the "Network Delay ..." notices,
// whose countdown is the pause between attempts), show every failure through
// the reporter with no beep, and carry success or failure in the caller's
// handle variable (the codes above). Read, write, seek and close do nothing on
// a variable at 0 or below; open and create do nothing on one below 0.
class FileOps {
 public:
  FileOps(DosServices& dos, ErrorReporter& reporter) : dos_(dos), reporter_(reporter) {}

  void FileOpen(std::string_view name, int16_t access_mode, int16_t& handle);
  void FileCreate(std::string_view name, int16_t attribute, int16_t& handle);
  void FileClose(int16_t& handle);
  // Reads one block (at most 8192 bytes; read_length 0 or below means the file's
  // size) into text, trailing blanks removed; a block of 8192 bytes ends in
  // " ///EOI///". read_length receives the length requested.
  void FileReadBlock(std::string_view name, int16_t& handle, std::string& text, int32_t& read_length);
  // Writes text without trailing blanks and with CR LF; quiet != 0 means no
  // notices and no retries.
  void FileWriteLine(int16_t quiet, int16_t& handle, std::string_view text);
  void FileSeekEnd(int16_t& handle);
  void FileCopy(std::string_view source, std::string_view destination, CopyMode mode = CopyMode::kBinary);
  void FileDelete(std::string_view name);
  // Removes NULs and blanks from both names (stored back) and renames.
  void FileRename(std::string& old_name, std::string& new_name);

  DosServices& dos() { return dos_; }
  ErrorReporter& reporter() { return reporter_; }

 private:
  DosServices& dos_;
  ErrorReporter& reporter_;
};

// The marker a full 8192-byte block ends with.
inline constexpr std::string_view kEndOfInputMarker = " ///EOI///";
inline constexpr int32_t kMaxReadBlock = 8192;

}  // namespace korvelin
