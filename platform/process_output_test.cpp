#include "platform/process_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace korvelin {
namespace {

SpawnRequest Shell(const std::string& script) {
  SpawnRequest request;
  request.program = "/bin/sh";
  request.arguments = {"-c", script};
  return request;
}

TEST(ProcessOutputTest, OutputAndErrorArriveInOrderOnOnePipe) {
  std::string seen;
  int idles = 0;
  const SpawnOutcome outcome = RunProcessWithOutput(
      Shell("printf 'one\\r\\n'; printf 'two\\r\\n' >&2; sleep 0.2; printf 'three'; exit 5"), ChildInput::kNull,
      [&](std::string_view bytes) { seen += bytes; }, [&] { ++idles; }, 20);
  ASSERT_TRUE(outcome.Exited());
  EXPECT_EQ(outcome.exit_status, 5);
  EXPECT_EQ(seen, "one\r\ntwo\r\nthree");
  EXPECT_GE(idles, 2);  // the quiet pause keeps the idle work going
}

TEST(ProcessOutputTest, AChildThatClosesItsOutputEarlyIsStillWaitedFor) {
  std::string seen;
  int idles = 0;
  const SpawnOutcome outcome = RunProcessWithOutput(
      Shell("echo early; exec >&- 2>&-; sleep 0.2; exit 7"), ChildInput::kNull,
      [&](std::string_view bytes) { seen += bytes; }, [&] { ++idles; }, 20);
  ASSERT_TRUE(outcome.Exited());
  EXPECT_EQ(outcome.exit_status, 7);
  EXPECT_EQ(seen, "early\n");
  EXPECT_GE(idles, 2);  // the idle work goes on after the output has ended
}

TEST(ProcessOutputTest, NullInputEndsAtOnce) {
  std::string seen;
  const SpawnOutcome outcome = RunProcessWithOutput(
      Shell("cat; echo done"), ChildInput::kNull, [&](std::string_view bytes) { seen += bytes; }, nullptr, 20);
  EXPECT_TRUE(outcome.Exited());
  EXPECT_EQ(seen, "done\n");
}

TEST(ProcessOutputTest, AProgramThatCannotStartIsToldApart) {
  SpawnRequest request;
  request.program = "/nonexistent/COMMAND.COM";
  const SpawnOutcome outcome = RunProcessWithOutput(request, ChildInput::kNull, [](std::string_view) {}, nullptr, 20);
  EXPECT_EQ(outcome.kind, SpawnOutcome::Kind::kNotStarted);
  EXPECT_EQ(outcome.start_errno, ENOENT);
}

TEST(ProcessOutputTest, ADescendantHoldingThePipeIsNotWaitedFor) {
  std::string seen;
  const SpawnOutcome outcome = RunProcessWithOutput(
      Shell("(sleep 5 &) ; echo quick"), ChildInput::kNull, [&](std::string_view bytes) { seen += bytes; }, nullptr,
      20);
  EXPECT_TRUE(outcome.Exited());
  EXPECT_EQ(seen, "quick\n");
}

// The pid a shell line "sleep ... & echo $!" wrote, once it is there.
pid_t PidIn(const std::string& text) {
  const size_t end = text.find('\n');
  return end == std::string::npos ? 0 : static_cast<pid_t>(std::stol(text.substr(0, end)));
}

// Gone, or a zombie waiting for its reaper: it runs no more.
bool Ended(pid_t pid) {
  const std::string stat_path = "/proc/" + std::to_string(pid) + "/stat";
  FILE* f = std::fopen(stat_path.c_str(), "r");
  if (f == nullptr) return true;
  char text[512] = {};
  const size_t got = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  const std::string stat(text, got);
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
}

bool EndsWithin(pid_t pid, int deadline_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms);
  while (!Ended(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A child that never ends is stopped at the time limit with all it started.
TEST(ProcessOutputTest, TheTimeLimitStopsTheWholeGroup) {
  std::string seen;
  SpawnRequest request = Shell("sleep 1000 & echo $!; wait");
  request.own_process_group = true;
  ProcessLimits limits;
  limits.time_limit_ms = 200;
  const SpawnOutcome outcome = RunProcessWithOutput(
      request, ChildInput::kNull, [&](std::string_view bytes) { seen += bytes; }, nullptr, 20, limits);
  EXPECT_EQ(outcome.cut, SpawnOutcome::Cut::kTimeLimit);
  EXPECT_FALSE(outcome.Exited());
  const pid_t grandchild = PidIn(seen);
  ASSERT_GT(grandchild, 0) << seen;
  EXPECT_TRUE(EndsWithin(grandchild, 10000));
}

TEST(ProcessOutputTest, AStopRequestStopsTheWholeGroupAtOnce) {
  std::string seen;
  SpawnRequest request = Shell("sleep 1000 & echo $!; wait");
  request.own_process_group = true;
  ProcessLimits limits;
  limits.time_limit_ms = 600'000;
  // Asked after every piece of output and idle pause: stop once the child has spoken.
  limits.stop_requested = [&] { return !seen.empty(); };
  const SpawnOutcome outcome = RunProcessWithOutput(
      request, ChildInput::kNull, [&](std::string_view bytes) { seen += bytes; }, nullptr, 20, limits);
  EXPECT_EQ(outcome.cut, SpawnOutcome::Cut::kStopRequest);
  const pid_t grandchild = PidIn(seen);
  ASSERT_GT(grandchild, 0) << seen;
  EXPECT_TRUE(EndsWithin(grandchild, 10000));
}

TEST(ProcessOutputTest, AChildThatEndsInTimeIsNotCut) {
  ProcessLimits limits;
  limits.time_limit_ms = 60'000;
  limits.stop_requested = [] { return false; };
  const SpawnOutcome outcome =
      RunProcessWithOutput(Shell("exit 3"), ChildInput::kNull, [](std::string_view) {}, nullptr, 20, limits);
  ASSERT_TRUE(outcome.Exited());
  EXPECT_EQ(outcome.exit_status, 3);
  EXPECT_EQ(outcome.cut, SpawnOutcome::Cut::kNone);
}

}  // namespace
}  // namespace korvelin
