#include "pipeline/input_expansion.h"

#include <vector>

#include "fileio/directory_ops.h"
#include "fileio/dos_text.h"
#include "fileio/result_codes.h"
#include "fileio/text_tokens.h"
#include "pipeline/failed_archive_name.h"
#include "pipeline/long_name_rename.h"
#include "pipeline/zip_directory_probe.h"
#include "platform/text_toolkit.h"

namespace korvelin {
namespace {

constexpr size_t kDirectoryField = 64;

// The directory with "." and ".." applied, beginning and ending in "\";
// ".." never climbs above the root.
std::string NormalDirectory(std::string_view directory) {
  std::vector<std::string_view> parts;
  size_t at = 0;
  while (at <= directory.size()) {
    const size_t end = std::min(directory.find('\\', at), directory.size());
    const std::string_view part = directory.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string out = "\\";
  for (std::string_view part : parts) {
    out += part;
    out += '\\';
  }
  return out;
}

template <size_t N>
void PutField(std::array<char, N>& field, std::string_view text) {
  field.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), N), field.begin());
}

std::string RefuseSpec(ErrorReporter& reporter, std::string_view spec) {
  reporter.ReportError("FileSpec Name Longer Than 8 Characters!", spec, 0, 10);
  return {};
}

}  // namespace

bool HasArchiveSignature(std::string_view first_bytes) {
  return first_bytes == std::string_view("PK\x03\x04", 4) || first_bytes == std::string_view("MZ\xEF\x01", 4);
}

int CheckSpecName(NestStack& stack, DosServices& dos, ErrorReporter& reporter, std::string_view spec,
                  std::string& drive, std::string& directory) {
  ArchivePath& path = stack.LevelPath(stack.Level);
  if (SplitPath(spec, path) != 0) {
    RefuseSpec(reporter, spec);
    return result_code::kNotChecked;
  }
  drive = UpperCase(path.Drive());
  directory = path.Directory();
  // A relative directory lies below the current directory of its drive, so
  // that the change of directory, the search and the signature reads all
  // mean the same place.
  if (!directory.empty() && directory.front() != '\\') {
    const char letter = drive.empty() ? dos.host().CurrentDrive() : drive.front();
    const std::string current = dos.host().IsDriveMapped(letter) ? dos.host().CurrentDir(letter) : std::string();
    directory = "\\" + current + (current.empty() ? "" : "\\") + directory;
  }
  if (!directory.empty()) {
    directory = NormalDirectory(directory);
    if (directory.size() > kDirectoryField) {
      RefuseSpec(reporter, spec);
      return result_code::kNotChecked;
    }
  }
  ChangeDriveAndDirectory(dos, reporter, drive, directory);
  if (drive.empty()) drive = dos.DosCurrentDrive();
  if (directory.empty()) directory = dos.DosCurrentDir();
  if (directory.empty() || directory.front() != '\\') directory.insert(directory.begin(), '\\');
  if (directory.back() != '\\') directory += '\\';
  if (directory.size() > kDirectoryField) {
    RefuseSpec(reporter, spec);
    return result_code::kNotChecked;
  }
  PutField(path.drive, drive);
  PutField(path.directory, directory);
  return 0;
}

int CheckArchiveName(NestStack& stack, ErrorReporter& reporter, std::string_view full_name) {
  const std::string name = RemoveSpaces(Trim(full_name, TrimEnds::kTrailing));
  if (SplitPath(name, stack.LevelPath(stack.Level)) != 0) {
    reporter.ReportError("Archive Name Longer Than 8 Characters!", name, 0, 10);
    return result_code::kNotChecked;
  }
  return 0;
}

int ExpandSpec(NestStack& stack, FileOps& files, std::string_view spec, ListMode list_mode, std::string_view drive,
               std::string_view directory, const ExpansionSettings& settings, int16_t& count) {
  DosServices& dos = files.dos();
  ErrorReporter& reporter = files.reporter();
  const bool top_level = stack.AtTopLevel();
  const int level = stack.Level;
  count = 0;

  // The name part of the specification, searched for in the completed directory.
  const size_t cut = spec.find_last_of("\\:");
  const std::string_view name_part = cut == std::string_view::npos ? spec : spec.substr(cut + 1);
  const std::string folder = std::string(drive) + std::string(directory);
  int result = 0;
  const int search = dos.DosFindFirst(folder + std::string(name_part) + '\0', 0);
  if (search != 0) {
    reporter.ReportError("Invalid Path or No Matching Files!", spec, 0, 5);
    result = settings.rename_bad_archives == "Y"   ? 0
             : settings.rename_bad_archives == "N" ? result_code::kNoMatchingFiles
                                                   : search;
  } else {
    int next = 1;
    do {
      std::string found(12, '\0');
      dos.DosFoundName(found);
      int32_t size = 0;
      dos.DosFoundSize(size);
      const size_t nul = found.find('\0');
      if (nul != std::string::npos) found.resize(nul);
      found = RemoveChar(RemoveSpaces(Trim(found, TrimEnds::kTrailing)), std::string_view("\0", 1));
      if (found.empty() || found.front() == '.') continue;
      // An upload stays the file this search found, whatever another node
      // adds to the directory while the run works on it.
      if (top_level && list_mode == ListMode::kOff) dos.DosPinFound();

      const size_t dot = found.find('.');
      const std::string base = found.substr(0, dot);
      std::string extension;
      if (dot != std::string::npos) {
        extension = found.substr(dot + 1);
        extension = extension.substr(0, extension.find('.'));
      }
      const std::string name(Trim(base.substr(0, 8) + "." + extension.substr(0, 3), TrimEnds::kTrailing));

      bool accepted = list_mode == ListMode::kOn;
      // A name without extension is never an archive here, whatever it holds.
      if (!accepted && name.back() != '.') {
        int16_t handle = 0;
        std::string first_bytes;
        int32_t length = 4;
        const std::string full = folder + name;
        files.FileOpen(full, 0, handle);
        files.FileReadBlock(full, handle, first_bytes, length);
        files.FileClose(handle);
        accepted = HasArchiveSignature(first_bytes);
        // Inside an archive, every DOS program of 495 bytes past a 512-byte
        // page begins like a self-extractor: it counts as one only when a
        // ZIP directory is really in it, or a clean program would fail.
        if (accepted && !top_level && first_bytes != std::string_view("PK\x03\x04", 4))
          accepted = HoldsZipDirectory(dos, full);
      }

      if (accepted) {
        ArchiveEntry& entry = stack.LevelArchives(level, next);
        entry.SetName(name);
        entry.size = size;
        ++next;
        if (next > stack.wildcard_array_size()) {
          reporter.ReportError("Too Many Files for Wildcard Array!",
                               "Array Size: " + std::string(settings.wildcard_array_size), 0, 10);
          count = 0;
          return result_code::kWildcardArrayFull;
        }
        continue;
      }
      if (!top_level) continue;
      result = size == 0 ? result_code::kZeroByteFile : result_code::kNotAnArchive;
      reporter.ReportError(size == 0 ? "Zero Byte File!" : "Illegal Compression Method Used!", name, 0, 5);
      if (settings.rename_bad_archives != "Y") {
        count = 0;
        return result;
      }
      // The whole base piece keeps its length: only the extension changes.
      // A file that cannot be held (a blank held extension gives no new
      // name) keeps its name and must not pass: the specification ends here
      // with the failure's own code.
      bool held = false;
      if (!RemoveSpaces(settings.held_extension).empty()) {
        const LongNameRename long_name = RenameLongNamedUpload(files, folder + found, settings.held_extension);
        held = long_name == LongNameRename::kRenamed ||
               (long_name == LongNameRename::kNotLong &&
                RenameFailedArchive(files, drive, directory, found, base, settings.held_extension));
      }
      if (!held) {
        count = 0;
        return result;
      }
      result = 0;
    } while (dos.DosFindNext() == 0);
    count = static_cast<int16_t>(next - 1);
  }
  if (count == 0 && !top_level) result = result_code::kNothingAtNestedLevel;
  return result;
}

}  // namespace korvelin
