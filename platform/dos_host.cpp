#include "platform/dos_host.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/dos_name.h"
#include "platform/host_directory.h"
#include "platform/host_disk.h"

namespace korvelin {
namespace {

int DriveIndex(char drive) { return drive - 'A'; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (UpperDosChar(a[i]) != UpperDosChar(b[i])) return false;
  return true;
}

bool IsDirectory(const std::string& host_path) {
  struct stat st {};
  return stat(host_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> SplitHostRest(std::string_view rest) {
  std::vector<std::string> parts;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    if (!part.empty()) parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return parts;
}

// Every entry name of a directory but "." and ".."; nullopt when it cannot be read.
std::optional<std::vector<std::string>> ListNames(const std::string& host_dir) {
  auto names = ListDirectory(host_dir);
  if (!names) return std::nullopt;
  return std::move(names).value();
}

}  // namespace

std::string JoinHostPath(std::string_view dir, std::string_view name) {
  std::string out(dir);
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::optional<DosHost> DosHost::FromEnvironment(std::string& error_message) {
  const char* value = std::getenv(DriveMap::kVariable);
  auto map = DriveMap::Parse(value ? value : DriveMap::kDefault, error_message);
  if (!map) return std::nullopt;
  char cwd[PATH_MAX];
  const char* where = getcwd(cwd, sizeof cwd) ? cwd : "/";
  DosHost host(std::move(*map), where);
  if (const char* pins = std::getenv(DosPins::kVariable)) host.pins_ = DosPins::Decode(pins);
  return host;
}

DosHost::DosHost(DriveMap drives, std::string_view host_working_dir) : drives_(std::move(drives)) {
  current_drive_ = drives_.DefaultDrive();
  char resolved[PATH_MAX];
  const std::string cwd(host_working_dir);
  const std::string real = realpath(cwd.c_str(), resolved) ? std::string(resolved) : cwd;
  if (auto location = drives_.Locate(real)) {
    current_drive_ = location->drive;
    current_dirs_[DriveIndex(current_drive_)] = SplitHostRest(location->rest);
  }
}

std::string DosHost::CurrentDir(char drive) const {
  if (drive == 0) drive = current_drive_;
  drive = UpperDosChar(drive);
  if (drive < 'A' || drive > 'Z') return {};
  std::string out;
  std::string host = drives_.Root(drive);
  for (const std::string& part : current_dirs_[DriveIndex(drive)]) {
    if (!out.empty()) out += '\\';
    std::optional<std::string> dos;
    if (NeedsDosAlias(part)) {
      if (auto table = NamesOf(host)) dos = table->DosName(part);
    }
    out += dos ? *dos : UpperDos(part);
    host = JoinHostPath(host, part);
  }
  return out;
}

std::string DosHost::CurrentHostDir() const {
  if (current_drive_ == 0) return "/";
  std::string path = drives_.Root(current_drive_);
  for (const std::string& part : current_dirs_[DriveIndex(current_drive_)]) path = JoinHostPath(path, part);
  return path;
}

void DosHost::SyncHostWorkingDirectory() const {
  if (current_drive_ == 0) return;
  // A directory that vanished under us leaves the host where it was; the next
  // DOS operation reports the missing path itself.
  (void)chdir(CurrentHostDir().c_str());
}

DosStatus DosHost::SelectDrive(char drive) {
  if (drive < 'A' || drive > 'Z' || !drives_.IsMapped(drive)) return DosError::kInvalidDrive;
  current_drive_ = drive;
  SyncHostWorkingDirectory();
  return DosError::kNone;
}

std::optional<DosHost::ParsedPath> DosHost::Parse(std::string_view dos_path) const {
  ParsedPath parsed;
  parsed.drive = current_drive_;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    parsed.drive = UpperDosChar(dos_path[0]);
    dos_path.remove_prefix(2);
  }
  if (parsed.drive < 'A' || parsed.drive > 'Z' || !drives_.IsMapped(parsed.drive)) return std::nullopt;
  const bool absolute = !dos_path.empty() && (dos_path.front() == '\\' || dos_path.front() == '/');
  if (!absolute) parsed.components = current_dirs_[DriveIndex(parsed.drive)];
  while (!dos_path.empty()) {
    const size_t sep = dos_path.find_first_of("\\/");
    const std::string_view part = dos_path.substr(0, sep);
    dos_path = sep == std::string_view::npos ? std::string_view{} : dos_path.substr(sep + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parsed.components.empty()) parsed.components.pop_back();
      continue;
    }
    if (part.find('\0') != std::string_view::npos) return std::nullopt;
    parsed.components.emplace_back(part);
  }
  return parsed;
}

DosResult<ResolvedPath> DosHost::Resolve(std::string_view dos_path) const {
  if (dos_path.empty()) return DosError::kPathNotFound;
  auto parsed = Parse(dos_path);
  if (!parsed) return DosError::kPathNotFound;
  ResolvedPath out;
  out.drive = parsed->drive;
  out.host = drives_.Root(parsed->drive);
  out.exists = true;
  for (size_t i = 0; i < parsed->components.size(); ++i) {
    const bool last = i + 1 == parsed->components.size();
    const std::string& given = parsed->components[i];
    NameMatch match = MatchName(out.host, given);
    if (!last) {
      if (!match.exists) return DosError::kPathNotFound;
      out.host = JoinHostPath(out.host, match.name);
      if (!IsDirectory(out.host) || LeavesTheDrives(out.host)) return DosError::kPathNotFound;
      out.components.push_back(std::move(match.name));
    } else {
      out.exists = match.exists;
      out.host = JoinHostPath(out.host, match.name);
      if (match.exists && LeavesTheDrives(out.host)) return DosError::kAccessDenied;
      out.components.push_back(std::move(match.name));
    }
  }
  return out;
}

DosResult<DosHost::PatternPath> DosHost::ResolvePattern(std::string_view dos_pattern) const {
  if (dos_pattern.empty()) return DosError::kPathNotFound;
  const size_t cut = dos_pattern.find_last_of("\\/:");
  std::string directory = cut == std::string_view::npos ? std::string() : std::string(dos_pattern.substr(0, cut + 1));
  std::string pattern(cut == std::string_view::npos ? dos_pattern : dos_pattern.substr(cut + 1));
  if (directory.empty()) directory.push_back('.');
  else if (directory.size() == 2 && directory[1] == ':') directory.push_back('.');
  auto resolved = Resolve(directory);
  if (!resolved) return resolved.error();
  if (!resolved->exists || !IsDirectory(resolved->host)) return DosError::kPathNotFound;
  return PatternPath{std::move(resolved).value(), std::move(pattern)};
}

DosStatus DosHost::ChangeDir(std::string_view dos_path) {
  auto resolved = Resolve(dos_path);
  if (!resolved) return resolved.error();
  if (!resolved->exists || !IsDirectory(resolved->host)) return DosError::kPathNotFound;
  current_dirs_[DriveIndex(resolved->drive)] = resolved->components;
  if (resolved->drive == current_drive_) SyncHostWorkingDirectory();
  return DosError::kNone;
}

DosHost::NameMatch DosHost::MatchName(const std::string& host_dir, std::string_view given) const {
  const bool short_form = FitsEightThree(given);
  std::optional<DirectoryKey> key;
  if (!pins_.empty() && short_form) {
    key = KeyOfDirectory(host_dir);
    // A pinned name means that file and no other, also once it is gone.
    if (key) {
      if (auto pinned = pins_.Find(*key, UpperDos(given))) {
        const bool exists = HostExists(JoinHostPath(host_dir, *pinned));
        return NameMatch{std::move(*pinned), exists};
      }
    }
  }
  struct stat st {};
  if (lstat(JoinHostPath(host_dir, given).c_str(), &st) == 0) return NameMatch{std::string(given), true};
  auto names = ListNames(host_dir);
  if (!names) return NameMatch{std::string(given), false};
  std::optional<std::string> found;
  for (const std::string& candidate : *names) {
    // Of several names differing only in case, the smallest wins, so the choice
    // does not depend on the order of the directory.
    if (EqualsIgnoreCase(candidate, given) && (!found || candidate < *found)) found = candidate;
  }
  if (found) return NameMatch{std::move(*found), true};
  // Every alias holds a '~': other names need no table.
  if (short_form && given.find('~') != std::string_view::npos) {
    const DosNameTable table = DosNameTable::Build(*names, key ? pins_.ForDirectory(*key) : std::map<std::string, std::string>{});
    if (auto host = table.HostName(UpperDos(given))) return NameMatch{std::move(*host), true};
  }
  return NameMatch{std::string(given), false};
}

std::optional<DosNameTable> DosHost::NamesOf(const std::string& host_dir) const {
  auto names = ListNames(host_dir);
  if (!names) return std::nullopt;
  std::map<std::string, std::string> pinned;
  if (!pins_.empty()) {
    if (auto key = KeyOfDirectory(host_dir)) pinned = pins_.ForDirectory(*key);
  }
  return DosNameTable::Build(*names, pinned);
}

std::optional<std::string> DosHost::PinDosForm(std::string_view dos_path) {
  if (dos_path.empty()) return std::nullopt;
  std::string out;
  char drive = current_drive_;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    drive = UpperDosChar(dos_path[0]);
    out = std::string{drive, ':'};
    dos_path.remove_prefix(2);
  }
  if (drive < 'A' || drive > 'Z' || !drives_.IsMapped(drive)) return std::nullopt;
  const bool absolute = !dos_path.empty() && (dos_path.front() == '\\' || dos_path.front() == '/');
  const bool trailing = !dos_path.empty() && (dos_path.back() == '\\' || dos_path.back() == '/');
  if (absolute) out += '\\';
  std::vector<std::string> parts;
  while (!dos_path.empty()) {
    const size_t sep = dos_path.find_first_of("\\/");
    const std::string_view part = dos_path.substr(0, sep);
    if (!part.empty()) parts.emplace_back(part);
    dos_path = sep == std::string_view::npos ? std::string_view{} : dos_path.substr(sep + 1);
  }
  std::vector<std::string> host_parts = absolute ? std::vector<std::string>{} : current_dirs_[DriveIndex(drive)];
  std::vector<std::string> dos_parts;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    const bool last = i + 1 == parts.size();
    if (part == "." || part == "..") {
      if (part == ".." && !host_parts.empty()) host_parts.pop_back();
      dos_parts.push_back(part);
      continue;
    }
    if (part.find('\0') != std::string::npos) return std::nullopt;
    if (last && HasWildcards(part)) {
      dos_parts.push_back(UpperDos(part));
      break;
    }
    std::string host_dir = drives_.Root(drive);
    for (const std::string& step : host_parts) host_dir = JoinHostPath(host_dir, step);
    // The board's own spelling first: of two names differing only in case,
    // the one it named.
    struct stat st {};
    const NameMatch match =
        lstat(JoinHostPath(host_dir, part).c_str(), &st) == 0 ? NameMatch{part, true} : MatchName(host_dir, part);
    if (!match.exists) return std::nullopt;
    if (!last && !IsDirectory(JoinHostPath(host_dir, match.name))) return std::nullopt;
    std::optional<std::string> dos;
    if (FitsEightThree(match.name)) {
      dos = UpperDos(match.name);
    } else if (auto table = NamesOf(host_dir)) {
      dos = table->DosName(match.name);
    }
    // A name the run has fixed to another file cannot stand for this one.
    if (!dos || !Pin(host_dir, *dos, match.name)) return std::nullopt;
    host_parts.push_back(match.name);
    dos_parts.push_back(*dos);
  }
  for (size_t i = 0; i < dos_parts.size(); ++i) {
    if (i > 0) out += '\\';
    out += dos_parts[i];
  }
  if (trailing && !dos_parts.empty()) out += '\\';
  return out;
}

bool DosHost::Pin(const std::string& host_dir, const std::string& dos_name, const std::string& host_name) {
  auto key = KeyOfDirectory(host_dir);
  return key && pins_.Pin(*key, dos_name, host_name);
}

std::string DosHost::PinsForChildren(std::string_view dos_name) const {
  if (pins_.empty() || dos_name.empty()) return {};
  auto key = KeyOfDirectory(CurrentHostDir());
  return key ? pins_.Encode(*key, std::string(dos_name)) : std::string();
}

bool DosHost::LeavesTheDrives(const std::string& host_path) const {
  struct stat st {};
  if (lstat(host_path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
  char resolved[PATH_MAX];
  if (realpath(host_path.c_str(), resolved) == nullptr) return true;
  return !drives_.Locate(resolved).has_value();
}

std::optional<std::string> DosHost::ToDosPath(std::string_view host_path) const {
  auto location = drives_.Locate(host_path);
  if (!location) return std::nullopt;
  std::string out{location->drive, ':', '\\'};
  std::string rest = location->rest;
  for (char& c : rest)
    if (c == '/') c = '\\';
  out += UpperDos(rest);
  return out;
}

}  // namespace korvelin
