#include "platform/replacement_name.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/file_lock.h"
#include "platform/host_files.h"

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

bool LockReplacementFile(int fd) { return TryLockFile(fd).ok(); }

bool RemoveUnheldReplacement(const std::string& host_path) {
  const auto seen = StatPath(host_path, FollowLinks::kNo);
  if (!seen) return seen.error().code == ENOENT;
  if (seen->IsLink()) return RemoveFile(host_path).ok();
  if (!seen->IsRegular()) return false;
  const auto opened = OpenForReading(host_path, FollowLinks::kNo);
  if (!opened) return opened.error().code == ENOENT;
  if (!LockReplacementFile(opened->fd.get()) || !opened->status.SameFileAs(*seen)) return false;
  const HostStatus removed = RemoveFile(host_path);
  return removed || removed.error().code == ENOENT;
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
