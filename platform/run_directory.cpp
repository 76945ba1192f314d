#include "platform/run_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace korvelin {
namespace {

// Deeper trees than an extraction makes are no run's.
constexpr int kMaxDepth = 64;

// Locks the whole file for writing without waiting; 0 or the errno. A lock of
// the open file description where the kernel has them, so no other descriptor
// of the same file in this process can drop it by closing.
int LockWholeFile(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
#ifdef F_OFD_SETLK
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
  if (errno != EINVAL) return errno;
  lock.l_pid = 0;
#endif
  return fcntl(fd, F_SETLK, &lock) == 0 ? 0 : errno;
}

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

int OpenDirectoryAt(int parent_fd, const char* name) {
  return openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Calls visit(name, stat) for each entry of the directory but "." and "..",
// until it returns false; false when the listing failed or visit did.
template <typename Visit>
bool ForEachEntry(int dir_fd, Visit visit) {
  // A description of its own, so every listing starts at the beginning.
  const int listing_fd = OpenDirectoryAt(dir_fd, ".");
  if (listing_fd < 0) return false;
  DIR* dir = fdopendir(listing_fd);
  if (dir == nullptr) {
    close(listing_fd);
    return false;
  }
  bool ok = true;
  while (ok) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      ok = errno == 0;
      break;
    }
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat st {};
    ok = fstatat(dir_fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && visit(entry->d_name, st);
  }
  closedir(dir);
  return ok;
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
  return ForEachEntry(dir_fd, [&](const char* name, const struct stat& st) {
    if (S_ISREG(st.st_mode)) return true;
    if (!S_ISDIR(st.st_mode)) return false;
    const Descriptor child(OpenDirectoryAt(dir_fd, name));
    return child.get() >= 0 && HoldsOnlyFilesAndDirectories(child.get(), depth + 1);
  });
}

bool HoldsOnlyWhatARunMakes(int dir_fd, const WorkDirectoryShape& shape) {
  bool has_lock_file = false;
  const bool only_ours = ForEachEntry(dir_fd, [&](const char* name, const struct stat& st) {
    if (S_ISREG(st.st_mode)) {
      if (std::strcmp(name, RunDirectoryLock::kFileName) == 0) {
        has_lock_file = true;
        return true;
      }
      return shape.is_run_file && shape.is_run_file(name);
    }
    if (!S_ISDIR(st.st_mode) || !shape.is_nest_directory || !shape.is_nest_directory(name)) return false;
    const Descriptor child(OpenDirectoryAt(dir_fd, name));
    return child.get() >= 0 && HoldsOnlyFilesAndDirectories(child.get(), 1);
  });
  return only_ours && has_lock_file;
}

// Removes files and directories below the directory; stops at anything else.
bool RemoveFilesAndDirectories(int dir_fd, int depth) {
  if (depth > kMaxDepth) return false;
  return ForEachEntry(dir_fd, [&](const char* name, const struct stat& st) {
    if (S_ISREG(st.st_mode)) return unlinkat(dir_fd, name, 0) == 0;
    if (!S_ISDIR(st.st_mode)) return false;
    const Descriptor child(OpenDirectoryAt(dir_fd, name));
    if (child.get() < 0) return false;
    // An extracted directory without write permission still has to go.
    (void)fchmod(child.get(), S_IRWXU);
    return RemoveFilesAndDirectories(child.get(), depth + 1) && unlinkat(dir_fd, name, AT_REMOVEDIR) == 0;
  });
}

// Removes what a run made in its directory, by the same rules as the check;
// the lock file stays for the caller, who holds it.
bool RemoveRunContent(int dir_fd, const WorkDirectoryShape& shape) {
  return ForEachEntry(dir_fd, [&](const char* name, const struct stat& st) {
    if (S_ISREG(st.st_mode)) {
      if (std::strcmp(name, RunDirectoryLock::kFileName) == 0) return true;
      return shape.is_run_file && shape.is_run_file(name) && unlinkat(dir_fd, name, 0) == 0;
    }
    if (!S_ISDIR(st.st_mode) || !shape.is_nest_directory || !shape.is_nest_directory(name)) return false;
    const Descriptor child(OpenDirectoryAt(dir_fd, name));
    if (child.get() < 0) return false;
    (void)fchmod(child.get(), S_IRWXU);
    return RemoveFilesAndDirectories(child.get(), 1) && unlinkat(dir_fd, name, AT_REMOVEDIR) == 0;
  });
}

bool SweepOne(int root_fd, const char* name, const struct stat& seen, const WorkDirectoryShape& shape,
              int64_t now_seconds, int64_t min_age_seconds) {
  const Descriptor dir(OpenDirectoryAt(root_fd, name));
  if (dir.get() < 0) return false;
  struct stat st {};
  // The directory opened must be the one looked at, not one put in its place.
  if (fstat(dir.get(), &st) != 0 || st.st_dev != seen.st_dev || st.st_ino != seen.st_ino) return false;
  const int64_t changed = std::max<int64_t>(st.st_mtim.tv_sec, st.st_ctim.tv_sec);
  if (now_seconds - changed <= min_age_seconds) return false;
  if (!HoldsOnlyWhatARunMakes(dir.get(), shape)) return false;

  const Descriptor lock(openat(dir.get(), RunDirectoryLock::kFileName, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat lock_st {};
  if (lock.get() < 0 || fstat(lock.get(), &lock_st) != 0 || !S_ISREG(lock_st.st_mode)) return false;
  // Held by a live run, or a disk that cannot tell: the directory stays.
  if (LockWholeFile(lock.get()) != 0) return false;
  if (!RemoveRunContent(dir.get(), shape)) return false;
  if (unlinkat(dir.get(), RunDirectoryLock::kFileName, 0) != 0) return false;
  // Anything that arrived meanwhile makes this fail, and stays.
  return unlinkat(root_fd, name, AT_REMOVEDIR) == 0;
}

}  // namespace

std::optional<RunDirectoryLock> RunDirectoryLock::Take(const std::string& host_directory) {
  std::string path = host_directory;
  if (path.empty() || path.back() != '/') path += '/';
  path += kFileName;
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return std::nullopt;
  if (LockWholeFile(fd) != 0) {
    close(fd);
    unlink(path.c_str());
    return std::nullopt;
  }
  return RunDirectoryLock(std::move(path), fd);
}

RunDirectoryLock::RunDirectoryLock(RunDirectoryLock&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_) {
  other.fd_ = -1;
}

RunDirectoryLock& RunDirectoryLock::operator=(RunDirectoryLock&& other) noexcept {
  if (this != &other) {
    Release();
    path_ = std::move(other.path_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

RunDirectoryLock::~RunDirectoryLock() { Release(); }

void RunDirectoryLock::Release() {
  if (fd_ < 0) return;
  // The file goes while the lock is still held, so no later run ever finds it
  // unlocked in a live directory.
  (void)unlink(path_.c_str());
  close(fd_);
  fd_ = -1;
}

std::vector<std::string> SweepStaleWorkDirectories(const std::string& host_root, const WorkDirectoryShape& shape,
                                                   int64_t now_seconds, int64_t min_age_seconds) {
  std::vector<std::string> removed;
  const Descriptor root(open(host_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.get() < 0) return removed;
  // Only names of the form are looked at at all; the root may hold anything.
  std::vector<std::pair<std::string, struct stat>> candidates;
  if (DIR* dir = fdopendir(OpenDirectoryAt(root.get(), "."))) {
    while (const dirent* entry = readdir(dir)) {
      struct stat st {};
      if (IsWorkDirectoryName(entry->d_name) && fstatat(root.get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISDIR(st.st_mode))
        candidates.emplace_back(entry->d_name, st);
    }
    closedir(dir);
  }
  for (const auto& [name, st] : candidates) {
    if (SweepOne(root.get(), name.c_str(), st, shape, now_seconds, min_age_seconds)) removed.push_back(name);
  }
  return removed;
}

int64_t HostNowSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace korvelin
