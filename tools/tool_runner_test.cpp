// The tool runner: batch files byte for byte, the errorlevel ladders through
// the real command interpreter, runner failures, the errorlevel read-back and
// the progress panel.
#include "tools/tool_runner.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <thread>

#include "platform/stop_request.h"
#include "tools/tool_stages.h"
#include "tests/support/tools/tool_test_bench.h"

namespace korvelin {
namespace {

using testing::Notice;
using testing::ToolBench;

// An interpreter that only keeps a copy of the batch file it is given.
void UseCopyingInterpreter(ToolBench& bench) {
  // The script ignores its arguments and copies the host path of the batch file, which it takes
  // from its environment, so the test can read the batch file after the runner has deleted it.
  bench.dir.WriteFile("copy_batch.sh", "#!/bin/sh\ncp \"$BATCH_HOST\" \"$BATCH_COPY\"\n");
  // Without the execute bit, the spawn would fail instead of running the script.
  std::filesystem::permissions(bench.dir.Host("copy_batch.sh"), std::filesystem::perms::owner_all);
  bench.context.interpreter_path = bench.dir.Host("copy_batch.sh");
  // The runner adds its pin variable to this environment and passes both variables through to the
  // script.
  bench.context.interpreter_environment = std::vector<std::string>{
      "BATCH_HOST=" + bench.dir.Host("C/KO1/LoadZip.Bat"), "BATCH_COPY=" + bench.dir.Host("batch.copy")};
}

TEST(BatchFileTest, UnzipTestBatchIsByteExact) {
  ToolBench bench;
  UseCopyingInterpreter(bench);
  std::string name = "test-1.zip";
  // No tool runs, so no errorlevel file appears, and the stage returns -1 instead of passing.
  EXPECT_EQ(UnzipStage(bench.context, "Test", name, "/t", "", "0", TaglineCapture::kStore), -1);
  // The stage upper-cases the caller's name in place.
  EXPECT_EQ(name, "TEST-1.ZIP");
  // The command line shows the name in mixed case. It has two blanks before ">" because the extra
  // is empty, and single-digit rungs carry their padding blank; every line ends in CR LF.
  EXPECT_EQ(bench.dir.ReadFile("batch.copy"),
            "@Echo Off\r\n"
            " Pkunzip /t Test-1.Zip  >C:\\KO1\\ScrnDump.Tmp\r\n"
            " If ErrorLevel 51 Echo 51 >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If ErrorLevel 51 Goto End\r\n"
            " If ErrorLevel 50 Echo 50 >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If ErrorLevel 50 Goto End\r\n"
            " If ErrorLevel 11 Echo 11 >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If ErrorLevel 11 Goto End\r\n"
            " If ErrorLevel 10 Echo 10 >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If ErrorLevel 10 Goto End\r\n"
            " If ErrorLevel 9  Echo 9  >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If ErrorLevel 9  Goto End\r\n"
            " If ErrorLevel 4  Echo 4  >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If ErrorLevel 4  Goto End\r\n"
            " If ErrorLevel 2  Echo 2  >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If ErrorLevel 2  Goto End\r\n"
            " If ErrorLevel 1  Echo 1  >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If ErrorLevel 1  Goto End\r\n"
            " If ErrorLevel 0  Echo 0  >C:\\KO1\\ErrLvl.Tmp\r\n"
            ":End\r\n");
  // The batch file is gone, and nothing was left to read back.
  EXPECT_FALSE(bench.WorkFileExists("LoadZip.Bat"));
  EXPECT_EQ(bench.reporter.notices.back(), (Notice{"Errorlevel Capture File Missing!", "C:\\KO1\\ErrLvl.Tmp", 0, 5}));
}

TEST(BatchFileTest, ZipDeleteBatchIsByteExact) {
  ToolBench bench;
  UseCopyingInterpreter(bench);
  std::string name = "ARCHIVE.ZIP";
  // The list-file extra sits between the archive name and the redirection of the screen.
  EXPECT_EQ(ZipStage(bench.context, "Delete", name, "/dk", "@C:\\KO1\\Del.Lst", "0", TaglineCapture::kStore), -1);
  EXPECT_EQ(bench.dir.ReadFile("batch.copy"),
            "@Echo Off\r\n"
            " Pkzip /dk Archive.Zip @C:\\KO1\\Del.Lst >C:\\KO1\\ScrnDump.Tmp\r\n"
            " If ErrorLevel 17 Echo 17 >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If ErrorLevel 17 Goto End\r\n"
            " If ErrorLevel 16 Echo 16 >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If ErrorLevel 16 Goto End\r\n"
            " If ErrorLevel 15 Echo 15 >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If ErrorLevel 15 Goto End\r\n"
            " If ErrorLevel 14 Echo 14 >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If ErrorLevel 14 Goto End\r\n"
            " If ErrorLevel 13 Echo 13 >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If ErrorLevel 13 Goto End\r\n"
            " If ErrorLevel 12 Echo 12 >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If ErrorLevel 12 Goto End\r\n"
            " If ErrorLevel 4  Echo 4  >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If ErrorLevel 4  Goto End\r\n"
            " If ErrorLevel 2  Echo 2  >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If ErrorLevel 2  Goto End\r\n"
            " If ErrorLevel 1  Echo 1  >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If ErrorLevel 1  Goto End\r\n"
            " If ErrorLevel 0  Echo 0  >C:\\KO1\\ErrLvl.Tmp\r\n"
            ":End\r\n");
}

TEST(BatchFileTest, ZipAddWithoutAddListStillReadsTheComment) {
  ToolBench bench;
  UseCopyingInterpreter(bench);
  std::string name = "archive.zip";
  (void)ZipStage(bench.context, "Add", name, "/exzk", "<C:\\KO1\\Comment.Tmp", "0", TaglineCapture::kStore);
  const std::string batch = bench.dir.ReadFile("batch.copy");
  // "@Echo Off\r\n" is 11 bytes, so searching from offset 11 finds the end of the command line.
  // Only the first two lines are compared.
  EXPECT_EQ(batch.substr(0, batch.find("\r\n", 11) + 2),
            "@Echo Off\r\n Pkzip /exzk Archive.Zip <C:\\KO1\\Comment.Tmp >C:\\KO1\\ScrnDump.Tmp\r\n");
}

TEST(BatchFileTest, ScanBatchIsByteExact) {
  ToolBench bench;
  UseCopyingInterpreter(bench);
  // The copying script leaves no errorlevel, so the scan stage fails with -1 too.
  EXPECT_EQ(ScanStage(bench.context, "ARCHIVE.ZIP", "C:\\KO1", "/a /nobreak /nomem /nopause /sub", "0.0V00"), -1);
  // "Errorlevel" spelt so, one blank after each digit, no redirection of SCAN.
  EXPECT_EQ(bench.dir.ReadFile("batch.copy"),
            "@Echo Off\r\n"
            " Scan C:\\KO1 /a /nobreak /nomem /nopause /sub\r\n"
            " If Errorlevel 2 Echo 2 >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If Errorlevel 2 Goto End\r\n"
            " If Errorlevel 1 Echo 1 >C:\\KO1\\ErrLvl.Tmp\r\n"
            " If Errorlevel 1 Goto End\r\n"
            " If Errorlevel 0 Echo 0 >C:\\KO1\\ErrLvl.Tmp\r\n"
            ":End\r\n");
}

enum class Stage { kUnzipTest, kZipDelete, kScan };

// Holds one ladder case. exit_code is what the tool ends with, captured is the rung expected in
// CapturedErrorlevel, and result is the stage's return; message and detail give the single notice
// expected.
struct LadderCase {
  Stage stage;
  int exit_code;
  int16_t captured;
  int16_t result;
  std::string message;  // empty: none
  std::string detail;
};

// Gives gtest a short name for a failing case, showing its stage and exit code.
std::ostream& operator<<(std::ostream& out, const LadderCase& c) {
  return out << "stage " << static_cast<int>(c.stage) << " exit " << c.exit_code;
}

int16_t RunStage(ToolBench& bench, Stage stage, const std::string& switches) {
  std::string name = "archive.zip";
  switch (stage) {
    case Stage::kUnzipTest:
      return UnzipStage(bench.context, "Test", name, switches, "", "0", TaglineCapture::kStore);
    case Stage::kZipDelete:
      return ZipStage(bench.context, "Delete", name, switches, "@C:\\KO1\\Del.Lst", "0", TaglineCapture::kStore);
    case Stage::kScan:
      return ScanStage(bench.context, "ARCHIVE.ZIP", "C:\\KO1", switches, "0.0V00");
  }
  // Only reached if the switch falls through; it keeps the function from ending without a return.
  return 0;
}

class LadderTest : public ::testing::TestWithParam<LadderCase> {};

TEST_P(LadderTest, CapturesTheRungAndMapsIt) {
  const LadderCase& c = GetParam();
  ToolBench bench;
  // The stand-in ends with the errorlevel its /E switch names.
  const std::string switches = "/E" + std::to_string(c.exit_code);
  EXPECT_EQ(RunStage(bench, c.stage, switches), c.result);
  EXPECT_EQ(bench.context.CapturedErrorlevel, c.captured);
  if (c.message.empty()) {
    // gtest evaluates the streamed message only when the check fails, so front() is never called
    // on an empty vector.
    EXPECT_TRUE(bench.reporter.notices.empty()) << bench.reporter.notices.front();
  } else {
    ASSERT_EQ(bench.reporter.notices.size(), 1u);
    // A detail of "switches" stands for the switches used in this run, which differ per case.
    EXPECT_EQ(bench.reporter.notices[0], (Notice{c.message, c.detail == "switches" ? switches : c.detail, 0, 5}));
  }
  // Each work file must be gone after every outcome, pass or fail.
  for (const char* name : {"LoadZip.Bat", "ErrLvl.Tmp", "ScrnDump.Tmp"}) EXPECT_FALSE(bench.WorkFileExists(name)) << name;
}

// Each rung maps to its own stage result, from 20 up to 27. Exit codes between rungs, such as 3,
// 7, 49 and 200, check that they fall to the rung below.
INSTANTIATE_TEST_SUITE_P(
    Pkunzip, LadderTest,
    ::testing::Values(LadderCase{Stage::kUnzipTest, 0, 0, 0, "", ""},
                      LadderCase{Stage::kUnzipTest, 1, 1, 20, "     TEST: Zip Failed CRC Check!", "ARCHIVE.ZIP"},
                      LadderCase{Stage::kUnzipTest, 3, 2, 21, "     TEST: Error in Zip File!", "ARCHIVE.ZIP"},
                      LadderCase{Stage::kUnzipTest, 7, 4, 22, "     TEST: Insufficient Memory!", "ARCHIVE.ZIP"},
                      LadderCase{Stage::kUnzipTest, 9, 9, 23, "     TEST: Archive File Missing!", "ARCHIVE.ZIP"},
                      LadderCase{Stage::kUnzipTest, 10, 10, 24, "     TEST: Illegal Parameters Specified!", "switches"},
                      LadderCase{Stage::kUnzipTest, 49, 11, 25, "     TEST: No Files in Archive to Test!", "ARCHIVE.ZIP"},
                      LadderCase{Stage::kUnzipTest, 50, 50, 26, "     TEST: Disk Full!", "ARCHIVE.ZIP"},
                      LadderCase{Stage::kUnzipTest, 200, 51, 27, "     TEST: Unexpected EOF in Zip File!", "ARCHIVE.ZIP"}));

// Exit codes 8 and 9 share rung 4 and result 42, and 20 falls to 17; exit 12 is a failure even
// though nothing went wrong with the tool itself.
INSTANTIATE_TEST_SUITE_P(
    Pkzip, LadderTest,
    ::testing::Values(LadderCase{Stage::kZipDelete, 0, 0, 0, "", ""},
                      LadderCase{Stage::kZipDelete, 1, 1, 40, "   DELETE: Bad File Name or File Spec!", "ARCHIVE.ZIP"},
                      LadderCase{Stage::kZipDelete, 3, 2, 41, "   DELETE: Error in Zip File!", "ARCHIVE.ZIP"},
                      LadderCase{Stage::kZipDelete, 8, 4, 42, "   DELETE: Insufficient Memory!", "ARCHIVE.ZIP"},
                      LadderCase{Stage::kZipDelete, 9, 4, 42, "   DELETE: Insufficient Memory!", "ARCHIVE.ZIP"},
                      // Nothing deleted is a failure, not a pass.
                      LadderCase{Stage::kZipDelete, 12, 12, 43, "   DELETE: No Files to Delete!", "ARCHIVE.ZIP"},
                      LadderCase{Stage::kZipDelete, 13, 13, 44, "   DELETE: File Not Found!", "ARCHIVE.ZIP"},
                      LadderCase{Stage::kZipDelete, 14, 14, 45, "   DELETE: Disk Full!", "ARCHIVE.ZIP"},
                      LadderCase{Stage::kZipDelete, 15, 15, 46, "   DELETE: Archive is Read-Only!", "ARCHIVE.ZIP"},
                      LadderCase{Stage::kZipDelete, 16, 16, 47, "   DELETE: Bad or Illegal Parameters!", "switches"},
                      LadderCase{Stage::kZipDelete, 20, 17, 48, "   DELETE: Too Many Files!", "ARCHIVE.ZIP"}));

// Scan's ladder stops at 2, so exits 3 and 5 both give result 11.
INSTANTIATE_TEST_SUITE_P(
    Scan, LadderTest,
    ::testing::Values(LadderCase{Stage::kScan, 0, 0, 0, "", ""},
                      LadderCase{Stage::kScan, 1, 1, 10, "     SCAN: One or More Virii Found!", "ARCHIVE.ZIP"},
                      LadderCase{Stage::kScan, 3, 2, 11, "     SCAN: Abnormal Termination!", "ARCHIVE.ZIP"},
                      LadderCase{Stage::kScan, 5, 2, 11, "     SCAN: Abnormal Termination!", "ARCHIVE.ZIP"}));

// Test and Scan lines go to both the standard and the extended log, while Extract, Delete and Add
// go only to the standard log. The Test line comes after an empty line, and the Scan line ends
// with its version.
TEST(SuccessLineTest, EachStageLogsWhereItShould) {
  struct Case {
    Stage stage;
    const char* mode;
    std::string std_log;
    std::string ext_log;
  };
  const Case cases[] = {
      {Stage::kUnzipTest, "Test", "\r\n     Test: ARCHIVE.ZIP   Ok\r\n", "\r\n     Test: ARCHIVE.ZIP   Ok\r\n"},
      {Stage::kUnzipTest, "Extract", "  Extract: ARCHIVE.ZIP   Ok\r\n", ""},
      {Stage::kZipDelete, "Delete", "   Delete: ARCHIVE.ZIP   Ok\r\n", ""},
      {Stage::kZipDelete, "Add", "      Add: ARCHIVE.ZIP   Ok\r\n", ""},
      {Stage::kScan, "Scan", "     Scan: ARCHIVE.ZIP   Ok  (Version 0.0V00)\r\n",
       "     Scan: ARCHIVE.ZIP   Ok  (Version 0.0V00)\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ToolBench bench;
    bench.OpenLogs();
    std::string name = "archive.zip";
    // Starts with a value no stage returns, so a branch that was never taken shows up as a
    // failure.
    int16_t result = -9;
    if (c.stage == Stage::kUnzipTest)
      result = UnzipStage(bench.context, c.mode, name, "/E0", "", "0", TaglineCapture::kStore);
    else if (c.stage == Stage::kZipDelete)
      result = ZipStage(bench.context, c.mode, name, "/E0", "", "0", TaglineCapture::kStore);
    else
      result = RunStage(bench, Stage::kScan, "/E0");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(bench.StdLog(), c.std_log);
    EXPECT_EQ(bench.ExtLog(), c.ext_log);
  }
}

TEST(SuccessLineTest, ScanWithoutVersionEndsAfterOk) {
  ToolBench bench;
  bench.OpenLogs();
  // With an empty version, the line ends right after "Ok", with no version part.
  EXPECT_EQ(ScanStage(bench.context, "ARCHIVE.ZIP", "C:\\KO1", "/E0", ""), 0);
  EXPECT_EQ(bench.StdLog(), "     Scan: ARCHIVE.ZIP   Ok\r\n");
}

TEST(SuccessLineTest, AnUnlistedNumberPassesWithoutALine) {
  ToolBench bench;
  bench.OpenLogs();
  // A ladder never leaves 3, but the table says what a 3 would mean.
  bench.dir.WriteFile("ladder.sh", "#!/bin/sh\nprintf '3  \\r\\n' > \"$TARGET\"\n: > \"$DUMP\"\n");
  std::filesystem::permissions(bench.dir.Host("ladder.sh"), std::filesystem::perms::owner_all);
  bench.context.interpreter_path = bench.dir.Host("ladder.sh");
  bench.context.interpreter_environment = std::vector<std::string>{"TARGET=" + bench.dir.Host("C/KO1/ErrLvl.Tmp"),
                                                                    "DUMP=" + bench.dir.Host("C/KO1/ScrnDump.Tmp")};
  std::string name = "archive.zip";
  // A number not listed for the stage passes with result 0 but writes no success line and raises
  // no notice.
  EXPECT_EQ(UnzipStage(bench.context, "Test", name, "/t", "", "0", TaglineCapture::kStore), 0);
  EXPECT_EQ(bench.context.CapturedErrorlevel, 3);
  EXPECT_TRUE(bench.reporter.notices.empty());
  EXPECT_EQ(bench.StdLog(), "");
  EXPECT_EQ(bench.ExtLog(), "");
}

// A tool that could not be run must never count as a pass.
TEST(RunnerFailureTest, MissingToolIsNoPass) {
  ToolBench bench;
  // Without the tool, the interpreter only complains. No ladder rung that depends on the tool's
  // exit is trusted, because the errorlevel file check follows the filter.
  bench.RemoveTool("PKUNZIP.EXE");
  std::string name = "archive.zip";
  EXPECT_EQ(UnzipStage(bench.context, "Test", name, "/E0", "", "0", TaglineCapture::kStore), -1);
  // No capture either: the notices of the open, then the missing errorlevel.
  EXPECT_EQ(bench.reporter.notices, (std::vector<Notice>{{"Path Not Found!", "C:\\KO1\\ScrnDump.Tmp", 0, 10},
                                                         {"Unable To Open File!", "C:\\KO1\\ScrnDump.Tmp", 0, 5},
                                                         {"Errorlevel Capture File Missing!", "C:\\KO1\\ErrLvl.Tmp", 0, 5}}));
  // The interpreter's own complaint is in the output window.
  EXPECT_EQ(bench.Row(11), "Bad command or file name");
  // The complaint took row 11, so the next output starts at row 12.
  EXPECT_EQ(bench.context.ToolOutputRow, 12);
}

TEST(RunnerFailureTest, ToolKilledBySignalIsNoPass) {
  ToolBench bench;
  std::string name = "archive.zip";
  // A tool killed by a signal never lets the ladder run, so no errorlevel file is written.
  EXPECT_EQ(ZipStage(bench.context, "Delete", name, "/EKILL", "@C:\\KO1\\Del.Lst", "0", TaglineCapture::kStore), -1);
  EXPECT_EQ(bench.reporter.Count("Errorlevel Capture File Missing!"), 1u);
  EXPECT_EQ(ScanStage(bench.context, "ARCHIVE.ZIP", "C:\\KO1", "/EKILL", ""), -1);
  // The same bench is used for both stages, so the count of notices adds up to 2.
  EXPECT_EQ(bench.reporter.Count("Errorlevel Capture File Missing!"), 2u);
}

TEST(RunnerFailureTest, MissingInterpreterIsNoPass) {
  ToolBench bench;
  bench.context.interpreter_path = bench.dir.Host("NO/COMMAND.COM");
  std::string name = "archive.zip";
  // The spawn itself fails. The batch file is still deleted, and the missing errorlevel is
  // reported.
  EXPECT_EQ(UnzipStage(bench.context, "Test", name, "/E0", "", "0", TaglineCapture::kStore), -1);
  EXPECT_EQ(bench.reporter.Count("Errorlevel Capture File Missing!"), 1u);
  EXPECT_FALSE(bench.WorkFileExists("LoadZip.Bat"));
}

TEST(RunnerFailureTest, AnOldErrorlevelFileIsNeverTakenForThisRun) {
  ToolBench bench;
  // Leftovers from an earlier run, a passing errorlevel and a dump, are written before this run
  // starts.
  bench.dir.WriteFile("C/KO1/ErrLvl.Tmp", "0  \r\n");
  bench.dir.WriteFile("C/KO1/ScrnDump.Tmp", "Testing: OLD.TXT  OK\r\n");
  bench.RemoveTool("PKUNZIP.EXE");
  std::string name = "archive.zip";
  EXPECT_EQ(UnzipStage(bench.context, "Test", name, "/E0", "", "0", TaglineCapture::kStore), -1);
  // The old dump was deleted before the run, so its file name never reaches rows 11 to 13.
  EXPECT_EQ(bench.Rows(11, 13).find("Old.Txt"), std::string::npos);
}

// A ladder that could not write its number (the unzip drive full) leaves an
// empty file: no verdict came back, so the stage fails like a missing file.
TEST(RunnerFailureTest, AnErrorlevelFileWithoutANumberIsNoPass) {
  // These cover an empty file, blanks only, and text without a digit.
  for (const char* content : {"", "   \r\n", "Echo is off\r\n"}) {
    SCOPED_TRACE(content);
    ToolBench bench;
    // printf '%s' writes CONTENT exactly as given, without interpreting escapes.
    bench.dir.WriteFile("ladder.sh", "#!/bin/sh\nprintf '%s' \"$CONTENT\" > \"$TARGET\"\n: > \"$DUMP\"\n");
    std::filesystem::permissions(bench.dir.Host("ladder.sh"), std::filesystem::perms::owner_all);
    bench.context.interpreter_path = bench.dir.Host("ladder.sh");
    bench.context.interpreter_environment =
        std::vector<std::string>{"TARGET=" + bench.dir.Host("C/KO1/ErrLvl.Tmp"),
                                 "DUMP=" + bench.dir.Host("C/KO1/ScrnDump.Tmp"), std::string("CONTENT=") + content};
    std::string name = "archive.zip";
    EXPECT_EQ(UnzipStage(bench.context, "Extract", name, "/xn", "C:\\KO1\\00000001.Chk", "0",
                         TaglineCapture::kStore),
              -1);
    // No number is reported the same way as a missing file, and the file is deleted all the same.
    EXPECT_EQ(bench.reporter.notices,
              (std::vector<Notice>{{"Errorlevel Capture File Missing!", "C:\\KO1\\ErrLvl.Tmp", 0, 5}}));
    EXPECT_FALSE(bench.WorkFileExists("ErrLvl.Tmp"));
  }
}

// An interpreter whose tool never ends: it notes the pid of what it started
// and that it is running, then waits.
void UseEndlessInterpreter(ToolBench& bench) {
  // The script starts a long sleep in the background, notes its pid, then waits on it, so the
  // interpreter never ends on its own.
  bench.dir.WriteFile("endless.sh",
                      "#!/bin/sh\n"
                      "sleep 100000 &\n"
                      "echo $! > \"$PIDFILE\"\n"
                      "wait\n");
  std::filesystem::permissions(bench.dir.Host("endless.sh"), std::filesystem::perms::owner_all);
  bench.context.interpreter_path = bench.dir.Host("endless.sh");
  bench.context.interpreter_environment = std::vector<std::string>{"PIDFILE=" + bench.dir.Host("tool.pid")};
}

// The tool the interpreter started, read from its note once it is whole.
pid_t StartedTool(const ToolBench& bench) {
  const std::string text = bench.dir.Exists("tool.pid") ? bench.dir.ReadFile("tool.pid") : "";
  // Returns 0 until the note's newline is there, so a half-written pid is never parsed.
  return text.find('\n') == std::string::npos ? 0 : static_cast<pid_t>(std::stol(text));
}

// Gone, or a zombie waiting for its reaper: it runs no more.
bool Ended(pid_t pid) {
  // A process that is gone has no stat file, so the text stays empty.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The state letter comes two characters after the last ')', because the command name in
  // parentheses may itself contain ')'.
  const size_t paren = text.rfind(')');
  return text.empty() || (paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] == 'Z');
}

bool EndsWithin(pid_t pid, int deadline_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  // Polls every 5 ms until the process has ended or the deadline passes.
  while (!Ended(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A tool that never ends is stopped at the time limit, with everything the
// interpreter started, and its stage fails as a tool that could not run.
TEST(ToolTimeLimitTest, AToolStoppedAtTheLimitFailsItsStage) {
  ToolBench bench;
  bench.OpenLogs();
  UseEndlessInterpreter(bench);
  // 300 ms is not a whole number of seconds, so the detail is given in ms.
  bench.context.tool_time_limit_ms = 300;
  std::string name = "archive.zip";
  EXPECT_EQ(UnzipStage(bench.context, "Test", name, "/t", "", "0", TaglineCapture::kStore), -1);
  EXPECT_EQ(bench.reporter.notices, (std::vector<Notice>{{"Tool Time Limit Reached!", "Time Limit: 300 ms", 0, 5}}));
  const pid_t tool = StartedTool(bench);
  ASSERT_GT(tool, 0);
  // The sleep is the interpreter's child, so it ends only because the whole process group was
  // killed.
  EXPECT_TRUE(EndsWithin(tool, 10000));
  for (const char* file : {"LoadZip.Bat", "ErrLvl.Tmp", "ScrnDump.Tmp"}) EXPECT_FALSE(bench.WorkFileExists(file)) << file;
  // A stopped tool writes no success line.
  EXPECT_EQ(bench.StdLog(), "");
}

class StopRequestRunTest : public ::testing::Test {
 protected:
  // The stop request is state shared across the process, so each test clears it to keep it from
  // stopping later tests.
  void TearDown() override { ClearStopRequest(); }
};

// Told to stop while a tool runs (a hang-up), the run stops the tool at once
// and its stage fails quietly; the end of the run says why.
TEST_F(StopRequestRunTest, AStopKillsTheRunningToolAtOnce) {
  ToolBench bench;
  UseEndlessInterpreter(bench);
  // Called from the console's idle polls during the run. It raises the stop only once the note
  // shows that the tool has started.
  bench.console.AddIdleHook([&bench] {
    if (StartedTool(bench) > 0) RequestStop(SIGHUP);
  });
  std::string name = "archive.zip";
  EXPECT_EQ(ScanStage(bench.context, "ARCHIVE.ZIP", "C:\\KO1", "/sub", ""), -1);
  // A stop gives -1 but no notice.
  EXPECT_TRUE(bench.reporter.notices.empty()) << bench.reporter.notices.front();
  const pid_t tool = StartedTool(bench);
  ASSERT_GT(tool, 0);
  EXPECT_TRUE(EndsWithin(tool, 10000));
  EXPECT_FALSE(bench.WorkFileExists("LoadZip.Bat"));

  // Once told, no further tool is started at all.
  bench.dir.WriteFile("tool.pid", "");
  EXPECT_EQ(UnzipStage(bench.context, "Test", name, "/t", "", "0", TaglineCapture::kStore), -1);
  // The note stays empty because RunTool returns at its stop check, before it writes a batch file.
  EXPECT_EQ(bench.dir.ReadFile("tool.pid"), "");
  EXPECT_TRUE(bench.reporter.notices.empty());
}

// A PKZIP killed while it wrote leaves its new archive beside the upload;
// the failed zip stage removes it.
TEST(ZipLeftoverTest, AFailedZipStageRemovesTheHalfWrittenArchive) {
  ToolBench bench;
  bench.dir.WriteFile("C/UP/ARCHIVE.ZIP", "PK old");
  // The script writes a partial temporary archive next to the upload, then kills itself with
  // SIGKILL, so no ladder runs.
  bench.dir.WriteFile("killed.sh", "#!/bin/sh\nprintf 'half' > \"$LEFTOVER\"\nkill -9 $$\n");
  std::filesystem::permissions(bench.dir.Host("killed.sh"), std::filesystem::perms::owner_all);
  bench.context.interpreter_path = bench.dir.Host("killed.sh");
  bench.context.interpreter_environment =
      std::vector<std::string>{"LEFTOVER=" + bench.dir.Host("C/UP/.ARCHIVE.ZIP.ZKT")};
  std::string name = "archive.zip";
  EXPECT_EQ(ZipStage(bench.context, "Add", name, "/exzk", "<C:\\KO1\\Comment.Tmp", "0", TaglineCapture::kIgnore), -1);
  // The failed stage removed the leftover and left the original archive untouched.
  EXPECT_FALSE(bench.dir.Exists("C/UP/.ARCHIVE.ZIP.ZKT"));
  EXPECT_EQ(bench.dir.ReadFile("C/UP/ARCHIVE.ZIP"), "PK old");
}

TEST(RunnerFailureTest, BatchFileThatCannotBeCreatedStopsTheStage) {
  ToolBench bench;
  // A directory that does not exist makes FileCreate fail with neither of the two handle codes, so
  // the stage gets -1.
  bench.work.BatchFile = "C:\\GONE\\LoadZip.Bat";
  std::string name = "archive.zip";
  EXPECT_EQ(UnzipStage(bench.context, "Test", name, "/E0", "", "0", TaglineCapture::kStore), -1);
  ASSERT_FALSE(bench.reporter.notices.empty());
  EXPECT_EQ(bench.reporter.notices.front().message, "Path Not Found!");
  // The run stops before the tool starts, so the errorlevel file is never looked for.
  EXPECT_EQ(bench.reporter.Count("Errorlevel Capture File Missing!"), 0u);
}

TEST(ReadErrorlevelTest, ReadsTheLeadingNumberAndDeletesTheFile) {
  struct Case {
    std::string content;
    int16_t expected;
  };
  const Case cases[] = {
      {"51 \r\n", 51}, {"9  \r\n", 9}, {"2 \r\n", 2}, {"  7", 7}, {"1.6", 2}, {"-3 ", -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    ToolBench bench;
    bench.dir.WriteFile("C/KO1/ErrLvl.Tmp", c.content);
    int16_t value = 99;
    EXPECT_EQ(ReadErrorlevel(bench.files, "C:\\KO1\\ErrLvl.Tmp", value), ErrorlevelRead::kRead);
    EXPECT_EQ(value, c.expected);
    EXPECT_FALSE(bench.WorkFileExists("ErrLvl.Tmp"));
  }
}

// No number is no errorlevel: never read as 0, which would be a pass.
TEST(ReadErrorlevelTest, TextWithoutANumberIsNotZero) {
  for (const char* content : {"", "abc", " \r\n", ".", "-"}) {
    SCOPED_TRACE(content);
    ToolBench bench;
    bench.dir.WriteFile("C/KO1/ErrLvl.Tmp", content);
    int16_t value = 99;
    EXPECT_EQ(ReadErrorlevel(bench.files, "C:\\KO1\\ErrLvl.Tmp", value), ErrorlevelRead::kNoNumber);
    // The variable keeps its old value, 99, when no number is found.
    EXPECT_EQ(value, 99);
    EXPECT_FALSE(bench.WorkFileExists("ErrLvl.Tmp"));
  }
}

TEST(ReadErrorlevelTest, AFileThatCannotBeOpenedIsNotZero) {
  ToolBench bench;
  int16_t value = 99;
  // No file was written, so the open fails and the variable is left as it was.
  EXPECT_EQ(ReadErrorlevel(bench.files, "C:\\KO1\\ErrLvl.Tmp", value), ErrorlevelRead::kUnreadable);
  EXPECT_EQ(value, 99);
}

TEST(ModeLabelTest, RightAlignedInNine) {
  EXPECT_EQ(ModeLabel("Test"), "     Test: ");
  EXPECT_EQ(ModeLabel("Extract"), "  Extract: ");
  EXPECT_EQ(ModeLabel("Delete"), "   Delete: ");
  EXPECT_EQ(ModeLabel("Add"), "      Add: ");
  EXPECT_EQ(SuccessLine(ModeLabel("Test"), "ARCHIVE.ZIP"), "     Test: ARCHIVE.ZIP   Ok");
  // "ABCDEFGH.ZIP" has 12 characters, so one blank of padding and the blank of " Ok" give two
  // blanks.
  EXPECT_EQ(SuccessLine(ModeLabel("Test"), "ABCDEFGH.ZIP"), "     Test: ABCDEFGH.ZIP  Ok");
}

TEST(FindInterpreterTest, ComspecWhenItNamesAFileElseTheBundledOne) {
  ToolBench bench;
  bench.dir.WriteFile("C/DOS/COMMAND.COM", "x");
  testing::FakeEnvironment environment;
  // Without COMSPEC, the bundled directory's COMMAND.COM is used.
  EXPECT_EQ(FindInterpreter(environment, bench.host, "/opt/k/dosbin"), "/opt/k/dosbin/COMMAND.COM");
  environment.values["COMSPEC"] = "C:\\DOS\\command.com";
  // COMSPEC is used only when it names an existing file. It is found regardless of case and is
  // returned as its host path.
  EXPECT_EQ(FindInterpreter(environment, bench.host, "/opt/k/dosbin"), bench.dir.Host("C/DOS/COMMAND.COM"));
  environment.values["COMSPEC"] = "C:\\NOWHERE\\COMMAND.COM";
  EXPECT_EQ(FindInterpreter(environment, bench.host, "/opt/k/dosbin"), "/opt/k/dosbin/COMMAND.COM");
  environment.values["COMSPEC"] = "C:\\DOS";
  // A COMSPEC that names a directory falls back like one that does not exist.
  EXPECT_EQ(FindInterpreter(environment, bench.host, "/opt/k/dosbin"), "/opt/k/dosbin/COMMAND.COM");
}

struct Row8Case {
  PanelPosition panel;
  std::string name;
  std::string expected;
};

TEST(ProgressPanelTest, Row8TextAndItsCut) {
  const std::string d = " \x04 ";
  // This directory is 1 + 40 + 1 + 20 + 1 = 63 characters. With "C:" and the 12-character name,
  // the full name is 77 characters.
  const std::string long_dir = "\\" + std::string(40, 'D') + "\\" + std::string(20, 'E') + "\\";
  const Row8Case cases[] = {
      {{3, 5, "C:", "\\UP\\", 1, 1, 3}, "TEST.ZIP",
       "Number 3 of 5" + d + "Nest 0" + d + "Swap 0" + d + "FileSpec C:\\UP\\TEST.ZIP"},
      // Page 2, level 2: one level below the top of page 2, plus the page of 3.
      {{1, 1, "C:", "\\KO1\\00000004.CHK\\", 2, 2, 3}, "INNER.ZIP",
       "Number 1 of 1" + d + "Nest 4" + d + "Swap 1" + d + "FileSpec C:\\KO1\\00000004.CHK\\INNER.ZIP"},
      // Padded fields lose their trailing blanks in the full name.
      {{1, 2, "C:", "\\UP\\" + std::string(60, ' '), 1, 1, 3}, "A.ZIP",
       "Number 1 of 2" + d + "Nest 0" + d + "Swap 0" + d + "FileSpec C:\\UP\\A.ZIP"},
      // Too long (46 + 77): the drive, "\..." and the rightmost 28 characters.
      {{12, 345, "C:", long_dir, 1, 1, 3}, "ABCDEFGH.ZIP",
       "Number 12 of 345" + d + "Nest 0" + d + "Swap 0" + d + "FileSpec C:\\..." + std::string(15, 'E') +
           "\\ABCDEFGH.ZIP"},
  };
  for (const Row8Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ProgressPanelRow8(c.panel, c.name), c.expected);
  }
  // The last 28 characters of the name are 15 E's, a backslash and the 12-character name, which
  // fill the row to exactly 80.
  EXPECT_EQ(ProgressPanelRow8(cases[3].panel, cases[3].name).size(), 80u);
}

TEST(ProgressPanelTest, Row9TextAndItsCut) {
  struct Case {
    std::string command;
    std::string extra;
    std::string expected;
  };
  // The command is 19 + 51 = 70 characters, so the row keeps only 65 of them.
  const std::string command_70 = "Pkunzip /xn /ojhsr " + std::string(51, 'X');
  const std::string command_40 = "Pkzip /exzk " + std::string(28, 'Y');
  // Both texts are 40 characters. 9 + 40 + 1 + 40 = 90 is over 80, so " @C:\..." takes the row to
  // 57, and the last 23 characters of the extra fill it.
  const std::string extra_40 = "@C:\\KO1\\Add.Lst <C:\\KO1\\" + std::string(16, 'Z');
  const Case cases[] = {
      {"Pkunzip /t Test.Zip", "", "Command: Pkunzip /t Test.Zip "},
      {"Scan C:\\KO1 /a /sub", "", "Command: Scan C:\\KO1 /a /sub "},
      {"Pkunzip /xn /ojhsr Test.Zip", "C:\\KO1\\00000001.CHK",
       "Command: Pkunzip /xn /ojhsr Test.Zip C:\\KO1\\00000001.CHK"},
      // 65 characters of the command leave room for nothing of the extra's end.
      {command_70, "C:\\KO1\\00000001.CHK", "Command: " + command_70.substr(0, 65) + " C:\\K..."},
      // Its first 4 characters, "..." and its end up to column 80.
      {command_40, extra_40, "Command: " + command_40 + " @C:\\..." + extra_40.substr(40 - 23)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(ProgressPanelRow9(c.command, c.extra), c.expected);
  }
}

TEST(ProgressPanelTest, DrawsRowsEightAndNineAndTheWorkingIndicator) {
  ToolBench bench;
  bench.context.panel = {1, 1, "C:", "\\UP\\", 1, 1, 3};
  bench.context.ToolOutputRow = 14;
  // The cursor starts away from row 1 so the test can show that the panel moves it home.
  bench.console.GotoRowCol(20, 5);
  ShowProgressPanel(bench.context, "pkzip /dk Test.Zip", "TEST.ZIP", "@C:\\KO1\\DEL.LST");
  const TextScreen& screen = bench.console.screen();
  for (int column = 1; column <= 80; ++column) {
    // Every one of the 80 columns gets the panel attribute, not just those under the text.
    EXPECT_EQ(screen.cell(8, column).attribute, 0x5F) << column;
    EXPECT_EQ(screen.cell(9, column).attribute, 0x5F) << column;
  }
  EXPECT_EQ(bench.Row(9), "Command: pkzip /dk Test.Zip @C:\\KO1\\DEL.LST");
  // "Working" takes columns 69 to 75 and " ..." takes 76 to 79. The lower-case "pkzip" still
  // counts as a PK tool.
  EXPECT_EQ(screen.RowText(14, 69, 79), "Working ...");
  for (int column = 69; column <= 75; ++column) EXPECT_EQ(screen.cell(14, column).attribute, 0x87) << column;
  for (int column = 76; column <= 79; ++column) EXPECT_EQ(screen.cell(14, column).attribute, 0x07) << column;
  EXPECT_EQ(bench.console.CursorRow(), 1);
  EXPECT_EQ(bench.console.CursorColumn(), 1);
}

TEST(ProgressPanelTest, ScanShowsNoWorkingIndicator) {
  ToolBench bench;
  ShowProgressPanel(bench.context, "Scan C:\\KO1 /sub", "ARCHIVE.ZIP", "");
  EXPECT_EQ(bench.Row(9), "Command: Scan C:\\KO1 /sub");
  // Without a PK command, nothing is drawn in the output window.
  EXPECT_EQ(bench.Row(11), "");
}

}  // namespace
}  // namespace korvelin
