#include "main/driver.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>

#include "platform/run_directory.h"
#include "platform/stop_request.h"

#include "tests/support/fake_reporter.h"
#include "tests/support/temp_dir.h"

namespace korvelin {
namespace {

TEST(CheckArraySizesTest, TwoTo999) {
  testing::RecordingReporter reporter;
  EXPECT_EQ(CheckArraySizes(reporter, "2", "999"), 0);
  EXPECT_EQ(CheckArraySizes(reporter, "10", "200"), 0);
  EXPECT_TRUE(reporter.notices.empty());
  EXPECT_EQ(CheckArraySizes(reporter, "1", "200"), 110);
  EXPECT_EQ(reporter.notices.back(), (testing::Notice{"Illegal Nest Array Size!", "Size: 1", 1, 10}));
  EXPECT_EQ(CheckArraySizes(reporter, "10", "1000"), 110);
  EXPECT_EQ(reporter.notices.back(), (testing::Notice{"Illegal Wildcard Array Size!", "Size: 1000", 1, 10}));
  // The detail shows the text as stored, not the number read from it.
  EXPECT_EQ(CheckArraySizes(reporter, "abc", "200"), 110);
  EXPECT_EQ(reporter.notices.back().detail, "Size: abc");
}

class EndStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.dir().MakeDir("C/BBS");
    drives_.dir().MakeDir("C/Ko42");
    program_.settings.UnzipDrive = "C:";
    program_.settings.ManagePassFailLog = "N";
    program_.settings.RenameBadArchives = "N";
    program_.area.StartDrive = "C:";
    program_.area.StartDirectory = "BBS";
    program_.area.WorkDirectory = "C:\\Ko42";
    program_.area.ExtendedTempFile = "C:\\Ko42\\Extended.Tmp";
  }
  testing::TempDrives drives_;
  DosHost host_ = drives_.MakeHost();
  DosServices dos_{host_};
  ManualClock clock_;
  ScriptedKeys keys_{clock_};
  StringOutput output_;
  Console console_{ConsoleMode::kPlainLines, output_, keys_, clock_};
  LogHandles logs_;
  Messages messages_{console_, logs_};
  FileOps files_{dos_, messages_};
  testing::FakeEnvironment environment_;
  Program program_{console_, clock_, dos_, environment_, messages_, files_, logs_};
};

TEST_F(EndStageTest, RemovesTheWorkDirectory) {
  drives_.dir().WriteFile("C/Ko42/Extended.Tmp", "report\r\n");
  EXPECT_EXIT(EndStage(program_, 0), ::testing::ExitedWithCode(0), "");
}

TEST_F(EndStageTest, AStrayFileGives106) {
  drives_.dir().WriteFile("C/Ko42/STRAY.TXT", "left behind");
  EXPECT_EXIT(
      {
        messages_.AttachFiles(&files_);
        EndStage(program_, 0);
      },
      ::testing::ExitedWithCode(106), "");
}

// A work directory that cannot be removed (a nest directory the run could
// not empty) keeps a lock file no one holds, so that a later run's sweep
// takes it with the caller's content in it.
TEST_F(EndStageTest, AWorkDirectoryLeftBehindIsLeftToTheSweep) {
  drives_.dir().WriteFile("C/Ko42/Extended.Tmp", "report\r\n");
  drives_.dir().WriteFile("C/Ko42/00000001.Chk/EXTRACT.EXE", "the caller's content");
  EXPECT_EXIT(
      {
        messages_.AttachFiles(&files_);
        program_.work_lock = RunDirectoryLock::Take(drives_.Root('C') + "/Ko42");
        if (!program_.work_lock) std::_Exit(99);
        EndStage(program_, 0);
      },
      ::testing::ExitedWithCode(106), "");
  ASSERT_TRUE(drives_.dir().Exists("C/Ko42/00000001.Chk/EXTRACT.EXE"));
  EXPECT_TRUE(drives_.dir().Exists(std::string("C/Ko42/") + RunDirectoryLock::kFileName));
  EXPECT_EQ(SweepDeadWorkDirectories(host_, "C:", HostNowSeconds() + 24 * 3600), 1);
  EXPECT_FALSE(drives_.dir().Exists("C/Ko42"));
}

// Told to stop (a hang-up), the end stage says so in the logs and the fail
// file, lets go of the work directory's lock, removes the directory and ends
// with 255, whatever the archives came to.
TEST_F(EndStageTest, AStopRequestEndsAsInterrupted) {
  drives_.dir().WriteFile("C/Ko42/Extended.Tmp", "report\r\n");
  program_.settings.ManagePassFailLog = "Y";
  program_.settings.PassLogFile = "C:\\BBS\\PASS.TXT";
  program_.settings.FailLogFile = "C:\\BBS\\FAIL.TXT";
  EXPECT_EXIT(
      {
        messages_.AttachFiles(&files_);
        program_.work_lock = RunDirectoryLock::Take(drives_.Root('C') + "/Ko42");
        if (!program_.work_lock) std::_Exit(99);
        files_.FileOpen("C:\\Ko42\\Extended.Tmp", 1, logs_.ExtLogHandle);
        files_.FileSeekEnd(logs_.ExtLogHandle);
        RequestStop(SIGHUP);
        EndStage(program_, 0);
      },
      ::testing::ExitedWithCode(255), "");
  EXPECT_FALSE(drives_.dir().Exists("C/Ko42"));
  EXPECT_FALSE(drives_.dir().Exists("C/BBS/PASS.TXT"));
  EXPECT_EQ(drives_.dir().ReadFile("C/BBS/FAIL.TXT"), "report\r\n\r\n  >>ERROR: Run Interrupted! (SIGHUP)\r\n");
}

TEST(ToolTimeLimitTest, FromTheEnvironmentInSeconds) {
  const struct {
    const char* value;  // nullptr: unset
    int64_t limit_ms;
  } cases[] = {{nullptr, 600'000}, {"30", 30'000}, {" 5 ", 5'000},  {"86400", 86'400'000},
               {"0", 600'000},     {"-5", 600'000}, {"abc", 600'000}, {"86401", 600'000},
               {"", 600'000},      {"1e3", 600'000}};
  for (const auto& c : cases) {
    testing::FakeEnvironment environment;
    if (c.value != nullptr) environment.values["KORVELIN_TOOL_TIMEOUT"] = c.value;
    EXPECT_EQ(ToolTimeLimitMs(environment), c.limit_ms) << (c.value ? c.value : "unset");
  }
}

// What the sweep of dead runs' directories may take for a run's own.
TEST(RunWorkDirectoryShapeTest, OnlyTheRunsOwnNames) {
  const WorkDirectoryShape shape = RunWorkDirectoryShape();
  for (const char* name : {"ScrnDump.Tmp", "LoadZip.Bat", "Extended.Tmp", "ErrLvl.Tmp", "Comment.Tmp", "Keep.Lst",
                           "Del.Lst", "Add.Lst", "FileList.Lst", "StdLog.Tmp", "WildSwap.001", "PosiSwap.123",
                           "ERRLVL.TMP"})
    EXPECT_TRUE(shape.is_run_file(name)) << name;
  for (const char* name : {"ErrLvl.Tmp.bak", "NOTES.TXT", "WildSwap", "WildSwap.1", "WildSwap.abc", "PosiSwap.0001",
                           "00000001.Chk", ""})
    EXPECT_FALSE(shape.is_run_file(name)) << name;
  for (const char* name : {"00000001.Chk", "12345678.CHK"}) EXPECT_TRUE(shape.is_nest_directory(name)) << name;
  for (const char* name : {"0000001.Chk", "000000001.Chk", "0000000A.Chk", "00000001.Tmp", "SUB"})
    EXPECT_FALSE(shape.is_nest_directory(name)) << name;
}

}  // namespace
}  // namespace korvelin
