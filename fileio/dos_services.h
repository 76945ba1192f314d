#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_host.h"
#include "platform/dos_search.h"

namespace korvelin {

// How DosCopy takes the bytes: as they are, or as text whose lone LF line
// ends (a Unix editor's) become CR LF, as DOS text wants them.
enum class CopyMode { kBinary, kText };

// The single DOS services the program is written against, with their result
// conventions: "0/-1" operations give 0 or -1, "code" operations 0 or the DOS
// error code. No retries, no messages, no screen output. One search state for
// the whole program, as DOS had.
//
// Texts handed to DosOpen, DosCreate and DosFindFirst must end in a NUL
// character, as the callers append one; other paths may carry one or not.
class DosServices {
 public:
  explicit DosServices(DosHost& host) : host_(host) {}

  DosHost& host() { return host_; }
  const DosHost& host() const { return host_; }

  // Files and searches.
  int DosPathExists(std::string_view path) const;                        // 0/-1
  int DosDirExists(std::string_view path) const;                         // 0/-1
  int DosFindFirst(std::string_view pattern, int attributes);             // code
  int DosFindNext();                                                     // code
  void DosFoundName(std::string& text) const;
  void DosFoundSize(int32_t& size) const;
  int DosOpen(std::string_view path, int access_mode, int16_t& handle);   // code
  int DosCreate(std::string_view path, int attributes, int16_t& handle);  // code
  int DosClose(int16_t handle);                                          // code
  int DosRead(int16_t handle, std::string& buffer, int32_t count, int32_t& count_read);            // code
  int DosWrite(int16_t handle, std::string_view text, int32_t count, int32_t& count_written);      // code
  int DosSeekEnd(int16_t handle);                                        // code
  int32_t DosFileLength(int16_t handle);
  int DosDelete(std::string_view path);                                  // 0/-1
  int DosRename(std::string_view old_path, std::string_view new_path);   // 0/-1
  int DosCopy(std::string_view source, std::string_view destination,
              CopyMode mode = CopyMode::kBinary);                        // 0/-1

  // Long host names. The host name of the file a DOS path names (its own name
  // for an 8.3 file, the long name behind an alias); empty when nothing is there.
  std::string DosHostName(std::string_view path) const;
  // Renames the file to another host name in the same directory, never
  // replacing a file that is there already. The new name is taken as it is:
  // one directory entry, at most 255 bytes, nothing that reaches elsewhere.
  // code: 0, 80 when the new name is taken, -1 for a name that is not one
  // entry or a file that is not there, else the host's reason.
  int DosRenameToHostName(std::string_view path, std::string_view new_host_name);
  // Fixes the DOS name of the entry the search stands on to its host file for
  // the rest of the run (see DosHost::Pin).
  void DosPinFound();

  // Directories, drives, process.
  int DosMakeDir(std::string_view path);    // 0/-1
  int DosRemoveDir(std::string_view path);  // 0/-1
  int DosChangeDir(std::string_view path);  // 0/-1
  std::string DosCurrentDrive() const;      // "C:"
  std::string DosCurrentDir() const;        // "BBS\UPLOAD", empty in the root
  void DosSelectDrive(std::string_view drive);
  // Free bytes of the drive, capped at 2^31-1 so that today's disks never
  // wrap negative; -1 for an invalid drive or an empty text.
  int32_t DosFreeBytes(std::string_view drive) const;
  [[noreturn]] void DosExit(int errorlevel);

 private:
  DosHost& host_;
  std::vector<FoundEntry> search_results_;
  size_t search_index_ = 0;
  bool search_valid_ = false;
};

}  // namespace korvelin
