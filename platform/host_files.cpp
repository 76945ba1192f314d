#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/host_io.h"

namespace korvelin {

HostResult<OpenedFile> OpenForReading(const std::string& host_path, FollowLinks links) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is cleared again once
  // the descriptor is known to be a regular file.
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == FollowLinks::kNo ? O_NOFOLLOW : 0);
  UniqueFd fd(open(host_path.c_str(), flags));
  if (!fd.valid()) return HostError::FromErrno();
  auto status = StatOpenFile(fd.get());
  if (!status) return status.error();
  if (status->IsRegular()) (void)SetBlocking(fd.get(), Blocking::kWait);
  return OpenedFile{std::move(fd), *status};
}

HostResult<UniqueFd> CreateNewFile(const std::string& host_path, FileAccess access, uint32_t mode) {
  int flags = O_RDONLY;
  if (access == FileAccess::kWrite) flags = O_WRONLY;
  if (access == FileAccess::kReadWrite) flags = O_RDWR;
  UniqueFd fd(open(host_path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (!fd.valid()) return HostError::FromErrno();
  return fd;
}

HostStatus MakeDirectory(const std::string& host_path, uint32_t mode) {
  if (mkdir(host_path.c_str(), static_cast<mode_t>(mode)) != 0) return HostError::FromErrno();
  return {};
}

HostStatus RemoveFile(const std::string& host_path) {
  if (unlink(host_path.c_str()) != 0) return HostError::FromErrno();
  return {};
}

HostStatus RenameOver(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) != 0) return HostError::FromErrno();
  return {};
}

HostStatus SetFileMode(int fd, uint32_t mode) {
  if (fchmod(fd, static_cast<mode_t>(mode & 07777)) != 0) return HostError::FromErrno();
  return {};
}

HostStatus SetModifiedTime(int fd, HostFileTime time) {
  const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(time.seconds), static_cast<long>(time.nanoseconds)}};
  if (futimens(fd, times) != 0) return HostError::FromErrno();
  return {};
}

HostStatus SyncDirectory(const std::string& host_dir) {
  UniqueFd dir(open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return HostError::FromErrno();
  return SyncFile(dir.get());
}

}  // namespace korvelin
