#include "fileio/directory_ops.h"
#include "fileio/dos_text.h"
#include "fileio/result_codes.h"
#include "fileio/text_tokens.h"
#include "pipeline/archive_pipeline.h"
#include "pipeline/input_expansion.h"
#include "pipeline/line_reader.h"
#include "pipeline/long_name_specs.h"
#include "platform/text_toolkit.h"

namespace korvelin {
namespace {

constexpr char kMarker = '\x15';
// A list line longer than this cannot name an archive; the rest is dropped.
constexpr size_t kListLineLimit = 512;

// Gathers the lines of every list file the level names into the working
// list, after a marker of the start directory.
void WriteWorkingList(PipelineContext& context, const LevelExpansion& level, const std::string& work_list) {
  NestStack& nest = context.nest;
  FileOps& files = context.files();
  const WorkArea& work = context.work();
  int16_t out = 0;
  files.FileCreate(work_list, 0, out);
  // The start directory with its root, so that it never reads as relative.
  files.FileWriteLine(0, out, std::string(1, kMarker) + work.StartDrive + "\\" + work.StartDirectory);
  for (int position = 1; position <= nest.LevelCount(nest.Level); ++position) {
    const std::string list_name = nest.LevelArchives(nest.Level, position).Name();
    int16_t in = 0;
    files.FileOpen(level.drive + level.directory + list_name, 0, in);
    LineReader reader(context.dos, in, kListLineLimit);
    std::string line;
    while (in > 0 && reader.Next(line)) {
      const std::string converted = ConvertListLine(line, list_name);
      if (!converted.empty()) files.FileWriteLine(0, out, converted);
    }
    files.FileClose(in);
  }
  files.FileClose(out);
}

// "\FILES\NEW\" as a directory to change into: no backslash at the end but the root's.
std::string DirectoryToEnter(std::string directory) {
  if (directory.size() > 1 && directory.back() == '\\') directory.pop_back();
  return directory;
}

// Runs each entry of the working list as a specification of its own, in the
// directory the last marker named; the first entry or marker that fails ends
// the list. The working list is deleted afterwards.
int16_t ProcessWorkingList(PipelineContext& context, const LevelExpansion& level, const std::string& work_list) {
  FileOps& files = context.files();
  DosServices& dos = context.dos;
  ErrorReporter& reporter = context.reporter();
  int16_t list = 0;
  files.FileOpen(work_list, 0, list);
  LineReader reader(dos, list, kListLineLimit + 8);
  std::string marker_drive = level.drive;
  std::string marker_directory = level.directory;
  std::string line;
  int result = 0;
  while (list > 0 && reader.Next(line)) {
    if (line.empty()) continue;
    if (line.front() == kMarker) {
      std::string target = line.substr(1);
      if (target.empty() || target.back() != '\\') target += '\\';
      target += "*.*";
      std::string new_drive;
      std::string new_directory;
      result = CheckSpecName(context.nest, dos, reporter, target, new_drive, new_directory);
      // A directory that leads nowhere has been named on screen; the uploads
      // listed under it are never looked for (and stamped) in the current one:
      // the list ends here, as with an entry that fails.
      if (result == 0 && dos.DosChangeDir(DirectoryToEnter(new_directory)) != 0) result = result_code::kNotChecked;
      if (result != 0) break;
      marker_drive = new_drive;
      marker_directory = new_directory;
      continue;
    }
    result = ProcessArchiveSpec(context, line);
    if (result != 0) break;
    ChangeDriveAndDirectory(dos, reporter, marker_drive, marker_directory);
  }
  files.FileClose(list);
  files.FileDelete(work_list);
  return static_cast<int16_t>(result);
}

}  // namespace

std::string ConvertListLine(std::string_view raw, std::string_view list_file_name) {
  std::string line(Trim(UpperCase(raw), TrimEnds::kTrailing));
  // The header of a saved directory listing: " Directory of C:\UP".
  if (line.size() >= 10 && line.compare(1, 9, "DIRECTORY") == 0) {
    line = std::string(1, kMarker) + RemoveSpaces(line.size() > 14 ? line.substr(14) : std::string());
  }
  // A file line of a saved directory listing: name, blank, extension, size...
  if (line.size() > 21 && line[8] == ' ') {
    line[8] = '.';
    line = RemoveSpaces(line.substr(0, 12));
  }
  if (line.size() >= 3 && line.compare(0, 2, "CD") == 0 && (line[2] == ' ' || line[2] == '\\')) {
    line = std::string(1, kMarker) + std::string(Trim(std::string_view(line).substr(2)));
  }
  if (line.size() <= 1 || line.front() == '.' || line.front() == ' ' || line == list_file_name) return {};
  return line;
}

int16_t ProcessListSpec(PipelineContext& context, std::string_view spec_text) {
  const std::string_view given = !spec_text.empty() && spec_text.front() == '@' ? spec_text.substr(1) : spec_text;
  const std::string spec = SpecInDosForm(context.dos, given);
  const std::string work_list = context.work().WorkDirectory + "\\FileList.Lst";
  const LevelExpansion level = ExpandLevel(context, spec, ListMode::kOn);
  if (level.ended) return *level.ended;
  WriteWorkingList(context, level, work_list);
  return ProcessWorkingList(context, level, work_list);
}

}  // namespace korvelin
