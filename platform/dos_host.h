#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/drive_map.h"
#include "platform/result.h"

namespace korvelin {

// A DOS path resolved onto the host.
struct ResolvedPath {
  char drive = 0;                    // 'A' to 'Z'
  std::string host;                  // the host path
  std::vector<std::string> components;  // host names from the drive's root
  bool exists = false;               // the last component exists on the host
};

// The DOS view of the host: drive letters mapped onto host directories, each
// with its own current directory, and the current drive. Paths are matched to
// host names without regard to case; ".." never climbs above a drive's root and
// nothing resolves outside the mapped drives. The host working directory follows
// the current drive's current directory, so a program started later begins where
// the system stands.
class DosHost {
 public:
  // Reads KORVELIN_DRIVES (default "C=/") and the host working directory.
  // On a malformed value returns nullopt and a message naming the variable.
  static std::optional<DosHost> FromEnvironment(std::string& error_message);

  // The current drive is the one whose root is the longest prefix of
  // host_working_dir, its current directory the rest; when no drive holds it,
  // the default drive in its root.
  DosHost(DriveMap drives, std::string_view host_working_dir);

  const DriveMap& drives() const { return drives_; }
  bool IsDriveMapped(char drive) const { return drives_.IsMapped(drive); }

  char CurrentDrive() const { return current_drive_; }
  // Current directory of a drive in DOS form, without drive and leading
  // backslash ("BBS\UPLOAD"), empty in the root. Drive 0 means the current one.
  std::string CurrentDir(char drive = 0) const;

  // Makes a mapped drive current (upper-case letter); anything else is refused.
  DosStatus SelectDrive(char drive);
  // Changes the current directory of the path's drive (the current drive when
  // the path names none).
  DosStatus ChangeDir(std::string_view dos_path);

  // Resolves a DOS path: optional "X:", '\' or '/' separators, relative paths
  // against the drive's current directory. Every directory on the way must
  // exist (else kPathNotFound); the last component may be missing, in which case
  // it keeps the name as given. Empty paths and unmapped drives give
  // kPathNotFound. A link that leaves the drives is no directory on the way
  // (kPathNotFound) and no file at the end (kAccessDenied).
  DosResult<ResolvedPath> Resolve(std::string_view dos_path) const;

  // Resolves a path whose last component is a search pattern: the directory
  // part is resolved and must exist; the pattern is returned as given.
  struct PatternPath {
    ResolvedPath directory;
    std::string pattern;
  };
  DosResult<PatternPath> ResolvePattern(std::string_view dos_pattern) const;

  // The DOS form ("C:\BBS\UPLOAD") of a host path under a mapped drive.
  std::optional<std::string> ToDosPath(std::string_view host_path) const;

  // The host path of the current drive's current directory.
  std::string CurrentHostDir() const;

  // True for a symbolic link whose target lies outside every mapped drive, or
  // that leads nowhere: such a link is no entry of the DOS view (like a FIFO
  // or a device), so nothing outside the drives is read or written through it.
  bool LeavesTheDrives(const std::string& host_path) const;

 private:
  struct ParsedPath {
    char drive = 0;
    std::vector<std::string> components;  // after "." and ".." handling, before matching
  };
  std::optional<ParsedPath> Parse(std::string_view dos_path) const;
  void SyncHostWorkingDirectory() const;

  DriveMap drives_;
  char current_drive_ = 'C';
  std::array<std::vector<std::string>, 26> current_dirs_{};
};

// Finds the host entry in a directory whose name equals the given one, exactly
// first, otherwise without regard to case. Returns the host name or nullopt.
std::optional<std::string> MatchEntryName(const std::string& host_dir, std::string_view name);

// Joins a host directory and a name.
std::string JoinHostPath(std::string_view dir, std::string_view name);

}  // namespace korvelin
