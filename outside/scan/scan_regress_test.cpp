// SCAN.EXE's program cases (tests/cases/scan/, run with the in-process
// engine by the case tests) run again through a virus daemon.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/support/cases/case_runner.h"
#include "tests/support/scan/clamd_test_daemon.h"

namespace korvelin::scan {
namespace {

korvelin::testing::CaseRunnerSetup ProgramFolders() {
  korvelin::testing::CaseRunnerSetup setup;
  setup.program_folders = {KORVELIN_DOSBIN_DIR};
  return setup;
}

// Runs every case through the daemon at the address, except those marked for
// the in-process engine only; gives the number run.
int RunEveryCaseThrough(const std::string& daemon_address) {
  int run = 0;
  for (const std::string& path : korvelin::testing::ListCaseFiles(KORVELIN_SCAN_CASES_DIR)) {
    SCOPED_TRACE(path);
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    if (text.str().find("# engine: in-process only") != std::string::npos) continue;
    std::string error;
    auto program_case = korvelin::testing::ParseProgramCase(text.str(), error);
    if (!program_case) {
      ADD_FAILURE() << error;
      continue;
    }
    bool names_daemon = false;
    for (const auto& [name, value] : program_case->environment) names_daemon |= name == "KORVELIN_CLAMD";
    if (!names_daemon) program_case->environment.emplace_back("KORVELIN_CLAMD", daemon_address);
    for (const std::string& problem : korvelin::testing::RunCase(*program_case, ProgramFolders())) ADD_FAILURE() << problem;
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
