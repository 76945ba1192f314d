#include "platform/host_directory.h"

#include <dirent.h>
#include <fcntl.h>

#include <cerrno>
#include <cstring>

namespace korvelin {
namespace {

// Walks the listing in `listing` (given up to the walk); the entries are
// relative to `dir_fd`.
HostStatus WalkListing(UniqueFd listing, int dir_fd, const EntryVisitor& visit) {
  DIR* dir = fdopendir(listing.get());
  if (dir == nullptr) return HostError::FromErrno();
  (void)listing.Release();  // the DIR owns it now
  HostStatus status;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      if (errno != 0) status = HostError::FromErrno();
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (visit(DirectoryEntry(dir_fd, entry->d_name)) == WalkStep::kStop) break;
  }
  closedir(dir);
  return status;
}

}  // namespace

HostStatus WalkDirectory(const std::string& host_dir, const EntryVisitor& visit) {
  auto dir = OpenDirectory(host_dir, FollowLinks::kYes);
  if (!dir) return dir.error();
  const int dir_fd = dir->get();
  // The listing owns the one descriptor; the entries are relative to it.
  return WalkListing(std::move(*dir), dir_fd, visit);
}

HostStatus WalkDirectory(int dir_fd, const EntryVisitor& visit) {
  auto listing = OpenDirectoryAt(dir_fd, ".");
  if (!listing) return listing.error();
  return WalkListing(std::move(*listing), dir_fd, visit);
}

HostResult<std::vector<std::string>> ListDirectory(const std::string& host_dir) {
  std::vector<std::string> names;
  const HostStatus walked = WalkDirectory(host_dir, [&names](const DirectoryEntry& entry) {
    names.emplace_back(entry.name());
    return WalkStep::kNext;
  });
  if (!walked) return walked.error();
  return names;
}

HostResult<UniqueFd> OpenDirectory(const std::string& host_dir, FollowLinks links) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links == FollowLinks::kNo ? O_NOFOLLOW : 0);
  UniqueFd fd(open(host_dir.c_str(), flags));
  if (!fd.valid()) return HostError::FromErrno();
  return fd;
}

HostResult<UniqueFd> OpenDirectoryAt(int dir_fd, const char* name) {
  UniqueFd fd(openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return HostError::FromErrno();
  return fd;
}

}  // namespace korvelin
