#include "main/work_area.h"

#include <unistd.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>

#include "fileio/directory_ops.h"
#include "fileio/result_codes.h"
#include "platform/dos_name.h"
#include "platform/text_toolkit.h"

namespace korvelin {
namespace {

constexpr int32_t kLastStartNumber = 9'999'999;

std::string Candidate(const std::string& unzip_drive, int32_t s) {
  // The last six digits of the number: 47 gives Ko47, 1 000 047 gives Ko000047.
  std::string digits = std::to_string(s);
  if (digits.size() > 6) digits.erase(0, digits.size() - 6);
  return unzip_drive + "\\Ko" + digits;
}

std::string InWorkDirectory(const WorkArea& area, const char* name) { return area.WorkDirectory + "\\" + name; }

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

StartNumberSource DefaultStartNumberSource() {
  const auto now = std::chrono::system_clock::now().time_since_epoch().count();
  std::seed_seq seed{static_cast<uint32_t>(now), static_cast<uint32_t>(now >> 32), static_cast<uint32_t>(getpid())};
  auto engine = std::make_shared<std::mt19937>(seed);
  return [engine]() { return static_cast<int32_t>(std::uniform_int_distribution<int32_t>(0, 999'999)(*engine)); };
}

int CreateWorkDirectory(DosServices& dos, ErrorReporter& reporter, std::string& unzip_drive, WorkArea& area,
                        const StartNumberSource& draw) {
  area.StartDrive = dos.DosCurrentDrive();
  area.StartDirectory = dos.DosCurrentDir();
  unzip_drive += ":";
  int32_t s = draw();
  while (s < kLastStartNumber) {
    ++s;
    const std::string candidate = Candidate(unzip_drive, s);
    if (dos.DosPathExists(candidate) == 0) continue;
    if (dos.DosMakeDir(candidate) == 0) {
      area.WorkDirectory = candidate;
      return 0;
    }
    // Another node made it between our look and our try: count on.
    if (dos.DosPathExists(candidate) == 0) continue;
    reporter.ReportError("Unable To Create Directory!", candidate, 0, 10);
    return result_code::kWorkDirectoryNotMade;
  }
  return result_code::kWorkDirectoryNotMade;
}

void BuildTempFileNames(WorkArea& area) {
  area.ScreenDumpFile = InWorkDirectory(area, "ScrnDump.Tmp");
  area.BatchFile = InWorkDirectory(area, "LoadZip.Bat");
  area.ExtendedTempFile = InWorkDirectory(area, "Extended.Tmp");
  area.ErrorlevelFile = InWorkDirectory(area, "ErrLvl.Tmp");
  area.CommentTempFile = InWorkDirectory(area, "Comment.Tmp");
  area.WildSwapFile = InWorkDirectory(area, "WildSwap");
  area.PosiSwapFile = InWorkDirectory(area, "PosiSwap");
  area.KeepListFile = InWorkDirectory(area, "Keep.Lst");
  area.StdLogRecordFile = InWorkDirectory(area, "StdLog.Tmp");
}

WorkDirectoryShape RunWorkDirectoryShape() {
  WorkDirectoryShape shape;
  shape.is_run_file = [](std::string_view name) {
    static constexpr std::string_view kFiles[] = {"SCRNDUMP.TMP", "LOADZIP.BAT", "EXTENDED.TMP", "ERRLVL.TMP",
                                                  "COMMENT.TMP",  "KEEP.LST",    "DEL.LST",      "ADD.LST",
                                                  "FILELIST.LST", "STDLOG.TMP"};
    const std::string upper = UpperDos(name);
    for (std::string_view file : kFiles)
      if (upper == file) return true;
    // The swap files: "WildSwap" or "PosiSwap" and a page of three digits.
    return upper.size() == 12 && (upper.rfind("WILDSWAP.", 0) == 0 || upper.rfind("POSISWAP.", 0) == 0) &&
           AllDigits(std::string_view(upper).substr(9));
  };
  shape.is_nest_directory = [](std::string_view name) {
    return name.size() == 12 && AllDigits(name.substr(0, 8)) && UpperDos(name.substr(8)) == ".CHK";
  };
  return shape;
}

int SweepDeadWorkDirectories(const DosHost& host, std::string_view unzip_drive, int64_t now_seconds) {
  if (unzip_drive.empty()) return 0;
  const char drive = UpperDosChar(unzip_drive.front());
  if (!host.IsDriveMapped(drive)) return 0;
  return static_cast<int>(
      SweepStaleWorkDirectories(host.drives().Root(drive), RunWorkDirectoryShape(), now_seconds, kDeadRunAgeSeconds)
          .size());
}

void CopyListFiles(FileOps& files, WorkArea& area, std::string& disclaimer_list, std::string& add_list) {
  auto copy_one = [&](std::string& setting, const char* copy_name, bool& made) {
    if (setting.empty() || files.dos().DosPathExists(setting) != 0) return;
    const std::string copy = InWorkDirectory(area, copy_name);
    files.FileCopy(setting, copy);
    setting = "@" + copy;
    made = true;
  };
  copy_one(disclaimer_list, "Del.Lst", area.disclaimer_copy_made);
  copy_one(add_list, "Add.Lst", area.add_copy_made);
}

void DeleteListCopies(FileOps& files, const WorkArea& area) {
  if (area.disclaimer_copy_made) files.FileDelete(InWorkDirectory(area, "Del.Lst"));
  if (area.add_copy_made) files.FileDelete(InWorkDirectory(area, "Add.Lst"));
}

int LocateTools(DosServices& dos, ErrorReporter& reporter, const DosEnvironment& environment, const WorkArea& area,
                const std::string& unzip_drive, const ToolNeeds& needs) {
  ChangeDriveAndDirectory(dos, reporter, unzip_drive, area.WorkDirectory);
  struct Tool {
    const char* file;
    bool required;
    bool found;
  };
  Tool tools[] = {{"SCAN.EXE", needs.scan, false}, {"PKUNZIP.EXE", needs.unzip, false}, {"PKZIP.EXE", needs.zip, false}};
  auto all_found = [&tools]() {
    for (const Tool& tool : tools)
      if (tool.required && !tool.found) return false;
    return true;
  };
  if (!all_found()) {
    std::string path = UpperDos(environment.Get("PATH").value_or(""));
    size_t start = 0;
    while (start <= path.size() && !all_found()) {
      const size_t semi = path.find(';', start);
      std::string element(
          Trim(std::string_view(path).substr(start, semi == std::string::npos ? std::string::npos : semi - start)));
      start = semi == std::string::npos ? path.size() + 1 : semi + 1;
      if (element.empty()) continue;
      if (element.back() != ':' && element.back() != '\\') element += '\\';
      for (Tool& tool : tools) {
        if (tool.required && !tool.found && dos.DosPathExists(element + tool.file) == 0) tool.found = true;
      }
    }
  }
  ChangeDriveAndDirectory(dos, reporter, area.StartDrive, area.StartDirectory.empty() ? "\\" : area.StartDirectory);
  const char* missing = nullptr;
  for (const Tool& tool : tools)
    if (tool.required && !tool.found) missing = tool.file;
  if (missing == nullptr) return 0;
  reporter.ReportError("Unable to Locate File in Path!", missing, 1, 10);
  if (dos.DosRemoveDir(area.WorkDirectory) != 0)
    reporter.ReportError("Unable to Remove Work Directory!", area.WorkDirectory, 1, 10);
  return result_code::kToolNotFound;
}

}  // namespace korvelin
