// Whole runs told to stop from outside: the board hangs up on a dropped
// caller (SIGHUP), the system shuts down (SIGTERM), or an interrupt comes as
// a signal (SIGINT). The run stops its tool, leaves no work directory, says
// so in the log and the fail file, holds what it had not finished and ends
// within seconds. And a closed output is no reason to stop at all.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "config/run_settings.h"
#include "tests/support/program_run.h"
#include "tests/support/pty_harness.h"
#include "tests/support/runs/whole_run.h"
#include "tests/support/zipkit/zip_builder.h"

namespace korvelin {
namespace {

constexpr int kDeadlineMs = 20000;

// A stored ZIP archive of one member; its CRC-32 that of `crc_of` when given
// (a damaged archive), else that of the data.
std::string StoredZip(const std::string& name, const std::string& data, std::optional<std::string> crc_of = {}) {
  zipkit::testing::BuilderMember member;
  member.name = name;
  member.data = data;
  member.method = 0;
  if (crc_of) member.crc32 = zipkit::testing::Crc32(*crc_of);
  zipkit::testing::ZipBuilder zip;
  zip.members.push_back(member);
  return zip.Build();
}

// Gone, or a zombie waiting for its reaper: it runs no more.
bool Ended(pid_t pid) {
  const char state = testing::ProcessState(pid);
  return state == '?' || state == 'Z';
}

bool WaitUntil(const std::function<bool()>& condition, int deadline_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class RunInterruptedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An interpreter whose tool never ends: it notes its pid (the tool's,
    // after exec) for the test, then waits for ever.
    drives_.dir().WriteFile("C/BIN/HANG.COM", "#!/bin/sh\necho $$ > \"$MARKER.tmp\"\n/bin/mv \"$MARKER.tmp\" \"$MARKER\"\n"
                                              "exec /bin/sleep 100000\n");
    ASSERT_EQ(chmod(drives_.dir().Host("C/BIN/HANG.COM").c_str(), 0755), 0);
  }

  void Configure(bool rename) {
    ASSERT_TRUE(run_.Configure([rename](RunSettings& settings) {
      settings.RenameBadArchives = rename ? "Y" : "N";
      settings.ManagePassFailLog = "Y";
      settings.PassLogFile = "C:\\BBS\\PASS.TXT";
      settings.FailLogFile = "C:\\BBS\\FAIL.TXT";
    }));
  }

  std::unique_ptr<testing::PtyHarness> Start(std::vector<std::string> specs, bool hang) {
    std::vector<std::string> argv = {testing::BuiltProgram(), "/CC:\\BBS\\TEST.CFG"};
    argv.insert(argv.end(), specs.begin(), specs.end());
    testing::PtyOptions options;
    options.argv = argv;
    options.environment = run_.Environment(testing::BuiltTools(), testing::BuiltTools());
    options.environment.push_back("MARKER=" + drives_.dir().Host("tool.pid"));
    if (hang) options.environment.push_back("COMSPEC=C:\\BIN\\HANG.COM");
    options.working_directory = run_.BoardDir();
    std::string error;
    auto run = testing::PtyHarness::Start(options, error);
    EXPECT_TRUE(run) << error;
    return run;
  }

  // The tool the hanging interpreter became, once it runs. The screen is
  // read meanwhile, so the program never waits for its terminal.
  pid_t WaitForTool(testing::PtyHarness& run) const {
    if (!run.WaitFor([&](const testing::TerminalModel&) { return drives_.dir().Exists("tool.pid"); }, kDeadlineMs))
      return 0;
    return static_cast<pid_t>(std::stol(drives_.dir().ReadFile("tool.pid")));
  }

  bool Exists(const std::string& relative) const { return drives_.dir().Exists(relative); }
  std::string Read(const std::string& relative) const {
    return Exists(relative) ? drives_.dir().ReadFile(relative) : "<none>";
  }
  bool WorkDirectoryLeft() const { return run_.WorkDirectoryLeft(); }

  testing::WholeRun run_{"C"};
  const testing::TempDrives& drives_ = run_.drives();
};

struct SignalCase {
  const char* name;
  int signal_number;  // 0: the line is hung up
  bool rename;
  int errorlevel;
};

class InterruptedToolTest : public RunInterruptedTest, public ::testing::WithParamInterface<SignalCase> {};

// Stopped in the middle of a tool: the tool goes, the caller's files go, the
// fail file says why, the upload being checked and those still to come are
// held (renaming on), and the run ends with 255 (0 with renaming on).
TEST_P(InterruptedToolTest, StopsTheToolAndEndsThroughItsEnd) {
  const SignalCase& c = GetParam();
  Configure(c.rename);
  drives_.dir().WriteFile("C/UP/FIRST.ZIP", StoredZip("README.TXT", "hello"));
  drives_.dir().WriteFile("C/UP/SECOND.ZIP", StoredZip("OTHER.TXT", "there"));
  auto run = Start({"C:\\UP\\*.ZIP"}, true);
  ASSERT_TRUE(run);
  const pid_t tool = WaitForTool(*run);
  ASSERT_GT(tool, 0) << run->screen().Dump();
  if (c.signal_number == 0) {
    run->HangUp();
  } else {
    ASSERT_EQ(kill(run->pid(), c.signal_number), 0);
  }
  EXPECT_EQ(run->WaitForExit(kDeadlineMs), c.errorlevel);
  EXPECT_TRUE(WaitUntil([tool] { return Ended(tool); }, kDeadlineMs));
  EXPECT_FALSE(WorkDirectoryLeft());
  const std::string name = c.signal_number == 0 ? "SIGHUP" : c.name;
  EXPECT_NE(Read("C/BBS/FAIL.TXT").find("  >>ERROR: Run Interrupted! (" + name + ")"), std::string::npos)
      << Read("C/BBS/FAIL.TXT");
  EXPECT_NE(Read("C/BBS/NODE-0.LOG").find("  >>ERROR: Run Interrupted! (" + name + ")"), std::string::npos);
  EXPECT_FALSE(Exists("C/BBS/PASS.TXT"));
  if (c.rename) {
    EXPECT_TRUE(Exists("C/UP/FIRST.HLD"));
    EXPECT_TRUE(Exists("C/UP/SECOND.HLD"));
    EXPECT_FALSE(Exists("C/UP/FIRST.ZIP"));
  } else {
    EXPECT_TRUE(Exists("C/UP/FIRST.ZIP"));
  }
  if (c.signal_number != 0) {
    // The terminal is handed back as at every end.
    EXPECT_TRUE(run->screen().Contains("Exiting with Errorlevel " + std::to_string(c.errorlevel) + "."))
        << run->screen().Dump();
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, InterruptedToolTest,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM, false, 255},
                                           SignalCase{"SIGINT", SIGINT, false, 255},
                                           SignalCase{"SIGHUP", SIGHUP, true, 0},
                                           SignalCase{"HangUp", 0, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A verdict reached before the stop stands: the damaged upload is .BAD,
// not held, even though the stop came while its failure was being shown.
TEST_F(RunInterruptedTest, AVerdictAlreadyReachedStands) {
  Configure(true);
  drives_.dir().WriteFile("C/UP/BROKEN.ZIP", StoredZip("README.TXT", "jello", "hello"));  // the CRC does not fit
  auto run = Start({"C:\\UP\\BROKEN.ZIP"}, false);
  ASSERT_TRUE(run);
  ASSERT_TRUE(run->WaitForText("TEST:", kDeadlineMs)) << run->screen().Dump();
  ASSERT_EQ(kill(run->pid(), SIGTERM), 0);
  EXPECT_EQ(run->WaitForExit(kDeadlineMs), 0);
  EXPECT_TRUE(Exists("C/UP/BROKEN.BAD"));
  EXPECT_FALSE(WorkDirectoryLeft());
  EXPECT_NE(Read("C/BBS/FAIL.TXT").find("Run Interrupted! (SIGTERM)"), std::string::npos);
}

// Whoever read the screen lines of an unattended run has gone: the run still
// checks the upload and ends as it should.
TEST_F(RunInterruptedTest, AClosedOutputIsNoReasonToStop) {
  Configure(false);
  drives_.dir().WriteFile("C/UP/NEW.ZIP", StoredZip("README.TXT", "hello"));
  testing::ChildRequest request;
  request.argv = {testing::BuiltProgram(), "/CC:\\BBS\\TEST.CFG", "C:\\UP\\NEW.ZIP"};
  request.environment = run_.Environment(testing::BuiltTools(), testing::BuiltTools());
  request.working_directory = run_.BoardDir();
  request.input = "";
  request.output = testing::ChildOutput::kBrokenPipe;  // nobody will ever read
  request.timeout_ms = kDeadlineMs;
  const testing::ChildResult run = testing::RunChild(request);
  ASSERT_FALSE(run.timed_out);
  ASSERT_EQ(run.signal, 0) << "ended by signal " << run.signal;
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(Read("C/BBS/PASS.TXT").find("Test: NEW.ZIP"), std::string::npos) << Read("C/BBS/PASS.TXT");
  EXPECT_FALSE(WorkDirectoryLeft());
}

}  // namespace
}  // namespace korvelin
