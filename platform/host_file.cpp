#include "platform/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_lock.h"
#include "platform/host_files.h"

namespace korvelin {
namespace {

DosError LastError() { return DosErrorFromErrno(errno); }

// O_NONBLOCK keeps a FIFO from blocking the open; it is cleared again once the
// descriptor is known to be a regular file.
DosResult<int> OpenRegular(const std::string& host_path, int flags, mode_t mode) {
  const int fd = open(host_path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) return LastError();
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return DosError::kAccessDenied;
  }
  const int status = fcntl(fd, F_GETFL);
  if (status >= 0) (void)fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return fd;
}

// The lock belongs to the open file description: it is dropped by the close and
// by nothing else, so a second descriptor of the same file cannot release it.
bool LockForWriting(int fd) { return TryLockFile(fd).ok(); }

}  // namespace

DosResult<int> HostOpenFile(const std::string& host_path, FileAccess access) {
  int flags = O_RDONLY;
  if (access == FileAccess::kWrite) flags = O_WRONLY;
  if (access == FileAccess::kReadWrite) flags = O_RDWR;
  auto fd = OpenRegular(host_path, flags, 0);
  if (!fd) return fd;
  if (access != FileAccess::kRead && !LockForWriting(*fd)) {
    close(*fd);
    return DosError::kAccessDenied;
  }
  return fd;
}

DosResult<int> HostCreateFile(const std::string& host_path) {
  auto fd = OpenRegular(host_path, O_WRONLY | O_CREAT, 0644);
  if (!fd) return fd;
  if (!LockForWriting(*fd)) {
    close(*fd);
    return DosError::kAccessDenied;
  }
  if (ftruncate(*fd, 0) != 0) {
    const DosError error = LastError();
    close(*fd);
    return error;
  }
  return fd;
}

DosResult<size_t> HostRead(int handle, char* buffer, size_t count) {
  for (;;) {
    const ssize_t got = read(handle, buffer, count);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return LastError();
  }
}

DosResult<size_t> HostWrite(int handle, const char* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    const ssize_t put = write(handle, data + done, count - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      if (done > 0) break;  // a short write tells the caller the disk is full
      return LastError();
    }
    if (put == 0) break;
    done += static_cast<size_t>(put);
  }
  return done;
}

DosResult<int64_t> HostSeekEnd(int handle) {
  const off_t at = lseek(handle, 0, SEEK_END);
  if (at < 0) return LastError();
  return static_cast<int64_t>(at);
}

DosStatus HostClose(int handle) {
  if (handle < 0) return DosError::kInvalidHandle;
  if (close(handle) != 0 && errno != EINTR) return LastError();
  return DosError::kNone;
}

DosResult<HostFileTime> HostGetFileTime(int handle) {
  struct stat st {};
  if (fstat(handle, &st) != 0) return LastError();
  return HostFileTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

DosStatus HostSetFileTime(int handle, HostFileTime time) {
  const HostStatus set = SetModifiedTime(handle, time);
  return set ? DosError::kNone : DosErrorFromErrno(set.error().code);
}

}  // namespace korvelin
