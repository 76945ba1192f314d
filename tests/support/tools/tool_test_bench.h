#pragma once

// The bench of the tool runner's tests: drive C on a temporary folder with
// the upload directory C:\UP (current) and the work directory C:\KO1, drive D
// on the built outside programs, a virtual screen, recorded notices and two
// log files. Header only: it is no part of the library.

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fileio/dos_services.h"
#include "fileio/file_ops.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/dos_host.h"
#include "platform/key_source.h"
#include "tests/support/fake_reporter.h"
#include "tests/support/temp_dir.h"
#include "tools/tool_context.h"
#include "platform/text_toolkit.h"

namespace korvelin::testing {

inline std::string DosbinDir() { return KORVELIN_DOSBIN_DIR; }
inline std::string StandInProgram() { return std::string(KORVELIN_TESTBIN_DIR) + "/STANDIN.EXE"; }
inline std::string BundledInterpreter() { return DosbinDir() + "/COMMAND.COM"; }

inline std::string TestbinDir() { return KORVELIN_TESTBIN_DIR; }

// Drive C on the folder, D on the built outside programs, E on the test
// programs (the stand-ins' links in C:\BIN point there, inside the drives).
inline std::string BenchDriveMap(const TempDir& dir) {
  return "C=" + dir.Host("C") + ";D=" + DosbinDir() + ";E=" + TestbinDir();
}

inline DosHost MakeBenchHost(const TempDir& dir) {
  dir.MakeDir("C/UP");
  dir.MakeDir("C/KO1");
  dir.MakeDir("C/BIN");
  dir.MakeDir("C/LOGS");
  std::string error;
  auto map = DriveMap::Parse(BenchDriveMap(dir), error);
  if (!map) std::abort();
  DosHost host(*map, dir.Host("C"));
  (void)host.ChangeDir("C:\\UP");
  return host;
}

class ToolBench {
 public:
  explicit ToolBench(ConsoleMode mode = ConsoleMode::kTerminal)
      : host(MakeBenchHost(dir)),
        console(mode, output, keys, clock),
        dos(host),
        files(dos, reporter),
        context{console, files, reporter, work, logs} {
    work.WorkDirectory = "C:\\KO1";
    work.BatchFile = "C:\\KO1\\LoadZip.Bat";
    work.ScreenDumpFile = "C:\\KO1\\ScrnDump.Tmp";
    work.ErrorlevelFile = "C:\\KO1\\ErrLvl.Tmp";
    work.CommentTempFile = "C:\\KO1\\Comment.Tmp";
    context.interpreter_path = BundledInterpreter();
    UseStandIns();
  }

  // PKUNZIP, PKZIP and SCAN are the stand-in, in C:\BIN.
  void UseStandIns() {
    std::error_code ec;
    for (const char* name : {"PKUNZIP.EXE", "PKZIP.EXE", "SCAN.EXE"}) {
      std::filesystem::remove(dir.Host(std::string("C/BIN/") + name), ec);
      std::filesystem::create_symlink(StandInProgram(), dir.Host(std::string("C/BIN/") + name), ec);
    }
    SetPath(dir.Host("C/BIN"));
  }
  // The real outside programs of D:.
  void UseRealTools() { SetPath(DosbinDir()); }
  void RemoveTool(std::string_view name) {
    std::error_code ec;
    std::filesystem::remove(dir.Host("C/BIN/" + std::string(name)), ec);
  }
  void SetPath(const std::string& host_path) {
    path_ = host_path;
    context.interpreter_environment = Environment();
  }
  void AddVariable(std::string text) {
    extra_variables_.push_back(std::move(text));
    context.interpreter_environment = Environment();
  }

  void OpenLogs() {
    files.FileCreate("C:\\LOGS\\STD.LOG", 0, logs.StdLogHandle);
    files.FileCreate("C:\\LOGS\\EXT.LOG", 0, logs.ExtLogHandle);
  }
  std::string StdLog() { return CloseAndRead(logs.StdLogHandle, "C/LOGS/STD.LOG"); }
  std::string ExtLog() { return CloseAndRead(logs.ExtLogHandle, "C/LOGS/EXT.LOG"); }

  // A row of the virtual screen without trailing blanks.
  std::string Row(int row) const {
    return std::string(Trim(console.screen().RowText(row), TrimEnds::kTrailing));
  }
  // Rows first to last, each followed by a line feed.
  std::string Rows(int first, int last) const {
    std::string out;
    for (int row = first; row <= last; ++row) out += Row(row) + "\n";
    return out;
  }

  bool WorkFileExists(std::string_view name) const { return dir.Exists("C/KO1/" + std::string(name)); }

  TempDir dir;
  DosHost host;
  ManualClock clock;
  ScriptedKeys keys{clock};
  StringOutput output;
  Console console;
  RecordingReporter reporter;
  DosServices dos;
  FileOps files;
  WorkArea work;
  LogHandles logs;
  ToolContext context;

 private:
  std::vector<std::string> Environment() const {
    std::vector<std::string> out = {"KORVELIN_DRIVES=" + BenchDriveMap(dir), "PATH=" + path_};
    out.insert(out.end(), extra_variables_.begin(), extra_variables_.end());
    return out;
  }
  std::string CloseAndRead(int16_t& handle, std::string_view relative) {
    files.FileClose(handle);
    handle = 0;
    return dir.ReadFile(relative);
  }

  std::string path_;
  std::vector<std::string> extra_variables_;
};

}  // namespace korvelin::testing
