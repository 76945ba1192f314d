#include "outside/zipkit/replacement_file.h"

#include <cerrno>

#include "platform/host_files.h"
#include "platform/host_io.h"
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
    auto fd = CreateNewFile(path, FileAccess::kReadWrite, 0600);
    if (fd) {
      // Locked until it is in place: whoever finds it unlocked knows its
      // writer is gone.
      if (LockReplacementFile(fd->get())) return ReplacementFile(target_host_path, path, std::move(*fd));
      continue;
    }
    if (fd.error().code != EEXIST) return FaultFromHost(fd.error());
    // Left by a rewrite of the same file that was killed; one still running
    // holds it, and this archive is then in use.
    if (!RemoveUnheldReplacement(path)) return ZipFault::kAccessDenied;
  }
  return ZipFault::kAccessDenied;
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : target_(std::move(other.target_)),
      temp_path_(std::move(other.temp_path_)),
      fd_(std::move(other.fd_)),
      committed_(other.committed_) {
  other.committed_ = true;
}

ReplacementFile::~ReplacementFile() {
  // Removed while still locked: once the lock goes, the name may already be
  // another run's new file.
  if (!committed_) (void)RemoveFile(temp_path_);
  fd_.Reset();
}

ZipFault ReplacementFile::Commit(uint32_t mode, std::optional<HostFileTime> modified) {
  if (const HostStatus synced = SyncFile(fd_.get()); !synced) return FaultFromHost(synced.error());
  if (const HostStatus set = SetFileMode(fd_.get(), mode); !set) return FaultFromHost(set.error());
  if (modified) {
    if (const HostStatus set = SetModifiedTime(fd_.get(), *modified); !set) return FaultFromHost(set.error());
  }
  // Renamed while still locked, so no one takes it for a leftover meanwhile.
  if (const HostStatus renamed = RenameOver(temp_path_, target_); !renamed) return FaultFromHost(renamed.error());
  committed_ = true;
  if (const HostStatus closed = fd_.Close(); !closed) return FaultFromHost(closed.error());
  // The rename itself must survive a crash too.
  (void)SyncDirectory(DirectoryOf(target_));
  return ZipFault::kNone;
}

}  // namespace korvelin::zipkit
