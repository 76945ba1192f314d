#include "platform/dos_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <memory>

#include "platform/dos_name.h"

namespace korvelin {

DosResult<std::vector<FoundEntry>> FindEntries(const DosHost& host, std::string_view dos_pattern, int attributes) {
  auto where = host.ResolvePattern(dos_pattern);
  if (!where) return where.error();
  const std::string& pattern = where->pattern;
  if (pattern.empty()) return DosError::kFileNotFound;
  const std::string& dir_path = where->directory.host;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(dir_path.c_str()), closedir);
  if (!dir) return DosError::kPathNotFound;

  // Keyed by the upper-case name; the host name a path resolves to wins
  // (the exact upper-case spelling, else the smallest).
  std::map<std::string, FoundEntry> found;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string host_name(entry->d_name);
    // A name that begins with a dot is the host's hidden file (a rewrite's
    // temporary file among them): never listed, never given a DOS name.
    if (host_name.empty() || host_name.front() == '.') continue;
    if (!FitsEightThree(host_name)) continue;
    if (!MatchesDosPattern(pattern, host_name)) continue;
    const std::string path = JoinHostPath(dir_path, host_name);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode) && (host.LeavesTheDrives(path) || stat(path.c_str(), &st) != 0)) continue;
    const bool is_dir = S_ISDIR(st.st_mode);
    if (!S_ISREG(st.st_mode) && !(is_dir && (attributes & kAttributeDirectory))) continue;
    const std::string upper = UpperDos(host_name);
    auto existing = found.find(upper);
    if (existing != found.end()) {
      const std::string existing_name = existing->second.host_path.substr(dir_path.size() + (dir_path == "/" ? 0 : 1));
      const bool keep_existing = existing_name == upper || (host_name != upper && existing_name < host_name);
      if (keep_existing) continue;
    }
    FoundEntry item;
    item.name = upper;
    item.host_path = path;
    item.size_bytes = is_dir ? 0 : static_cast<uint64_t>(st.st_size);
    item.is_directory = is_dir;
    item.modified_seconds = st.st_mtim.tv_sec;
    found[upper] = std::move(item);
  }
  if (found.empty()) return DosError::kFileNotFound;
  std::vector<FoundEntry> out;
  out.reserve(found.size());
  for (auto& [name, item] : found) out.push_back(std::move(item));
  return out;
}

}  // namespace korvelin
