#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "outside/zipkit/short_name.h"
#include "outside/zipkit/zip_fault.h"
#include "platform/unique_fd.h"

namespace korvelin::pkunzip {

// Where extracted members go. Every file is created fresh inside the target
// directory (or, with restored directories, inside directories created fresh
// under it), under a short name unique in its directory: stored paths, drive
// letters, "..", links and devices never reach the host.
class ExtractTarget {
 public:
  ExtractTarget(std::string host_root, bool restore_directories);

  struct Placement {
    std::string host_path;
    std::string shown;  // relative DOS form for the screen ("SUB\NAME.TXT")
  };

  // A new, empty regular file for the member, opened for writing (0644: never
  // executable).
  struct Created {
    Placement placement;
    UniqueFd fd;
  };
  // `utf8`: the archive marks the name as UTF-8 (one character, one name letter).
  zipkit::ZipResult<Created> Create(std::string_view stored_name, bool utf8);

  // Directories made so far (with restored directories), the target not counted.
  size_t DirectoriesMade() const { return directories_.size() - 1; }

  // The name parts of a stored name that may become host names: separators "/"
  // and "\", a leading drive letter, empty parts, "." and ".." dropped.
  static std::vector<std::string> SafeComponents(std::string_view stored_name);

 private:
  struct Directory {
    std::string host;
    std::string shown;
    size_t depth = 0;
    zipkit::ShortNameAllocator names;
    std::map<std::string, size_t> children;  // stored component (upper case) -> index
  };
  zipkit::ZipResult<size_t> DirectoryFor(const std::vector<std::string>& parts);

  bool restore_directories_;
  std::vector<Directory> directories_;  // [0] is the target itself
};

}  // namespace korvelin::pkunzip
