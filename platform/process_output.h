#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/process_spawn.h"
#include "platform/process_wait.h"

namespace korvelin {

// What the child reads as its standard input.
enum class ChildInput {
  kInherit,  // ours
  kNull,     // nothing: a question it asks meets the end of input at once
};

// Runs the program with its standard output and error on one pipe and hands
// every piece that arrives to on_output, in order, as it comes. on_idle runs
// after every piece and at least every idle_interval_ms while the child is
// quiet, so a screen can stay alive meanwhile. Returns once the child has
// ended and what it wrote is read (a descendant that keeps the pipe open after
// the child has gone is not waited for). The request's own stdout_fd and
// stderr_fd are replaced by the pipe.
SpawnOutcome RunProcessWithOutput(SpawnRequest request, ChildInput input,
                                  const std::function<void(std::string_view)>& on_output,
                                  const std::function<void()>& on_idle, int idle_interval_ms,
                                  const ProcessLimits& limits = {});

}  // namespace korvelin
