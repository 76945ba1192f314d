#include "platform/file_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace korvelin {
namespace {

FileStatus FromStat(const struct stat& st) {
  FileStatus status;
  if (S_ISREG(st.st_mode)) status.kind = FileKind::kRegular;
  else if (S_ISDIR(st.st_mode)) status.kind = FileKind::kDirectory;
  else if (S_ISLNK(st.st_mode)) status.kind = FileKind::kLink;
  status.size_bytes = static_cast<uint64_t>(st.st_size);
  status.mode = static_cast<uint32_t>(st.st_mode & 07777);
  status.modified = HostFileTime{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  status.changed = HostFileTime{st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
  status.device = static_cast<uint64_t>(st.st_dev);
  status.inode = static_cast<uint64_t>(st.st_ino);
  return status;
}

}  // namespace

HostResult<FileStatus> StatPath(const std::string& host_path, FollowLinks links) {
  struct stat st {};
  const int result = links == FollowLinks::kYes ? stat(host_path.c_str(), &st) : lstat(host_path.c_str(), &st);
  if (result != 0) return HostError::FromErrno();
  return FromStat(st);
}

HostResult<FileStatus> StatOpenFile(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return HostError::FromErrno();
  return FromStat(st);
}

HostResult<FileStatus> StatAt(int dir_fd, const char* name, FollowLinks links) {
  struct stat st {};
  if (fstatat(dir_fd, name, &st, links == FollowLinks::kYes ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
    return HostError::FromErrno();
  return FromStat(st);
}

uint32_t NewFileMode() {
  // The umask can only be read by setting it; it is put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<uint32_t>(0666 & ~mask);
}

HostResult<DiskSpace> DiskSpaceOf(const std::string& host_path) {
  struct statvfs vfs {};
  if (statvfs(host_path.c_str(), &vfs) != 0) return HostError::FromErrno();
  DiskSpace space;
  const uint64_t unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  space.block_bytes = unit != 0 ? unit : 1;
  space.available_blocks = static_cast<uint64_t>(vfs.f_bavail);
  space.total_files = static_cast<uint64_t>(vfs.f_files);
  space.available_files = static_cast<uint64_t>(vfs.f_favail);
  return space;
}

}  // namespace korvelin
