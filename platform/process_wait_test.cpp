#include "platform/process_wait.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/unique_fd.h"

namespace korvelin {
namespace {

// A shell that runs until its standard input ends, then ends with 4. The
// test holds the writing end, so the child ends exactly when the test says.
struct WaitingChild {
  UniqueFd input_writer;
  StartedProcess started;
};

WaitingChild StartWaitingChild() {
  int fds[2];
  EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
  UniqueFd read_end(fds[0]);
  WaitingChild child;
  child.input_writer.Reset(fds[1]);
  SpawnRequest request;
  request.program = "/bin/sh";
  request.arguments = {"-c", "cat >/dev/null; exit 4"};
  request.stdin_fd = read_end.get();
  int start_errno = 0;
  auto started = StartProcess(request, start_errno);
  EXPECT_TRUE(started.has_value()) << start_errno;
  if (started) child.started = *started;
  return child;
}

// The idle work goes on while the child runs, and without limits nothing but
// the child's own end ends the wait: the editor's case.
TEST(ProcessWaitTest, TheIdleWorkRunsUntilTheChildEndsByItself) {
  WaitingChild child = StartWaitingChild();
  int idles = 0;
  ChildWatch watch;
  watch.idle_interval_ms = 5;
  watch.on_idle = [&] {
    if (++idles == 3) child.input_writer.Reset();
  };
  const SpawnOutcome outcome = WaitForChild(child.started, watch);
  ASSERT_TRUE(outcome.Exited());
  EXPECT_EQ(outcome.exit_status, 4);
  EXPECT_EQ(outcome.cut, SpawnOutcome::Cut::kNone);
  EXPECT_GE(idles, 3);
}

// The tools' limits are the caller's to give.
TEST(ProcessWaitTest, AGivenTimeLimitOrStopRequestCutsTheChild) {
  for (const bool by_time : {true, false}) {
    WaitingChild child = StartWaitingChild();
    ChildWatch watch;
    watch.idle_interval_ms = 5;
    if (by_time) {
      watch.limits.time_limit_ms = 20;
    } else {
      int asked = 0;
      watch.limits.stop_requested = [asked]() mutable { return ++asked > 2; };
    }
    const SpawnOutcome outcome = WaitForChild(child.started, watch);
    EXPECT_FALSE(outcome.Exited()) << by_time;
    EXPECT_EQ(outcome.cut, by_time ? SpawnOutcome::Cut::kTimeLimit : SpawnOutcome::Cut::kStopRequest);
  }
}

}  // namespace
}  // namespace korvelin
