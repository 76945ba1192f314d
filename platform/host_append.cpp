#include "platform/host_append.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_file.h"

namespace korvelin {

DosResult<int> HostOpenForAppend(const std::string& host_path) {
  // Open first; only a missing file is created, with O_EXCL, so that a file
  // another node made meanwhile is opened rather than truncated. A file that
  // vanishes again between the two steps costs one more round.
  for (int round = 0; round < 3; ++round) {
    auto opened = HostOpenFile(host_path, FileAccess::kWrite);
    if (opened) {
      if (auto end = HostSeekEnd(*opened); !end) {
        HostClose(*opened);
        return end.error();
      }
      return opened;
    }
    if (opened.error() != DosError::kFileNotFound) return opened;
    const int fd = open(host_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd >= 0) {
      close(fd);
    } else if (errno != EEXIST) {
      return DosErrorFromErrno(errno);
    }
  }
  return DosError::kAccessDenied;
}

DosResult<int> HostOpenForAppendUnless(const std::string& host_path, const std::string& veto_host_path) {
  struct stat veto {};
  for (int round = 0; round < 3; ++round) {
    if (stat(veto_host_path.c_str(), &veto) == 0) return DosError::kFileExists;
    auto opened = HostOpenForAppend(host_path);
    if (!opened) return opened;
    const int fd = *opened;
    struct stat held {};
    struct stat named {};
    // Renamed or removed between the open and the lock (a failed run made the
    // pass file its fail file): what is held is no longer the pass file.
    if (fstat(fd, &held) != 0 || stat(host_path.c_str(), &named) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino) {
      HostClose(fd);
      continue;
    }
    if (stat(veto_host_path.c_str(), &veto) == 0 && !(veto.st_dev == held.st_dev && veto.st_ino == held.st_ino)) {
      if (held.st_size == 0) (void)unlink(host_path.c_str());
      HostClose(fd);
      return DosError::kFileExists;
    }
    return fd;
  }
  return DosError::kAccessDenied;
}

DosResult<int64_t> HostFileLength(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return DosErrorFromErrno(errno);
  return static_cast<int64_t>(st.st_size);
}

DosStatus HostTruncate(int fd) {
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return DosErrorFromErrno(errno);
  return DosError::kNone;
}

}  // namespace korvelin
