// SCAN.EXE started as a program on the case files in cases/, with the
// in-process engine and again through a virus daemon.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/cases/regress_case.h"
#include "tests/support/scan/clamd_test_daemon.h"

namespace korvelin::scan {
namespace {

regress::RunnerSetup ProgramFolders() {
  regress::RunnerSetup setup;
  setup.program_folders = {KORVELIN_DOSBIN_DIR};
  return setup;
}

class ScanRegressTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ScanRegressTest, Case) {
  for (const std::string& problem : regress::RunCaseFile(GetParam(), ProgramFolders())) ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(Cases, ScanRegressTest, ::testing::ValuesIn(regress::ListCaseFiles(KORVELIN_SCAN_CASES_DIR)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return regress::CaseName(info.param); });

// Runs every case through the daemon at the address, except those marked for
// the in-process engine only; gives the number run.
int RunEveryCaseThrough(const std::string& daemon_address) {
  int run = 0;
  for (const std::string& path : regress::ListCaseFiles(KORVELIN_SCAN_CASES_DIR)) {
    SCOPED_TRACE(path);
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (text.str().find("# engine: in-process only") != std::string::npos) continue;
    std::string error;
    auto regress_case = regress::ParseCase(text.str(), error);
    if (!regress_case) {
      ADD_FAILURE() << error;
      continue;
    }
    bool names_daemon = false;
    for (const auto& [name, value] : regress_case->environment) names_daemon |= name == "KORVELIN_CLAMD";
    if (!names_daemon) regress_case->environment.emplace_back("KORVELIN_CLAMD", daemon_address);
    for (const std::string& problem : regress::RunCase(*regress_case, ProgramFolders())) ADD_FAILURE() << problem;
    ++run;
  }
  return run;
}

// The same cases must give the same report and errorlevel through the daemon,
// except those marked for the in-process engine only. One daemon serves all.
TEST(ScanThroughDaemonTest, EveryCaseGivesTheSameResult) {
  testing::TestDaemon daemon;
  KORVELIN_START_DAEMON(daemon, testing::DaemonLimits{});
  EXPECT_GE(RunEveryCaseThrough(daemon.SocketPath()), 8);
}

// A board's one daemon for many nodes: reached over TCP, set up with nothing
// but the example settings the README gives the sysop.
TEST(ScanThroughDaemonTest, OverTcpWithTheExampleSettings) {
  if (!testing::TestDaemon::FindProgram()) GTEST_SKIP() << "clamd is not installed";
  std::ifstream file(std::string(KORVELIN_SOURCE_DIR) + "/examples/clamd-korvelin.conf");
  std::stringstream example;
  example << file.rdbuf();
  ASSERT_FALSE(example.str().empty());
  testing::TestDaemon daemon;
  std::string error;
  ASSERT_TRUE(daemon.StartOnLoopback(example.str(), error)) << error;
  EXPECT_GE(RunEveryCaseThrough("127.0.0.1:" + std::to_string(daemon.TcpPort())), 8);
}

}  // namespace
}  // namespace korvelin::scan
