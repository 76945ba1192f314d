#include "platform/host_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_directory.h"

namespace korvelin {
namespace {

// Deeper trees than this are not followed; what lies below stays.
constexpr int kMaxDepth = 256;

DosStatus EmptyOpenDirectory(int dir_fd, int depth) {
  // Without write and search permission nothing inside can be removed.
  (void)fchmod(dir_fd, S_IRWXU);
  DosStatus first = DosError::kNone;
  auto note = [&first](DosStatus status) {
    if (first == DosError::kNone) first = status;
  };
  const HostStatus walked = WalkDirectory(dir_fd, [&](const DirectoryEntry& entry) {
    const char* name = entry.c_name();
    const auto st = entry.Status();
    if (!st) {
      note(DosErrorFromErrno(st.error().code));
      return WalkStep::kNext;
    }
    if (!st->IsDirectory()) {
      if (unlinkat(dir_fd, name, 0) != 0) note(DosErrorFromErrno(errno));
      return WalkStep::kNext;
    }
    if (depth >= kMaxDepth) {
      note(DosError::kAccessDenied);
      return WalkStep::kNext;
    }
    auto child = OpenDirectoryAt(dir_fd, name);
    if (!child) {
      // A directory without read permission: give it one and try again.
      (void)fchmodat(dir_fd, name, S_IRWXU, 0);
      child = OpenDirectoryAt(dir_fd, name);
    }
    if (!child) {
      note(DosErrorFromErrno(child.error().code));
      return WalkStep::kNext;
    }
    note(EmptyOpenDirectory(child->get(), depth + 1));
    if (unlinkat(dir_fd, name, AT_REMOVEDIR) != 0) note(DosErrorFromErrno(errno));
    return WalkStep::kNext;
  });
  if (!walked) note(DosErrorFromErrno(walked.error().code));
  return first;
}

}  // namespace

DosStatus HostEmptyDirectory(const std::string& host_dir) {
  const auto dir = OpenDirectory(host_dir, FollowLinks::kNo);
  if (!dir) return DosErrorFromErrno(dir.error().code);
  return EmptyOpenDirectory(dir->get(), 0);
}

}  // namespace korvelin
