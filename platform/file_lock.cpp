#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

namespace korvelin {

HostStatus TryLockFile(int fd) {
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return {};
    if (errno != EINTR) return HostError::FromErrno();
  }
}

HostStatus TryLockRecords(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
#ifdef F_OFD_SETLK
  for (;;) {
    if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return {};
    if (errno != EINTR) break;
  }
  if (errno != EINVAL) return HostError::FromErrno();
  lock.l_pid = 0;
#endif
  for (;;) {
    if (fcntl(fd, F_SETLK, &lock) == 0) return {};
    if (errno != EINTR) return HostError::FromErrno();
  }
}

}  // namespace korvelin
