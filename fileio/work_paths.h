#pragma once

#include <string>

namespace korvelin {

// The run's own directory and the temporary files kept directly inside it.
struct WorkArea {
  std::string StartDrive;      // "C:"
  std::string StartDirectory;  // without drive and leading backslash, empty in the root
  std::string WorkDirectory;   // "C:\Ko472913"
  std::string ScreenDumpFile;
  std::string BatchFile;
  std::string ExtendedTempFile;
  std::string ErrorlevelFile;
  std::string CommentTempFile;
  std::string WildSwapFile;
  std::string PosiSwapFile;
  std::string KeepListFile;
  // The run's lines of the standard log, moved into the log at the end.
  std::string StdLogRecordFile;
  bool disclaimer_copy_made = false;
  bool add_copy_made = false;
};

}  // namespace korvelin
