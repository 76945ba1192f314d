#include "platform/process_wait.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/unique_fd.h"

namespace korvelin {
namespace {

// A descriptor that turns readable when the child has ended, or -1. Through
// syscall(): not every C library declares the wrapper.
int OpenChildEnd(pid_t pid) {
#ifdef SYS_pidfd_open
  // Always close-on-exec, so no other child inherits it.
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Kills the child, and its process group when it leads one (so that nothing it
// started lives on), then reaps it. The group is signalled before the leader
// is reaped, while its number cannot have gone to another process.
SpawnOutcome Cut(const StartedProcess& child, SpawnOutcome::Cut why) {
  if (child.leads_group) (void)kill(-child.pid, SIGKILL);
  (void)kill(child.pid, SIGKILL);
  std::optional<SpawnOutcome> ended = WaitForProcess(child, WaitMode::kBlock);
  SpawnOutcome outcome = ended ? *ended : SpawnOutcome{};
  outcome.cut = why;
  return outcome;
}

}  // namespace

SpawnOutcome WaitForChild(const StartedProcess& child, const ChildWatch& watch) {
  const ProcessLimits& limits = watch.limits;
  const int64_t deadline_ms = limits.time_limit_ms > 0 ? SteadyNowMs() + limits.time_limit_ms : 0;
  const UniqueFd child_end(OpenChildEnd(child.pid));
  bool input_open = watch.input_fd >= 0 && watch.read_input;
  int fallback_pause_ms = 1;
  for (;;) {
    pollfd waiting[2];
    nfds_t count = 0;
    if (input_open) waiting[count++] = pollfd{watch.input_fd, POLLIN, 0};
    if (child_end.valid()) waiting[count++] = pollfd{child_end.get(), POLLIN, 0};
    int timeout_ms = watch.idle_interval_ms;
    if (!input_open && !child_end.valid()) {
      // Nothing can wake us when the child ends: ask it after ever longer pauses.
      timeout_ms = std::min(watch.idle_interval_ms, fallback_pause_ms);
      fallback_pause_ms = std::min(fallback_pause_ms * 2, 20);
    }
    if (deadline_ms > 0) timeout_ms = static_cast<int>(std::clamp<int64_t>(deadline_ms - SteadyNowMs(), 0, timeout_ms));
    const int ready = poll(count > 0 ? waiting : nullptr, count, timeout_ms);
    if (ready > 0 && input_open && waiting[0].revents != 0) input_open = watch.read_input();
    if (watch.on_idle) watch.on_idle();
    if (std::optional<SpawnOutcome> ended = WaitForProcess(child, WaitMode::kPoll)) {
      if (input_open) (void)watch.read_input();
      return *ended;
    }
    if (limits.stop_requested && limits.stop_requested()) return Cut(child, SpawnOutcome::Cut::kStopRequest);
    if (deadline_ms > 0 && SteadyNowMs() >= deadline_ms) return Cut(child, SpawnOutcome::Cut::kTimeLimit);
  }
}

}  // namespace korvelin
