#include "platform/dos_search.h"

#include <sys/stat.h>

#include "platform/dos_name.h"

namespace korvelin {

DosResult<std::vector<FoundEntry>> FindEntries(const DosHost& host, std::string_view dos_pattern, int attributes) {
  auto where = host.ResolvePattern(dos_pattern);
  if (!where) return where.error();
  const std::string& pattern = where->pattern;
  if (pattern.empty()) return DosError::kFileNotFound;
  const std::string& dir_path = where->directory.host;
  // Every entry takes part in the naming, whatever the search looks for, so
  // an alias is the same in every search and every path.
  const std::optional<DosNameTable> names = host.NamesOf(dir_path);
  if (!names) return DosError::kPathNotFound;

  std::vector<FoundEntry> found;
  for (const auto& [dos_name, host_name] : names->entries()) {
    if (!MatchesDosPattern(pattern, dos_name)) continue;
    const std::string path = JoinHostPath(dir_path, host_name);
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode) && (host.LeavesTheDrives(path) || stat(path.c_str(), &st) != 0)) continue;
    const bool is_dir = S_ISDIR(st.st_mode);
    if (!S_ISREG(st.st_mode) && !(is_dir && (attributes & kAttributeDirectory))) continue;
    FoundEntry item;
    item.name = dos_name;
    item.host_path = path;
    item.size_bytes = is_dir ? 0 : static_cast<uint64_t>(st.st_size);
    item.is_directory = is_dir;
    item.modified_seconds = st.st_mtim.tv_sec;
    found.push_back(std::move(item));
  }
  if (found.empty()) return DosError::kFileNotFound;
  return found;
}

}  // namespace korvelin
