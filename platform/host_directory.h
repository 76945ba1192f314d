#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_status.h"
#include "platform/host_error.h"
#include "platform/unique_fd.h"

// The one walk over a host directory's entries.
namespace korvelin {

// An entry met on the walk.
class DirectoryEntry {
 public:
  DirectoryEntry(int dir_fd, const char* name) : dir_fd_(dir_fd), name_(name) {}
  std::string_view name() const { return name_; }
  const char* c_name() const { return name_; }
  // The directory it is in, for calls relative to it.
  int directory_fd() const { return dir_fd_; }
  // The entry itself as it is now (a link is looked at, not followed).
  HostResult<FileStatus> Status() const { return StatAt(dir_fd_, name_, FollowLinks::kNo); }

 private:
  int dir_fd_;
  const char* name_;
};

enum class WalkStep { kNext, kStop };
using EntryVisitor = std::function<WalkStep(const DirectoryEntry&)>;

// Calls `visit` for every entry but "." and "..", in the host's order, until
// it says kStop. Entries may be removed meanwhile. Fails when the directory
// cannot be opened or read to its end.
HostStatus WalkDirectory(const std::string& host_dir, const EntryVisitor& visit);
// The same for an open directory. The walk reads through a description of its
// own, so every walk starts at the beginning and `dir_fd` stays as it was.
HostStatus WalkDirectory(int dir_fd, const EntryVisitor& visit);

// Every entry name but "." and "..".
HostResult<std::vector<std::string>> ListDirectory(const std::string& host_dir);

// Opens a directory for walking and for calls relative to it; with
// FollowLinks::kNo a link as the last part is refused.
HostResult<UniqueFd> OpenDirectory(const std::string& host_dir, FollowLinks links);
// A directory inside an open one; never through a link.
HostResult<UniqueFd> OpenDirectoryAt(int dir_fd, const char* name);

}  // namespace korvelin
