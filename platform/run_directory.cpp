#include "platform/run_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/file_lock.h"
#include "platform/file_status.h"
#include "platform/host_directory.h"
#include "platform/host_files.h"
#include "platform/unique_fd.h"

namespace korvelin {
namespace {

// Deeper trees than an extraction makes are no run's.
constexpr int kMaxDepth = 64;

// Calls visit(name, status) for each entry of the directory but "." and "..",
// until it returns false; false when the listing failed or visit did.
template <typename Visit>
bool ForEachEntry(int dir_fd, Visit visit) {
  bool ok = true;
  const HostStatus walked = WalkDirectory(dir_fd, [&](const DirectoryEntry& entry) {
    const auto status = entry.Status();
    ok = status && visit(entry.c_name(), *status);
    return ok ? WalkStep::kNext : WalkStep::kStop;
  });
  return ok && walked.ok();
}

bool IsWorkDirectoryName(std::string_view name) {
  if (name.size() < 3 || name.size() > 8 || name.substr(0, 2) != "Ko") return false;
  for (const char c : name.substr(2))
    if (c < '0' || c > '9') return false;
  return true;
}

// What an extraction leaves: files and directories, nothing else.
bool HoldsOnlyFilesAndDirectories(int dir_fd, int depth) {
  if (depth > kMaxDepth) return false;
  return ForEachEntry(dir_fd, [&](const char* name, const FileStatus& st) {
    if (st.IsRegular()) return true;
    if (!st.IsDirectory()) return false;
    const auto child = OpenDirectoryAt(dir_fd, name);
    return child && HoldsOnlyFilesAndDirectories(child->get(), depth + 1);
  });
}

bool HoldsOnlyWhatARunMakes(int dir_fd, const WorkDirectoryShape& shape) {
  bool has_lock_file = false;
  const bool only_ours = ForEachEntry(dir_fd, [&](const char* name, const FileStatus& st) {
    if (st.IsRegular()) {
      if (std::strcmp(name, RunDirectoryLock::kFileName) == 0) {
        has_lock_file = true;
        return true;
      }
      return shape.is_run_file && shape.is_run_file(name);
    }
    if (!st.IsDirectory() || !shape.is_nest_directory || !shape.is_nest_directory(name)) return false;
    const auto child = OpenDirectoryAt(dir_fd, name);
    return child && HoldsOnlyFilesAndDirectories(child->get(), 1);
  });
  return only_ours && has_lock_file;
}

// Removes files and directories below the directory; stops at anything else.
bool RemoveFilesAndDirectories(int dir_fd, int depth) {
  if (depth > kMaxDepth) return false;
  return ForEachEntry(dir_fd, [&](const char* name, const FileStatus& st) {
    if (st.IsRegular()) return unlinkat(dir_fd, name, 0) == 0;
    if (!st.IsDirectory()) return false;
    const auto child = OpenDirectoryAt(dir_fd, name);
    if (!child) return false;
    // An extracted directory without write permission still has to go.
    (void)fchmod(child->get(), S_IRWXU);
    return RemoveFilesAndDirectories(child->get(), depth + 1) && unlinkat(dir_fd, name, AT_REMOVEDIR) == 0;
  });
}

// Removes what a run made in its directory, by the same rules as the check;
// the lock file stays for the caller, who holds it.
bool RemoveRunContent(int dir_fd, const WorkDirectoryShape& shape) {
  return ForEachEntry(dir_fd, [&](const char* name, const FileStatus& st) {
    if (st.IsRegular()) {
      if (std::strcmp(name, RunDirectoryLock::kFileName) == 0) return true;
      return shape.is_run_file && shape.is_run_file(name) && unlinkat(dir_fd, name, 0) == 0;
    }
    if (!st.IsDirectory() || !shape.is_nest_directory || !shape.is_nest_directory(name)) return false;
    const auto child = OpenDirectoryAt(dir_fd, name);
    if (!child) return false;
    (void)fchmod(child->get(), S_IRWXU);
    return RemoveFilesAndDirectories(child->get(), 1) && unlinkat(dir_fd, name, AT_REMOVEDIR) == 0;
  });
}

bool SweepOne(int root_fd, const char* name, const FileStatus& seen, const WorkDirectoryShape& shape,
              int64_t now_seconds, int64_t min_age_seconds) {
  const auto dir = OpenDirectoryAt(root_fd, name);
  if (!dir) return false;
  // The directory opened must be the one looked at, not one put in its place.
  const auto st = StatOpenFile(dir->get());
  if (!st || !st->SameFileAs(seen)) return false;
  const int64_t changed = std::max<int64_t>(st->modified.seconds, st->changed.seconds);
  if (now_seconds - changed <= min_age_seconds) return false;
  if (!HoldsOnlyWhatARunMakes(dir->get(), shape)) return false;

  const UniqueFd lock(openat(dir->get(), RunDirectoryLock::kFileName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!lock.valid()) return false;
  const auto lock_st = StatOpenFile(lock.get());
  if (!lock_st || !lock_st->IsRegular()) return false;
  // Held by a live run, or a disk that cannot tell: the directory stays.
  if (!TryLockRecords(lock.get())) return false;
  if (!RemoveRunContent(dir->get(), shape)) return false;
  if (unlinkat(dir->get(), RunDirectoryLock::kFileName, 0) != 0) return false;
  // Anything that arrived meanwhile makes this fail, and stays.
  return unlinkat(root_fd, name, AT_REMOVEDIR) == 0;
}

}  // namespace

std::optional<RunDirectoryLock> RunDirectoryLock::Take(const std::string& host_directory) {
  std::string path = host_directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += kFileName;
  auto fd = CreateNewFile(path, FileAccess::kReadWrite, 0600);
  if (!fd) return std::nullopt;
  if (!TryLockRecords(fd->get())) {
    fd->Reset();
    (void)RemoveFile(path);
    return std::nullopt;
  }
  return RunDirectoryLock(std::move(path), std::move(*fd));
}

RunDirectoryLock::RunDirectoryLock(RunDirectoryLock&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::move(other.fd_)) {}

RunDirectoryLock& RunDirectoryLock::operator=(RunDirectoryLock&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::move(other.path_);
    fd_ = std::move(other.fd_);
  }
  return *this;
}

RunDirectoryLock::~RunDirectoryLock() { Release(); }

void RunDirectoryLock::Release() {
  if (!fd_.valid()) return;
  // The file goes while the lock is still held, so no later run ever finds it
  // unlocked in a live directory.
  (void)RemoveFile(path_);
  fd_.Reset();
}

bool RunDirectoryLock::RemoveDirectoryAndRelease(const std::function<bool()>& remove_directory) {
  if (!fd_.valid()) return remove_directory();
  (void)RemoveFile(path_);
  const bool removed = remove_directory();
  // Without a lock file no sweep would ever take the directory: one goes
  // back, unlocked once this lock goes. A sweep that looks meanwhile finds
  // none, or a directory changed just now, and leaves it alone.
  if (!removed) (void)CreateNewFile(path_, FileAccess::kReadWrite, 0600);
  fd_.Reset();
  return removed;
}

std::vector<std::string> SweepStaleWorkDirectories(const std::string& host_root, const WorkDirectoryShape& shape,
                                                   int64_t now_seconds, int64_t min_age_seconds) {
  std::vector<std::string> removed;
  const auto root = OpenDirectory(host_root, FollowLinks::kYes);
  if (!root) return removed;
  // Only names of the form are looked at at all; the root may hold anything.
  std::vector<std::pair<std::string, FileStatus>> candidates;
  (void)WalkDirectory(root->get(), [&](const DirectoryEntry& entry) {
    if (!IsWorkDirectoryName(entry.name())) return WalkStep::kNext;
    if (const auto st = entry.Status(); st && st->IsDirectory()) candidates.emplace_back(entry.name(), *st);
    return WalkStep::kNext;
  });
  for (const auto& [name, st] : candidates) {
    if (SweepOne(root->get(), name.c_str(), st, shape, now_seconds, min_age_seconds)) removed.push_back(name);
  }
  return removed;
}

int64_t HostNowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace korvelin
