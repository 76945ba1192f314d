#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_alias.h"
#include "platform/dos_pins.h"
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
// the system stands. Host names that do not fit 8.3 are seen under their
// aliases (DosNameTable); a path may also name them as they are.
class DosHost {
 public:
  // Reads KORVELIN_DRIVES (default "C=/"), the pins of the program that
  // started us (KORVELIN_PINS) and the host working directory. On a malformed
  // drive map returns nullopt and a message naming the variable.
  static std::optional<DosHost> FromEnvironment(std::string& error_message);

  // The current drive is the one whose root is the longest prefix of
  // host_working_dir, its current directory the rest; when no drive holds it,
  // the default drive in its root.
  DosHost(DriveMap drives, std::string_view host_working_dir);

  const DriveMap& drives() const { return drives_; }
  bool IsDriveMapped(char drive) const { return drives_.IsMapped(drive); }

  char CurrentDrive() const { return current_drive_; }
  // Current directory of a drive in DOS form, without drive and leading
  // backslash ("BBS\UPLOAD"), empty in the root; a long directory name shows
  // as its alias. Drive 0 means the current one.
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

  // The DOS names of a host directory's entries, pins included; nullopt when
  // it cannot be read.
  std::optional<DosNameTable> NamesOf(const std::string& host_dir) const;

  // The path with every part that names an existing entry in its DOS name
  // (aliases for long names, '\\' separators), drive, leading separator, "."
  // and ".." kept as given and a wildcard pattern at the end upper-cased.
  // Each entry on the way is pinned under that name for the rest of the run.
  // nullopt when a part names nothing, or an entry without a DOS name.
  std::optional<std::string> PinDosForm(std::string_view dos_path);
  // Pins the DOS name in the directory to the host entry for the rest of the
  // run, also once the entry is gone (renamed on failure). False when the
  // name is pinned to another entry already: a pin never moves.
  bool Pin(const std::string& host_dir, const std::string& dos_name, const std::string& host_name);
  // The pin of a file in the current directory, as KORVELIN_PINS for a
  // program we start on it; empty when it has none.
  std::string PinsForChildren(std::string_view dos_name) const;

  // True for a symbolic link whose target lies outside every mapped drive, or
  // that leads nowhere: such a link is no entry of the DOS view (like a FIFO
  // or a device), so nothing outside the drives is read or written through it.
  bool LeavesTheDrives(const std::string& host_path) const;

 private:
  struct NameMatch {
    std::string name;  // the host name, or the name as given when nothing matched
    bool exists = false;
  };
  // Finds the host entry a DOS path part names in a host directory.
  NameMatch MatchName(const std::string& host_dir, std::string_view given) const;

  struct ParsedPath {
    char drive = 0;
    std::vector<std::string> components;  // after "." and ".." handling, before matching
  };
  std::optional<ParsedPath> Parse(std::string_view dos_path) const;
  void SyncHostWorkingDirectory() const;

  DriveMap drives_;
  char current_drive_ = 'C';
  std::array<std::vector<std::string>, 26> current_dirs_{};
  DosPins pins_;
};

// Joins a host directory and a name.
std::string JoinHostPath(std::string_view dir, std::string_view name);

}  // namespace korvelin
