#include "platform/process_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/host_io.h"
#include "platform/unique_fd.h"

namespace korvelin {
namespace {

// Reads what the pipe holds now without waiting; false at its end or on an
// error. A child that writes without pause is read a slice at a time, so that
// the limits are still looked at between slices.
bool Drain(int fd, const std::function<void(std::string_view)>& on_output) {
  constexpr size_t kSliceBytes = 256 * 1024;
  char buffer[4096];
  for (size_t taken = 0; taken < kSliceBytes;) {
    auto got = ReadSome(fd, buffer, sizeof buffer);
    if (!got) return got.error().WouldBlock();
    if (*got == 0) return false;
    on_output(std::string_view(buffer, *got));
    taken += *got;
  }
  return true;
}

SpawnOutcome NotStarted(int start_errno) {
  SpawnOutcome outcome;
  outcome.kind = SpawnOutcome::Kind::kNotStarted;
  outcome.start_errno = start_errno;
  return outcome;
}

}  // namespace

SpawnOutcome RunProcessWithOutput(SpawnRequest request, ChildInput input,
                                  const std::function<void(std::string_view)>& on_output,
                                  const std::function<void()>& on_idle, int idle_interval_ms,
                                  const ProcessLimits& limits) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return NotStarted(errno);
  const UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);
  UniqueFd null_input;
  if (input == ChildInput::kNull) {
    null_input.Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!null_input.valid()) return NotStarted(errno);
    request.stdin_fd = null_input.get();
  }
  request.stdout_fd = write_end.get();
  request.stderr_fd = write_end.get();

  int start_errno = 0;
  const std::optional<StartedProcess> started = StartProcess(request, start_errno);
  // Only the child may hold the writing end now, so its end is the pipe's end.
  write_end.Reset();
  null_input.Reset();
  if (!started) return NotStarted(start_errno);
  (void)SetBlocking(read_end.get(), Blocking::kNoWait);

  ChildWatch watch;
  watch.on_idle = on_idle;
  watch.idle_interval_ms = idle_interval_ms;
  watch.limits = limits;
  watch.input_fd = read_end.get();
  watch.read_input = [&] { return Drain(read_end.get(), on_output); };
  return WaitForChild(*started, watch);
}

}  // namespace korvelin
