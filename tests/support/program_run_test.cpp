// The child runner every test starts its programs with: what the program
// gets, what comes back, and that no program outlives its deadline.
#include "tests/support/program_run.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace korvelin::testing {
namespace {

// Gone, or a zombie waiting for its reaper: it runs no more.
bool Ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  return text.empty() || text.find(") Z") != std::string::npos;
}

// Asks again after a short pause until the condition holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& condition, int deadline_ms = 10000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    (void)poll(nullptr, 0, 5);
  }
  return true;
}

TEST(ChildRunTest, InputOutputAndErrorEachWhereAsked) {
  ChildRequest request;
  request.argv = {"/bin/sh", "-c", "cat; echo to-error >&2; exit 3"};
  request.input = "from input\n";
  const ChildResult merged = RunChild(request);
  EXPECT_EQ(merged.exit_code, 3);
  EXPECT_EQ(merged.output, "from input\nto-error\n");
  request.output = ChildOutput::kSeparate;
  const ChildResult separate = RunChild(request);
  EXPECT_EQ(separate.output, "from input\n");
  EXPECT_EQ(separate.error_output, "to-error\n");
}

TEST(ChildRunTest, EnvironmentOursOrExactlyTheGivenOneLaterSettingsWin) {
  ChildRequest request;
  request.argv = {"/usr/bin/env"};
  request.environment_base = EnvironmentBase::kNone;
  request.environment = {"A=1", "B=2", "A=3"};
  EXPECT_EQ(RunChild(request).output, "A=3\nB=2\n");
  request.environment_base = EnvironmentBase::kOurs;
  request.environment = {"PATH=/nowhere"};
  const std::string ours = "\n" + RunChild(request).output;
  const size_t path = ours.find("\nPATH=");
  EXPECT_EQ(ours.compare(path, 15, "\nPATH=/nowhere\n"), 0) << ours;
  EXPECT_EQ(ours.find("\nPATH=", path + 1), std::string::npos) << "PATH twice: " << ours;
  EXPECT_GT(std::count(ours.begin(), ours.end(), '='), 1) << "the rest is ours";
}

TEST(ChildRunTest, AProgramThatCannotStartSaysWhy) {
  ChildRequest request;
  request.argv = {"/nonexistent/program"};
  const ChildResult result = RunChild(request);
  EXPECT_EQ(result.exit_code, 127);
  EXPECT_EQ(result.start_errno, ENOENT);
}

TEST(ChildRunTest, FileSizeLimitFailsTheWriteAsAFullDiskDoes) {
  TempDir dir;
  ChildRequest request;
  request.argv = {"/bin/sh", "-c", "head -c 5000 /dev/zero > big"};
  request.working_directory = dir.path();
  request.limits.file_size_bytes = 1000;
  const ChildResult result = RunChild(request);
  EXPECT_EQ(result.signal, 0) << "a full disk is an error, not a signal";
  EXPECT_NE(result.exit_code, 0);
  EXPECT_EQ(dir.ReadFile("big").size(), 1000u);
}

// At its deadline the program and everything it started are killed; the
// deadline of 0 is reached at once, so nothing waits on the clock.
TEST(ChildRunTest, TheDeadlineEndsTheWholeGroup) {
  TempDir dir;
  ChildRequest request;
  request.argv = {"/bin/sh", "-c", "sleep 100000 & echo $! > started.tmp; mv started.tmp started; wait"};
  request.working_directory = dir.path();
  std::string error;
  std::unique_ptr<Child> child = Child::Start(request, error);
  ASSERT_TRUE(child) << error;
  ASSERT_TRUE(WaitUntil([&] { return dir.Exists("started"); })) << child->Result().output;
  const pid_t grandchild = std::stoi(dir.ReadFile("started"));
  EXPECT_FALSE(child->WaitForEnd(0));
  child->Stop(0);
  const ChildResult result = child->Result();
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_TRUE(WaitUntil([&] { return Ended(grandchild); })) << "the shell's own child lives on";

  request.argv = {"/bin/sleep", "100000"};
  request.timeout_ms = 0;
  const ChildResult cut = RunChild(request);
  EXPECT_TRUE(cut.timed_out);
  EXPECT_EQ(cut.exit_code, -1);
}

}  // namespace
}  // namespace korvelin::testing
