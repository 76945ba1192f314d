#include "platform/process_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

namespace korvelin {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Close() { Reset(-1); }
  void Reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

enum class PipeState { kOpen, kEnded };

// Reads what the pipe holds now without waiting; kEnded at its end or on an
// error. A child that writes without pause is read a slice at a time, so that
// the limits are still looked at between slices.
PipeState Drain(int fd, const std::function<void(std::string_view)>& on_output) {
  constexpr size_t kSliceBytes = 256 * 1024;
  char buffer[4096];
  size_t taken = 0;
  for (;;) {
    if (taken >= kSliceBytes) return PipeState::kOpen;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      on_output(std::string_view(buffer, static_cast<size_t>(got)));
      taken += static_cast<size_t>(got);
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return PipeState::kOpen;
    return PipeState::kEnded;
  }
}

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
SpawnOutcome Cut(const StartedProcess& started, bool whole_group, SpawnOutcome::Cut why) {
  if (whole_group) (void)kill(-started.pid, SIGKILL);
  (void)kill(started.pid, SIGKILL);
  std::optional<SpawnOutcome> ended = WaitForProcess(started, WaitMode::kBlock);
  SpawnOutcome outcome = ended ? *ended : SpawnOutcome{};
  outcome.cut = why;
  return outcome;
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
  Descriptor read_end(fds[0]);
  Descriptor write_end(fds[1]);
  Descriptor null_input;
  if (input == ChildInput::kNull) {
    null_input.Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (null_input.get() < 0) return NotStarted(errno);
    request.stdin_fd = null_input.get();
  }
  request.stdout_fd = write_end.get();
  request.stderr_fd = write_end.get();

  int start_errno = 0;
  const std::optional<StartedProcess> started = StartProcess(request, start_errno);
  // Only the child may hold the writing end now, so its end is the pipe's end.
  write_end.Close();
  null_input.Close();
  if (!started) return NotStarted(start_errno);
  const int64_t deadline_ms = limits.time_limit_ms > 0 ? SteadyNowMs() + limits.time_limit_ms : 0;
  const int flags = fcntl(read_end.get(), F_GETFL);
  if (flags >= 0) (void)fcntl(read_end.get(), F_SETFL, flags | O_NONBLOCK);

  // The child's end wakes us through a descriptor of its own: its pipe closes
  // a moment before it can be reaped, and sleeping over that moment would cost
  // every tool run a wait. Where the kernel has no such descriptor the child is
  // asked after ever longer pauses instead.
  Descriptor child_end(OpenChildEnd(started->pid));
  int fallback_pause_ms = 1;
  PipeState pipe_state = PipeState::kOpen;
  for (;;) {
    pollfd waiting[2];
    nfds_t count = 0;
    if (pipe_state == PipeState::kOpen) waiting[count++] = pollfd{read_end.get(), POLLIN, 0};
    if (child_end.get() >= 0) waiting[count++] = pollfd{child_end.get(), POLLIN, 0};
    int timeout_ms = idle_interval_ms;
    if (pipe_state == PipeState::kEnded && child_end.get() < 0) {
      // The output has ended; the child is about to.
      timeout_ms = std::min(idle_interval_ms, fallback_pause_ms);
      fallback_pause_ms = std::min(fallback_pause_ms * 2, 20);
    }
    if (deadline_ms > 0) timeout_ms = static_cast<int>(std::clamp<int64_t>(deadline_ms - SteadyNowMs(), 0, timeout_ms));
    const int ready = poll(count > 0 ? waiting : nullptr, count, timeout_ms);
    if (ready > 0 && pipe_state == PipeState::kOpen && waiting[0].revents != 0)
      pipe_state = Drain(read_end.get(), on_output);
    if (on_idle) on_idle();
    if (std::optional<SpawnOutcome> ended = WaitForProcess(*started, WaitMode::kPoll)) {
      if (pipe_state == PipeState::kOpen) (void)Drain(read_end.get(), on_output);
      return *ended;
    }
    if (limits.stop_requested && limits.stop_requested())
      return Cut(*started, request.own_process_group, SpawnOutcome::Cut::kStopRequest);
    if (deadline_ms > 0 && SteadyNowMs() >= deadline_ms)
      return Cut(*started, request.own_process_group, SpawnOutcome::Cut::kTimeLimit);
  }
}

}  // namespace korvelin
