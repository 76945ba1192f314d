#include "pipeline/failed_archive_name.h"

#include "fileio/dos_text.h"
#include "fileio/text_tokens.h"

namespace korvelin {
namespace {

constexpr size_t kBaseNameLength = 8;

std::string PairDetail(std::string_view from, std::string_view to) {
  return std::string(from) + " -> " + std::string(to);
}

}  // namespace

std::string FailedArchiveName(std::string_view base_name, std::string_view extension, int attempt) {
  const std::string base = RemoveSpaces(base_name);
  if (base.empty() || attempt < 0) return {};
  if (attempt == 0) return base + "." + std::string(extension);
  const std::string number = std::to_string(attempt);
  if (number.size() >= kBaseNameLength) return {};
  return base.substr(0, kBaseNameLength - number.size()) + number + "." + std::string(extension);
}

bool RenameFailedArchive(FileOps& files, std::string_view drive, std::string_view directory,
                         std::string_view archive_name, std::string_view base_name, std::string_view extension) {
  DosServices& dos = files.dos();
  // Names are cleaned as FileRename cleans them.
  const std::string old_name = RemoveSpaces(std::string(drive) + std::string(directory) + std::string(archive_name));
  const std::string first_choice =
      RemoveSpaces(std::string(drive) + std::string(directory) + FailedArchiveName(base_name, extension, 0));
  for (int attempt = 0; attempt < kFailedNameAttempts; ++attempt) {
    const std::string name = FailedArchiveName(base_name, extension, attempt);
    if (name.empty()) continue;
    const std::string new_name = RemoveSpaces(std::string(drive) + std::string(directory) + name);
    // An archive that already has its failure name keeps it.
    if (UpperCase(new_name) == UpperCase(old_name)) return true;
    if (dos.DosPathExists(new_name) == 0) continue;
    if (dos.DosRename(old_name, new_name) == 0) return true;
    // Taken by another node between the look and the rename: count on.
    // Anything else is the directory refusing, which no other name mends.
    if (dos.DosPathExists(new_name) != 0) break;
  }
  files.reporter().ReportError("Unable to Rename File!", PairDetail(old_name, first_choice), 0, 5);
  return false;
}

}  // namespace korvelin
