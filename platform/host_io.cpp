#include "platform/host_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace korvelin {

HostResult<size_t> ReadSome(int fd, void* buffer, size_t count) {
  for (;;) {
    const ssize_t got = read(fd, buffer, count);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return HostError::FromErrno();
  }
}

HostResult<size_t> ReadFully(int fd, void* buffer, size_t count) {
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    auto got = ReadSome(fd, bytes + done, count - done);
    if (!got) return got;
    if (*got == 0) break;
    done += *got;
  }
  return done;
}

HostResult<size_t> ReadFullyAt(int fd, void* buffer, size_t count, uint64_t offset) {
  auto* bytes = static_cast<char*>(buffer);
  size_t done = 0;
  while (done < count) {
    const ssize_t got = pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return HostError::FromErrno();
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

HostResult<size_t> WriteSome(int fd, const void* data, size_t count) {
  for (;;) {
    const ssize_t put = write(fd, data, count);
    if (put >= 0) return static_cast<size_t>(put);
    if (errno != EINTR) return HostError::FromErrno();
  }
}

HostStatus WriteFully(int fd, const void* data, size_t count) {
  const auto* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < count) {
    const ssize_t put = write(fd, bytes + done, count - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return HostError::FromErrno();
    if (put == 0) return HostError{ENOSPC};
    done += static_cast<size_t>(put);
  }
  return {};
}

HostStatus WriteFullyAt(int fd, const void* data, size_t count, uint64_t offset) {
  const auto* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < count) {
    const ssize_t put = pwrite(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return HostError::FromErrno();
    if (put == 0) return HostError{ENOSPC};
    done += static_cast<size_t>(put);
  }
  return {};
}

HostStatus TruncateFile(int fd, uint64_t size_bytes) {
  if (ftruncate(fd, static_cast<off_t>(size_bytes)) != 0) return HostError::FromErrno();
  return {};
}

HostStatus SyncFile(int fd) {
  if (fsync(fd) != 0) return HostError::FromErrno();
  return {};
}

HostStatus SetBlocking(int fd, Blocking blocking) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0) return HostError::FromErrno();
  const int wanted = blocking == Blocking::kWait ? flags & ~O_NONBLOCK : flags | O_NONBLOCK;
  if (wanted != flags && fcntl(fd, F_SETFL, wanted) != 0) return HostError::FromErrno();
  return {};
}

}  // namespace korvelin
