#include "platform/replacement_name.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace korvelin {
namespace {

// Host names are at most this long.
constexpr size_t kMostNameBytes = 255;
constexpr std::string_view kSuffix = ".ZKT";

uint64_t NameHash(std::string_view text) {
  uint64_t hash = 1469598103934665603ULL;
  for (const unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ULL;
  }
  return hash;
}

}  // namespace

std::string ReplacementFileName(std::string_view file_name) {
  std::string name = "." + std::string(file_name) + std::string(kSuffix);
  if (name.size() <= kMostNameBytes) return name;
  // A name too long for a dot and the suffix keeps its start and gets a mark
  // of the whole name instead of the rest.
  char mark[24];
  std::snprintf(mark, sizeof mark, "~%016llx", static_cast<unsigned long long>(NameHash(file_name)));
  const std::string_view shown_mark(mark);
  const size_t keep = kMostNameBytes - 1 - shown_mark.size() - kSuffix.size();
  return "." + std::string(file_name.substr(0, keep)) + std::string(shown_mark) + std::string(kSuffix);
}

bool LockReplacementFile(int fd) { return flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool RemoveUnheldReplacement(const std::string& host_path) {
  struct stat seen {};
  if (lstat(host_path.c_str(), &seen) != 0) return errno == ENOENT;
  if (S_ISLNK(seen.st_mode)) return unlink(host_path.c_str()) == 0;
  if (!S_ISREG(seen.st_mode)) return false;
  const int fd = open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return errno == ENOENT;
  bool removed = false;
  struct stat opened {};
  if (LockReplacementFile(fd) && fstat(fd, &opened) == 0 && opened.st_dev == seen.st_dev &&
      opened.st_ino == seen.st_ino) {
    removed = unlink(host_path.c_str()) == 0 || errno == ENOENT;
  }
  close(fd);
  return removed;
}

void RemoveLeftoverReplacement(const std::string& target_host_path) {
  const size_t slash = target_host_path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : target_host_path.substr(0, slash + 1);
  const std::string_view name =
      slash == std::string::npos ? std::string_view(target_host_path) : std::string_view(target_host_path).substr(slash + 1);
  if (name.empty()) return;
  (void)RemoveUnheldReplacement(directory + ReplacementFileName(name));
}

}  // namespace korvelin
