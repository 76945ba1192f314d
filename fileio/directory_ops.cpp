#include "fileio/directory_ops.h"

#include <string>

#include "fileio/result_codes.h"
#include "platform/dos_name.h"
#include "platform/text_toolkit.h"

namespace korvelin {
namespace {

std::string TrimmedUpper(std::string_view text) { return UpperDos(Trim(text)); }

}  // namespace

int MakeDirectory(DosServices& dos, ErrorReporter& reporter, std::string_view path) {
  if (dos.DosDirExists(path) == 0) return 0;
  if (dos.DosMakeDir(path) == 0) return 0;
  reporter.ReportError("Unable To Create Directory!", path, 0, 10);
  return result_code::kNotChecked;
}

void ChangeDriveAndDirectory(DosServices& dos, ErrorReporter& reporter, std::string_view drive_text,
                             std::string_view directory_text) {
  std::string drive = TrimmedUpper(drive_text);
  std::string directory = TrimmedUpper(directory_text);
  if (!drive.empty()) {
    dos.DosSelectDrive(drive.substr(0, 1));
  } else {
    drive = dos.DosCurrentDrive();
  }
  if (directory.empty()) return;
  if (directory.rfind(drive, 0) == 0) directory.erase(0, drive.size());
  if (directory.empty() || directory.front() != '\\') directory.insert(directory.begin(), '\\');
  if (directory.size() > 1 && directory.back() == '\\') directory.pop_back();
  // The directory is changed on the selected drive, which is the current one now
  // (or stays the old one when the selection was refused, as on DOS).
  if (dos.DosChangeDir(directory) != 0) reporter.ReportError("Directory Move Impossible!", directory, 0, 10);
}

}  // namespace korvelin
