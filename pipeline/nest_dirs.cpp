#include "pipeline/nest_dirs.h"

#include <cstdio>

#include "fileio/directory_ops.h"
#include "fileio/result_codes.h"
#include "fileio/text_tokens.h"
#include "platform/host_tree.h"
#include "platform/text_toolkit.h"

namespace korvelin {

std::string NestDirName(std::string_view work_directory, int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%08d", number);
  return std::string(work_directory) + "\\" + digits + ".Chk";
}

int MakeNestDir(NestStack& stack, DosServices& dos, ErrorReporter& reporter, std::string_view work_directory,
                std::string& nest_directory) {
  ++stack.NestDirCount;
  nest_directory = NestDirName(work_directory, stack.NestDirCount);
  return MakeDirectory(dos, reporter, nest_directory) == 0 ? 0 : result_code::kNotChecked;
}

void RemoveNestDirs(NestStack& stack, FileOps& files, std::string_view work_directory) {
  DosServices& dos = files.dos();
  for (int number = stack.NestDirCount; number >= 1; --number) {
    const std::string directory = NestDirName(work_directory, number);
    // A directory that was never made (its creation failed) has nothing to remove.
    if (dos.DosPathExists(directory) != 0) continue;
    int16_t handle = 0;
    files.FileCreate(directory + "\\Korvelin.Tmp", 0, handle);
    files.FileClose(handle);
    if (dos.DosFindFirst(directory + "\\*.*" + '\0', 0) == 0) {
      do {
        std::string name(12, ' ');
        dos.DosFoundName(name);
        name = std::string(Trim(name, TrimEnds::kTrailing));
        // The search state is shared: delete through the DOS service, which
        // starts no search of its own.
        if (!name.empty()) (void)dos.DosDelete(directory + "\\" + name);
      } while (dos.DosFindNext() == 0);
    }
    if (dos.DosRemoveDir(directory) != 0) {
      // What the DOS view cannot reach (subdirectories, names that are not
      // 8.3, entries without write permission) is cleared on the host, so an
      // archive's odd members never leave a nest directory behind.
      auto resolved = dos.host().Resolve(directory);
      if (resolved && resolved->exists) (void)HostEmptyDirectory(resolved->host);
      if (dos.DosRemoveDir(directory) != 0)
        files.reporter().ReportError("Unable to Remove Nest Directory!", directory, 0, 10);
    }
  }
  stack.NestDirCount = 0;
}

int CheckFreeSpace(NestStack& stack, DosServices& dos, ErrorReporter& reporter, std::string& drive,
                   std::string_view percent, int32_t archive_size) {
  drive = UpperCase(drive);
  const int32_t free_bytes = dos.DosFreeBytes(drive.substr(0, 1));
  const double required = static_cast<double>(archive_size) * static_cast<double>(NumericValue(percent)) / 100.0;
  if (free_bytes >= 0 && static_cast<double>(free_bytes) >= required) return 0;
  const int level = stack.Level;
  const int position = stack.LevelPos(level);
  const std::string name = position >= 0 && position <= stack.wildcard_array_size()
                               ? std::string(stack.LevelArchives(level, position).name.data(), 12)
                               : std::string();
  reporter.ReportError("Insuficient Drive Space Available!", name, 0, 10);
  return result_code::kInsufficientSpace;
}

}  // namespace korvelin
