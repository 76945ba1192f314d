#include "platform/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace korvelin {

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) (void)close(fd_);
  fd_ = fd;
}

HostStatus UniqueFd::Close() {
  const int fd = Release();
  if (fd < 0) return HostError{EBADF};
  // Linux has let go of the descriptor even when close is interrupted.
  if (close(fd) != 0 && errno != EINTR) return HostError::FromErrno();
  return {};
}

}  // namespace korvelin
