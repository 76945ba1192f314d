#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/unique_fd.h"

namespace korvelin {

// The lock a run holds inside its own work directory for its whole life: a
// record lock on a file of its own, of the kind a shared network disk carries
// to the other machines. It tells a later run that the directory is alive;
// a run killed outright (or a machine that lost power) lets go of it.
class RunDirectoryLock {
 public:
  static constexpr const char* kFileName = "Run.Lck";

  // Creates the lock file in the host directory and locks it; nullopt when
  // the file cannot be made or locked.
  static std::optional<RunDirectoryLock> Take(const std::string& host_directory);

  RunDirectoryLock(RunDirectoryLock&& other) noexcept;
  RunDirectoryLock& operator=(RunDirectoryLock&& other) noexcept;
  RunDirectoryLock(const RunDirectoryLock&) = delete;
  ~RunDirectoryLock();

  // Removes the lock file and lets go of the lock, so that the directory can
  // be removed. Safe to call more than once.
  void Release();

  // The end of the run: removes the lock file and then the directory, through
  // `remove_directory` (true when it went), and lets go of the lock. When the
  // directory stays, its lock file is put back, unlocked, so that a later
  // run's sweep takes it. Returns what `remove_directory` did.
  [[nodiscard]] bool RemoveDirectoryAndRelease(const std::function<bool()>& remove_directory);

 private:
  RunDirectoryLock(std::string path, UniqueFd fd) : path_(std::move(path)), fd_(std::move(fd)) {}
  std::string path_;
  UniqueFd fd_;
};

// What a run makes directly inside its work directory, by host name: its
// temporary files, and its nest directories (which hold what the extraction
// made there).
struct WorkDirectoryShape {
  std::function<bool(std::string_view)> is_run_file;
  std::function<bool(std::string_view)> is_nest_directory;
};

// Removes, from the host directory that is an unzip drive's root, the work
// directories that dead runs left behind, and nothing else. A directory goes
// only when all of these hold:
//   - its name is exactly "Ko" and 1 to 6 digits, and it is a directory, not a link;
//   - it was last changed more than min_age_seconds before now_seconds;
//   - it holds nothing but what a run makes there: regular files the shape
//     names, the lock file, and nest directories holding only files and
//     directories;
//   - its lock file is there and no one holds its lock (the lock is taken
//     while the directory is removed).
// Returns the names of the directories removed.
std::vector<std::string> SweepStaleWorkDirectories(const std::string& host_root, const WorkDirectoryShape& shape,
                                                   int64_t now_seconds, int64_t min_age_seconds);

// Seconds since the epoch on the host's clock, as file times are given.
int64_t HostNowSeconds();

}  // namespace korvelin
