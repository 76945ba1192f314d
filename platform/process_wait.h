#pragma once

#include <cstdint>
#include <functional>

#include "platform/process_spawn.h"

namespace korvelin {

// When a wait is cut short: after time_limit_ms (0: never), or as soon as
// stop_requested says so (asked at least every idle interval). The child is
// then killed, with its whole process group when it leads one of its own
// (SpawnRequest::own_process_group), and the outcome says why (SpawnOutcome::cut).
struct ProcessLimits {
  int64_t time_limit_ms = 0;
  std::function<bool()> stop_requested;
};

// What goes on while a started child runs.
struct ChildWatch {
  // Runs after every wake-up and at least every idle_interval_ms, so that a
  // screen stays alive meanwhile.
  std::function<void()> on_idle;
  int idle_interval_ms = 100;
  // The caller's limits; without them the child runs as long as it likes.
  ProcessLimits limits;
  // A descriptor whose input wakes the wait (the child's output), and what
  // reads what it holds now, returning false once it has ended. What is left
  // in it when the child ends is read once more before the wait returns.
  int input_fd = -1;
  std::function<bool()> read_input;
};

// Waits for the started child to end and reaps it. The child's end wakes the
// wait through a descriptor of its own, so no pause is slept over; where the
// kernel has none, the child is asked after short pauses instead.
SpawnOutcome WaitForChild(const StartedProcess& child, const ChildWatch& watch);

}  // namespace korvelin
