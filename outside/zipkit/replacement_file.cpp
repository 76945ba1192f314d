#include "outside/zipkit/replacement_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/replacement_name.h"

namespace korvelin::zipkit {
namespace {

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

ZipResult<ReplacementFile> ReplacementFile::CreateBeside(const std::string& target_host_path) {
  const std::string dir = DirectoryOf(target_host_path);
  const size_t slash = target_host_path.rfind('/');
  const std::string name = slash == std::string::npos ? target_host_path : target_host_path.substr(slash + 1);
  const std::string path = (dir == "/" ? dir : dir + "/") + ReplacementFileName(name);
  for (int attempt = 0; attempt < 4; ++attempt) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
      // Locked until it is in place: whoever finds it unlocked knows its
      // writer is gone.
      if (LockReplacementFile(fd)) return ReplacementFile(target_host_path, path, fd);
      close(fd);
      continue;
    }
    if (errno != EEXIST) return FaultFromErrno(errno);
    // Left by a rewrite of the same file that was killed; one still running
    // holds it, and this archive is then in use.
    if (!RemoveUnheldReplacement(path)) return ZipFault::kAccessDenied;
  }
  return ZipFault::kAccessDenied;
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_path_(std::move(other.temp_path_)),
      fd_(other.fd_),
      committed_(other.committed_) {
  other.fd_ = -1;
  other.committed_ = true;
}

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_) unlink(temp_path_.c_str());
}

ZipFault ReplacementFile::Commit(mode_t mode, std::optional<timespec> modified) {
  if (fsync(fd_) != 0) return FaultFromErrno(errno);
  if (fchmod(fd_, mode & 07777) != 0) return FaultFromErrno(errno);
  if (modified) {
    const timespec times[2] = {{0, UTIME_OMIT}, *modified};
    if (futimens(fd_, times) != 0) return FaultFromErrno(errno);
  }
  // Renamed while still locked, so no one takes it for a leftover meanwhile.
  if (rename(temp_path_.c_str(), target_.c_str()) != 0) return FaultFromErrno(errno);
  committed_ = true;
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) return FaultFromErrno(errno);
  // The rename itself must survive a crash too.
  const int dir = open(DirectoryOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)fsync(dir);
    close(dir);
  }
  return ZipFault::kNone;
}

}  // namespace korvelin::zipkit
