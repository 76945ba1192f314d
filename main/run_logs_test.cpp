#include "main/run_logs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fake_reporter.h"
#include "tests/support/other_node.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace korvelin {
namespace {

using testing::Notice;

// Thursday 14 March 1991, 21:07.
const LocalDateTime kEvening{1991, 3, 14, 4, 21, 7, 30};
const std::string kSeparator(62, static_cast<char>(250));
// The most a child process of a test may take.
constexpr int kChildDeadlineMs = 60000;

class RunLogsTest : public ::testing::Test {
 protected:
  std::string Read(const std::string& relative) const { return drives_.dir().ReadFile(relative); }
  void Write(const std::string& relative, const std::string& content) const {
    drives_.dir().WriteFile(relative, content);
  }
  bool Exists(const std::string& relative) const { return drives_.dir().Exists(relative); }

  testing::TempDrives drives_;
  DosHost host_ = drives_.MakeHost();
  DosServices dos_{host_};
  testing::RecordingReporter reporter_;
  FileOps files_{dos_, reporter_};
  ManualClock clock_{kEvening};
  RunSettings settings_;
};

TEST(LogHeader, StandardLog) {
  RunSettings s;
  s.NodeNumber = "3";
  s.RunMode = "U";
  EXPECT_EQ(LogHeader(LogKind::kStd, s, kEvening),
            (std::vector<std::string>{kSeparator, "03-14-1991 @21:07 (3) (UPLOAD) Activity Summary"}));
  s.RunMode = "T";
  s.CallerName = "JOHN CALLER";
  s.CallerSpeed = "2400";
  s.CallerLocation = "SPRINGFIELD";
  EXPECT_EQ(LogHeader(LogKind::kStd, s, kEvening),
            (std::vector<std::string>{kSeparator, "03-14-1991 @21:07 (3) (TEST) Activity Summary",
                                      "User Info: JOHN CALLER (2400) SPRINGFIELD"}));
  s.RunMode = "";
  s.CallerName = "J";  // one character is no caller
  const LocalDateTime morning{2005, 1, 5, 3, 9, 4, 0};
  EXPECT_EQ(LogHeader(LogKind::kStd, s, morning),
            (std::vector<std::string>{kSeparator, "01-05-2005 @09:04 (3) Activity Summary"}));
}

TEST(LogHeader, ExtendedLog) {
  EXPECT_EQ(LogHeader(LogKind::kExt, RunSettings{}, kEvening),
            (std::vector<std::string>{"", "* Korvelin 6.6: Thursday 14 Mar 1991 @21:07"}));
}

TEST_F(RunLogsTest, LogNotKept) {
  int16_t handle = 0;
  OpenLog(LogKind::kStd, "C:\\NODE-1.LOG", "N", handle, settings_, files_, clock_);
  EXPECT_EQ(handle, -1);
  EXPECT_FALSE(Exists("C/NODE-1.LOG"));
  // Writing to it does nothing, errors included.
  files_.FileWriteLine(1, handle, "  >>ERROR: x (y)");
  EXPECT_FALSE(Exists("C/NODE-1.LOG"));
  OpenLog(LogKind::kStd, "C:\\NODE-1.LOG", "y", handle, settings_, files_, clock_);
  EXPECT_EQ(handle, -1) << "only an upper-case Y keeps the log";
}

TEST_F(RunLogsTest, NewLogGetsItsHeader) {
  settings_.NodeNumber = "3";
  settings_.MaxStdLogSize = "80";
  int16_t handle = 0;
  OpenLog(LogKind::kStd, "C:\\NODE-3.LOG", "Y", handle, settings_, files_, clock_);
  ASSERT_GT(handle, 0);
  files_.FileWriteLine(0, handle, "line");
  files_.FileClose(handle);
  EXPECT_EQ(Read("C/NODE-3.LOG"), kSeparator + "\r\n03-14-1991 @21:07 (3) Activity Summary\r\nline\r\n");
  EXPECT_TRUE(reporter_.notices.empty());
}

TEST_F(RunLogsTest, SizeLimit) {
  struct Case {
    std::string limit;
    size_t existing_bytes;
    bool emptied;
  };
  const Case cases[] = {{"80", 81919, false}, {"80", 81920, true}, {"80", 100000, true},
                        {"0", 0, true},       {"0", 10, true},     {"", 5, true},
                        {"1", 1023, false}};
  for (const Case& c : cases) {
    const std::string old(c.existing_bytes, 'o');
    Write("C/NODE-1.LOG", old);
    settings_.MaxStdLogSize = c.limit;
    settings_.NodeNumber = "1";
    int16_t handle = 0;
    OpenLog(LogKind::kStd, "C:\\NODE-1.LOG", "Y", handle, settings_, files_, clock_);
    ASSERT_GT(handle, 0);
    files_.FileClose(handle);
    const std::string header = kSeparator + "\r\n03-14-1991 @21:07 (1) Activity Summary\r\n";
    EXPECT_EQ(Read("C/NODE-1.LOG"), c.emptied ? header : old + header)
        << "limit " << c.limit << ", " << c.existing_bytes << " bytes";
  }
}

TEST_F(RunLogsTest, LogThatCannotBeOpenedStaysNotOpen) {
  int16_t handle = 0;
  OpenLog(LogKind::kStd, "C:\\NODIR\\NODE-1.LOG", "Y", handle, settings_, files_, clock_);
  EXPECT_EQ(handle, -3);
  EXPECT_EQ(reporter_.notices.back().message, "Unable To Create File!");

  Write("C/NODE-2.LOG", "kept\r\n");
  testing::OtherNode node(drives_.dir().Host("C/NODE-2.LOG"));
  ASSERT_TRUE(node.holding());
  handle = 0;
  OpenLog(LogKind::kStd, "C:\\NODE-2.LOG", "Y", handle, settings_, files_, clock_);
  EXPECT_EQ(handle, -5);
  node.Release();
  EXPECT_EQ(Read("C/NODE-2.LOG"), "kept\r\n");
}

TEST_F(RunLogsTest, ExtendedLogIsAlwaysNew) {
  Write("C/EXT.TMP", "left over\r\n");
  settings_.MaxStdLogSize = "80";
  int16_t handle = 0;
  OpenLog(LogKind::kExt, "C:\\EXT.TMP", "Y", handle, settings_, files_, clock_);
  ASSERT_GT(handle, 0);
  files_.FileClose(handle);
  // The file existed, below the limit: appended to. (The driver makes it new.)
  EXPECT_EQ(Read("C/EXT.TMP"), "left over\r\n\r\n* Korvelin 6.6: Thursday 14 Mar 1991 @21:07\r\n");
}

TEST_F(RunLogsTest, AppendFileCopiesLinesAsDosText) {
  Write("C/SRC.TXT", "one  \r\ntwo\nthree\r\n\r\nlast without end");
  EXPECT_EQ(AppendFile("C:\\SRC.TXT", "C:\\DST.TXT", files_), AppendOutcome::kAppended);
  EXPECT_EQ(Read("C/DST.TXT"), "one\r\ntwo\r\nthree\r\n\r\nlast without end\r\n");
  // Appended to the end; text after Ctrl-Z is not part of the file.
  Write("C/SRC.TXT", "more\r\n\x1A" "garbage");
  EXPECT_EQ(AppendFile("C:\\SRC.TXT", "C:\\DST.TXT", files_), AppendOutcome::kAppended);
  EXPECT_EQ(Read("C/DST.TXT"), "one\r\ntwo\r\nthree\r\n\r\nlast without end\r\nmore\r\n");
  EXPECT_TRUE(reporter_.notices.empty());
}

TEST_F(RunLogsTest, AppendFileWithoutSource) {
  EXPECT_EQ(AppendFile("C:\\NONE.TXT", "C:\\DST.TXT", files_), AppendOutcome::kNoSource);
  EXPECT_FALSE(Exists("C/DST.TXT"));
  EXPECT_TRUE(reporter_.notices.empty());
}

TEST_F(RunLogsTest, AppendFileOfAnEmptySourceCreatesTheTarget) {
  Write("C/SRC.TXT", "");
  EXPECT_EQ(AppendFile("C:\\SRC.TXT", "C:\\DST.TXT", files_), AppendOutcome::kAppended);
  EXPECT_TRUE(Exists("C/DST.TXT"));
  EXPECT_EQ(Read("C/DST.TXT"), "");
}

TEST_F(RunLogsTest, AppendFileToItselfCopiesOnce) {
  Write("C/SAME.TXT", "a\r\n");
  EXPECT_EQ(AppendFile("C:\\SAME.TXT", "C:\\SAME.TXT", files_), AppendOutcome::kAppended);
  EXPECT_EQ(Read("C/SAME.TXT"), "a\r\na\r\n");
}

TEST_F(RunLogsTest, AppendFileIntoAMissingDirectory) {
  Write("C/SRC.TXT", "a\r\n");
  EXPECT_EQ(AppendFile("C:\\SRC.TXT", "C:\\NODIR\\DST.TXT", files_), AppendOutcome::kFailed);
  EXPECT_EQ(reporter_.notices.back(), (Notice{"Unable To Open File!", "C:\\NODIR\\DST.TXT", 0, 5}));
}

TEST_F(RunLogsTest, AppendFileWaitsForAnotherNode) {
  Write("C/SRC.TXT", "mine\r\n");
  Write("C/PASS.TXT", "theirs\r\n");
  testing::OtherNode node(drives_.dir().Host("C/PASS.TXT"));
  ASSERT_TRUE(node.holding());
  EXPECT_EQ(AppendFile("C:\\SRC.TXT", "C:\\PASS.TXT", files_), AppendOutcome::kFailed);
  EXPECT_EQ(reporter_.Count("Network Delay Opening File ..."), 5u);
  EXPECT_EQ(reporter_.notices.back(), (Notice{"Unable To Open File!", "C:\\PASS.TXT", 0, 5}));
  EXPECT_EQ(Read("C/PASS.TXT"), "theirs\r\n");

  // Let go during the second notice: the append goes through.
  reporter_.notices.clear();
  node.Release();
  testing::OtherNode again(drives_.dir().Host("C/PASS.TXT"));
  ASSERT_TRUE(again.holding());
  reporter_.on_notice = [&](size_t count) {
    if (count == 2) again.Release();
  };
  EXPECT_EQ(AppendFile("C:\\SRC.TXT", "C:\\PASS.TXT", files_), AppendOutcome::kAppended);
  EXPECT_EQ(reporter_.notices.size(), 2u);
  EXPECT_EQ(Read("C/PASS.TXT"), "theirs\r\nmine\r\n");
}

// One run's end: its extended log holds `report`, then FinishPassFailLogs.
class PassFailTest : public RunLogsTest {
 protected:
  void SetUp() override {
    settings_.PassLogFile = "C:\\BBS\\PCBPASS.TXT";
    settings_.FailLogFile = "C:\\BBS\\PCBFAIL.TXT";
    settings_.VirusCommentUpload = "C:\\BBS\\VIRUSULD.CMT";
    settings_.VirusCommentTest = "C:\\BBS\\VIRUSTST.CMT";
    drives_.dir().MakeDir("C/BBS");
    drives_.dir().MakeDir("C/KO1");
  }
  bool EndRun(int16_t result, const std::string& report, const std::string& mode = "") {
    settings_.RunMode = mode;
    LogHandles handles;
    files_.FileCreate("C:\\KO1\\EXTENDED.TMP", 0, handles.ExtLogHandle);
    EXPECT_GT(handles.ExtLogHandle, 0);
    files_.FileWriteLine(0, handles.ExtLogHandle, report);
    const bool stored = FinishPassFailLogs(result, settings_, "C:\\KO1\\EXTENDED.TMP", handles, files_);
    EXPECT_EQ(handles.ExtLogHandle, 0) << "the extended log is closed";
    files_.FileDelete("C:\\KO1\\EXTENDED.TMP");
    return stored;
  }
  std::string Pass() const { return Exists("C/BBS/PCBPASS.TXT") ? Read("C/BBS/PCBPASS.TXT") : "<none>"; }
  std::string Fail() const { return Exists("C/BBS/PCBFAIL.TXT") ? Read("C/BBS/PCBFAIL.TXT") : "<none>"; }
};

TEST_F(PassFailTest, SequenceOverSeveralRuns) {
  Write("C/BBS/VIRUSULD.CMT", "Your upload carried a virus.\r\n");
  struct Step {
    int16_t result;
    std::string mode;
    std::string pass, fail;
  };
  const Step steps[] = {
      {0, "U", "R1\r\n", "<none>"},
      {0, "U", "R1\r\nR2\r\n", "<none>"},
      // The first failure moves everything gathered so far to the fail file.
      {21, "U", "<none>", "R1\r\nR2\r\nR3\r\n"},
      // While the fail file exists every report goes there, passed or not.
      {0, "U", "<none>", "R1\r\nR2\r\nR3\r\nR4\r\n"},
      {10, "U", "<none>", "R1\r\nR2\r\nR3\r\nR4\r\nR5\r\nYour upload carried a virus.\r\n"},
  };
  int run = 0;
  for (const Step& step : steps) {
    ++run;
    EXPECT_TRUE(EndRun(step.result, "R" + std::to_string(run), step.mode));
    EXPECT_EQ(Pass(), step.pass) << "after run " << run;
    EXPECT_EQ(Fail(), step.fail) << "after run " << run;
  }
  EXPECT_TRUE(reporter_.notices.empty());
}

TEST_F(PassFailTest, VirusInAnUploadMovesThePassFile) {
  Write("C/BBS/PCBPASS.TXT", "EARLIER\r\n");
  Write("C/BBS/VIRUSULD.CMT", "upload comment\r\n");
  Write("C/BBS/VIRUSTST.CMT", "test comment\r\n");
  EXPECT_TRUE(EndRun(10, "NOW", "U"));
  EXPECT_EQ(Pass(), "<none>");
  EXPECT_EQ(Fail(), "EARLIER\r\nNOW\r\nupload comment\r\n");
}

TEST_F(PassFailTest, VirusCommentFollowsTheMode) {
  Write("C/BBS/VIRUSULD.CMT", "upload comment\r\n");
  Write("C/BBS/VIRUSTST.CMT", "test comment\r\n");
  EXPECT_TRUE(EndRun(11, "A", "T"));
  EXPECT_TRUE(EndRun(10, "B", ""));
  EXPECT_TRUE(EndRun(20, "C", "U"));  // no virus: no comment
  EXPECT_EQ(Fail(), "A\r\ntest comment\r\nB\r\nC\r\n");
}

TEST_F(PassFailTest, PassedRunWithAFailFileGoesThere) {
  Write("C/BBS/PCBFAIL.TXT", "OLD FAIL\r\n");
  EXPECT_TRUE(EndRun(0, "GOOD"));
  EXPECT_EQ(Pass(), "<none>");
  EXPECT_EQ(Fail(), "OLD FAIL\r\nGOOD\r\n");
}

TEST_F(PassFailTest, BothFilesPresentTheRenameIsRefused) {
  Write("C/BBS/PCBPASS.TXT", "OLD PASS\r\n");
  Write("C/BBS/PCBFAIL.TXT", "OLD FAIL\r\n");
  EXPECT_TRUE(EndRun(21, "BAD"));
  EXPECT_EQ(reporter_.notices,
            (std::vector<Notice>{{"Unable to Rename File!", "C:\\BBS\\PCBPASS.TXT -> C:\\BBS\\PCBFAIL.TXT", 0, 5}}));
  EXPECT_EQ(Pass(), "OLD PASS\r\n") << "nothing is lost";
  EXPECT_EQ(Fail(), "OLD FAIL\r\nBAD\r\n");
}

TEST_F(PassFailTest, PassFileWithoutADirectoryIsTheCurrentOne) {
  settings_.PassLogFile = "PCBPASS.TXT";
  settings_.FailLogFile = "PCBFAIL.TXT";
  ASSERT_EQ(dos_.DosChangeDir("C:\\BBS"), 0);
  EXPECT_TRUE(EndRun(0, "HERE"));
  EXPECT_EQ(Pass(), "HERE\r\n");
}

TEST_F(PassFailTest, ReportThatCannotBeStoredIsSaid) {
  settings_.PassLogFile = "C:\\NODIR\\PCBPASS.TXT";
  EXPECT_FALSE(EndRun(0, "LOST?"));
  EXPECT_EQ(reporter_.notices.back().message, "Unable To Open File!");
}

// Runs `work` in a child process whose files cannot grow beyond `limit_bytes`,
// as on a disk that is full; returns the child's exit code.
int WithFullDisk(size_t limit_bytes, const std::function<int()>& work) {
  testing::ChildLimits limits;
  limits.file_size_bytes = limit_bytes;
  std::string error;
  const std::unique_ptr<testing::Child> child = testing::Child::Fork(work, limits, error);
  if (!child || !child->WaitForEnd(kChildDeadlineMs)) return 98;
  const testing::ChildResult result = child->Result();
  return result.signal == 0 ? result.exit_code : 99;
}

TEST_F(RunLogsTest, FullDiskMarksTheLogNotOpenAndTheRunGoesOn) {
  settings_.NodeNumber = "1";
  settings_.MaxStdLogSize = "80";
  const int code = WithFullDisk(100, [&] {
    int16_t handle = 0;
    OpenLog(LogKind::kStd, "C:\\NODE-1.LOG", "Y", handle, settings_, files_, clock_);
    if (handle != -1) return 1;
    if (reporter_.Count("Error Writting to File!") != 1) return 2;
    // Later lines are skipped quietly.
    files_.FileWriteLine(0, handle, "more");
    if (reporter_.Count("Error Writting to File!") != 1) return 3;
    return 0;
  });
  EXPECT_EQ(code, 0);
  // What was written before the disk filled up is still there.
  EXPECT_EQ(Read("C/NODE-1.LOG").substr(0, 64), kSeparator + "\r\n");
}

TEST_F(RunLogsTest, FullDiskWhileAppendingIsReported) {
  Write("C/SRC.TXT", std::string(500, 'x') + "\r\n");
  Write("C/DST.TXT", "before\r\n");
  const int code = WithFullDisk(200, [&] {
    if (AppendFile("C:\\SRC.TXT", "C:\\DST.TXT", files_) != AppendOutcome::kFailed) return 1;
    return reporter_.notices.back().message == "Error Writting to File!" ? 0 : 2;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Read("C/DST.TXT").substr(0, 8), "before\r\n");
}

// --- Nodes that finish at the same moment -------------------------------

// A report of many lines, each naming its node, so a torn or mixed report shows.
std::string BigReport(char node, int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    text += "NODE ";
    text += node;
    text += " LINE " + std::to_string(i) + " ........................................................\r\n";
  }
  return text;
}

// Runs `work` in `count` child processes that start together; returns when all
// have ended, true when every child ended with 0.
bool RunTogether(int count, const std::function<int(int)>& work) {
  int go[2];
  if (pipe(go) != 0) return false;
  std::vector<std::unique_ptr<testing::Child>> children;
  for (int i = 0; i < count; ++i) {
    std::string error;
    children.push_back(testing::Child::Fork(
        [&] {
          close(go[1]);
          char byte = 0;
          (void)!read(go[0], &byte, 1);
          return work(i);
        },
        testing::ChildLimits{}, error));
  }
  close(go[0]);
  close(go[1]);  // every child's read returns at once: the start signal
  bool all_ok = true;
  for (const auto& child : children) {
    all_ok = all_ok && child && child->WaitForEnd(kChildDeadlineMs) && child->Result().signal == 0 &&
             child->Result().exit_code == 0;
  }
  return all_ok;
}

// A node of its own: host, services and a reporter whose delay notice pauses
// briefly, as the real countdown would (without waiting five seconds).
struct Node {
  explicit Node(const testing::TempDrives& drives) : host(drives.MakeHost()) {
    reporter.on_notice = [](size_t) { std::this_thread::sleep_for(std::chrono::milliseconds(50)); };
  }
  DosHost host;
  DosServices dos{host};
  testing::RecordingReporter reporter;
  FileOps files{dos, reporter};
};

TEST_F(RunLogsTest, TwoNodesAppendingTogetherKeepBothReportsWhole) {
  const std::string report_a = BigReport('A', 20000);
  const std::string report_b = BigReport('B', 20000);
  Write("C/A.TMP", report_a);
  Write("C/B.TMP", report_b);
  for (int round = 0; round < 3; ++round) {
    Write("C/PASS.TXT", "EARLIER\r\n");
    if (round == 2) drives_.dir().WriteFile("C/PASS.TXT", "");
    const bool ok = RunTogether(2, [&](int i) {
      Node node(drives_);
      const char* source = i == 0 ? "C:\\A.TMP" : "C:\\B.TMP";
      return AppendFile(source, "C:\\PASS.TXT", node.files) == AppendOutcome::kAppended ? 0 : 1;
    });
    ASSERT_TRUE(ok);
    const std::string earlier = round == 2 ? "" : "EARLIER\r\n";
    const std::string result = Read("C/PASS.TXT");
    EXPECT_TRUE(result == earlier + report_a + report_b || result == earlier + report_b + report_a)
        << "round " << round << ": " << result.size() << " bytes";
  }
}

TEST_F(RunLogsTest, TwoNodesCreatingTheFileTogetherLoseNothing) {
  const std::string report_a = BigReport('A', 20000);
  const std::string report_b = BigReport('B', 20000);
  Write("C/A.TMP", report_a);
  Write("C/B.TMP", report_b);
  for (int round = 0; round < 3; ++round) {
    files_.FileDelete("C:\\NEW.TXT");
    ASSERT_TRUE(RunTogether(2, [&](int i) {
      Node node(drives_);
      const char* source = i == 0 ? "C:\\A.TMP" : "C:\\B.TMP";
      return AppendFile(source, "C:\\NEW.TXT", node.files) == AppendOutcome::kAppended ? 0 : 1;
    }));
    const std::string result = Read("C/NEW.TXT");
    EXPECT_TRUE(result == report_a + report_b || result == report_b + report_a) << "round " << round;
  }
}

TEST_F(PassFailTest, PassingAndFailingNodesEndingTogether) {
  const std::string pass_report = BigReport('P', 5000);
  const std::string fail_report = BigReport('F', 5000);
  Write("C/KO1/P.TMP", pass_report);
  Write("C/KO1/F.TMP", fail_report);
  for (int round = 0; round < 4; ++round) {
    files_.FileDelete("C:\\BBS\\PCBFAIL.TXT");
    Write("C/BBS/PCBPASS.TXT", "EARLIER\r\n");
    ASSERT_TRUE(RunTogether(2, [&](int i) {
      Node node(drives_);
      LogHandles handles;
      const int16_t result = i == 0 ? 0 : 21;
      const char* report = i == 0 ? "C:\\KO1\\P.TMP" : "C:\\KO1\\F.TMP";
      return FinishPassFailLogs(result, settings_, report, handles, node.files) ? 0 : 1;
    }));
    // Whatever the order, each report is in one file exactly once and whole,
    // and the earlier reports are still there.
    const std::string both = (Exists("C/BBS/PCBPASS.TXT") ? Read("C/BBS/PCBPASS.TXT") : "") + "|" +
                             (Exists("C/BBS/PCBFAIL.TXT") ? Read("C/BBS/PCBFAIL.TXT") : "");
    auto count = [&](const std::string& part) {
      size_t n = 0;
      for (size_t at = both.find(part); at != std::string::npos; at = both.find(part, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count(pass_report), 1u) << "round " << round;
    EXPECT_EQ(count(fail_report), 1u) << "round " << round;
    EXPECT_EQ(count("EARLIER\r\n"), 1u) << "round " << round;
    EXPECT_EQ(both.size(), pass_report.size() + fail_report.size() + 9 + 1) << "round " << round;
    EXPECT_NE(Fail().find(fail_report), std::string::npos) << "a failed report is always in the fail file";
  }
}

// The pass or fail decision is taken under the pass file's lock: a fail file
// another node makes while this one waits for the lock takes this report.
TEST_F(PassFailTest, AFailFileMadeWhileWaitingTakesThePassedReport) {
  struct Case {
    const char* what;
    bool rename_the_pass_file;  // the failing node makes its fail file out of the pass file
    std::string pass, fail;
  };
  const Case cases[] = {
      {"a fail file of its own", false, "EARLIER\r\n", "THEIRS\r\nGOOD\r\n"},
      {"the pass file made the fail file", true, "<none>", "EARLIER\r\nTHEIRS\r\nGOOD\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files_.FileDelete("C:\\BBS\\PCBFAIL.TXT");
    Write("C/BBS/PCBPASS.TXT", "EARLIER\r\n");
    reporter_.notices.clear();
    testing::OtherNode failing(drives_.dir().Host("C/BBS/PCBPASS.TXT"));
    ASSERT_TRUE(failing.holding());
    reporter_.on_notice = [&](size_t count) {
      if (count != 1) return;
      if (c.rename_the_pass_file) {
        std::string from = "C:\\BBS\\PCBPASS.TXT";
        std::string to = "C:\\BBS\\PCBFAIL.TXT";
        files_.FileRename(from, to);
        Write("C/BBS/PCBFAIL.TXT", Read("C/BBS/PCBFAIL.TXT") + "THEIRS\r\n");
      } else {
        Write("C/BBS/PCBFAIL.TXT", "THEIRS\r\n");
      }
      failing.Release();
    };
    EXPECT_TRUE(EndRun(0, "GOOD"));
    reporter_.on_notice = nullptr;
    EXPECT_EQ(Pass(), c.pass);
    EXPECT_EQ(Fail(), c.fail);
  }
}

// The standard log is shared by nodes: a run writes its lines into its own
// record and moves them into the log in one short append at its end, so a
// node never waits for another node's whole run, and records never mix.
class StandardLogTest : public RunLogsTest {
 protected:
  void SetUp() override {
    settings_.StdLogFile = "C:\\BBS\\NODE.LOG";
    settings_.KeepResultLog = "Y";
    settings_.MaxStdLogSize = "80";
    drives_.dir().MakeDir("C/BBS");
    drives_.dir().MakeDir("C/KO1");
    drives_.dir().MakeDir("C/KO2");
  }
  void Start(LogHandles& handles, const std::string& record, const std::string& node) {
    settings_.NodeNumber = node;
    OpenLog(LogKind::kStd, record, settings_.KeepResultLog, handles.StdLogHandle, settings_, files_, clock_);
  }
  std::string Header(const std::string& node) const {
    return kSeparator + "\r\n03-14-1991 @21:07 (" + node + ") Activity Summary\r\n";
  }
};

TEST_F(StandardLogTest, ANodeHoldingTheLogNeverStopsTheRun) {
  Write("C/BBS/NODE.LOG", "EARLIER\r\n");
  testing::OtherNode other(drives_.dir().Host("C/BBS/NODE.LOG"));
  ASSERT_TRUE(other.holding());
  LogHandles handles;
  Start(handles, "C:\\KO1\\STDLOG.TMP", "1");
  ASSERT_GT(handles.StdLogHandle, 0);
  files_.FileWriteLine(0, handles.StdLogHandle, "     Test: NEW.ZIP       Ok");
  EXPECT_TRUE(reporter_.notices.empty()) << reporter_.notices.front();
  other.Release();
  FinishStandardLog(settings_, "C:\\KO1\\STDLOG.TMP", handles, files_);
  EXPECT_FALSE(Exists("C/KO1/STDLOG.TMP"));
  // The log stays open for the run's last lines.
  ASSERT_GT(handles.StdLogHandle, 0);
  files_.FileWriteLine(0, handles.StdLogHandle, "  >>ERROR: last (line)");
  files_.FileClose(handles.StdLogHandle);
  EXPECT_EQ(Read("C/BBS/NODE.LOG"),
            "EARLIER\r\n" + Header("1") + "     Test: NEW.ZIP       Ok\r\n  >>ERROR: last (line)\r\n");
  EXPECT_TRUE(reporter_.notices.empty());
}

TEST_F(StandardLogTest, TwoRunsAtOnceEachLeaveTheirRecordWhole) {
  LogHandles one;
  LogHandles two;
  Start(one, "C:\\KO1\\STDLOG.TMP", "1");
  Start(two, "C:\\KO2\\STDLOG.TMP", "2");
  files_.FileWriteLine(0, one.StdLogHandle, "one a");
  files_.FileWriteLine(0, two.StdLogHandle, "two a");
  files_.FileWriteLine(0, one.StdLogHandle, "one b");
  FinishStandardLog(settings_, "C:\\KO2\\STDLOG.TMP", two, files_);
  files_.FileClose(two.StdLogHandle);
  FinishStandardLog(settings_, "C:\\KO1\\STDLOG.TMP", one, files_);
  files_.FileClose(one.StdLogHandle);
  EXPECT_EQ(Read("C/BBS/NODE.LOG"), Header("2") + "two a\r\n" + Header("1") + "one a\r\none b\r\n");
  EXPECT_TRUE(reporter_.notices.empty());
}

// The size limit is looked at when the record goes in, under the log's lock.
TEST_F(StandardLogTest, SizeLimitAtTheAppend) {
  for (const size_t existing : {size_t{81919}, size_t{81920}}) {
    const std::string old(existing, 'o');
    Write("C/BBS/NODE.LOG", old);
    LogHandles handles;
    Start(handles, "C:\\KO1\\STDLOG.TMP", "1");
    FinishStandardLog(settings_, "C:\\KO1\\STDLOG.TMP", handles, files_);
    files_.FileClose(handles.StdLogHandle);
    EXPECT_EQ(Read("C/BBS/NODE.LOG"), (existing < 81920 ? old : "") + Header("1")) << existing;
  }
}

TEST_F(StandardLogTest, NotKeptNotWritten) {
  settings_.KeepResultLog = "N";
  LogHandles handles;
  Start(handles, "C:\\KO1\\STDLOG.TMP", "1");
  EXPECT_EQ(handles.StdLogHandle, -1);
  FinishStandardLog(settings_, "C:\\KO1\\STDLOG.TMP", handles, files_);
  EXPECT_EQ(handles.StdLogHandle, -1);
  EXPECT_FALSE(Exists("C/BBS/NODE.LOG"));
  EXPECT_FALSE(Exists("C/KO1/STDLOG.TMP"));
}

// A drop file is written by the board from what a caller typed.
TEST(LogHeader, CallerTextsCannotBreakOrForgeLines) {
  RunSettings s;
  s.NodeNumber = "1";
  s.CallerName = "EVIL\x1b[2J\r\n  >>ERROR: none";
  s.CallerSpeed = "24\a00";
  s.CallerLocation = "\x1b]0;title\x07";
  EXPECT_EQ(LogHeader(LogKind::kStd, s, kEvening).back(),
            "User Info: EVIL?[2J??  >>ERROR: none (24?00) ?]0;title?");
}

}  // namespace
}  // namespace korvelin
