#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_host.h"
#include "platform/result.h"

namespace korvelin {

// Attribute bits of a search.
constexpr int kAttributeDirectory = 0x10;

struct FoundEntry {
  std::string name;       // upper-case 8.3 name
  std::string host_path;  // where it lies on the host
  uint64_t size_bytes = 0;
  bool is_directory = false;
  int64_t modified_seconds = 0;
};

// All entries matching a DOS pattern ("C:\UP\*.ZIP"), sorted by name, each
// under its DOS name (DosNameTable): 8.3 names in upper case, of several host
// names that differ only in case the one a path would resolve to, long names
// under their aliases, names beginning with a dot never. Only regular files
// are files; directories are reported only when the attributes ask for them;
// FIFOs, sockets, devices, links that leave the mapped drives and names that
// begin with a dot never. A missing directory gives kPathNotFound, a
// pattern that matches nothing kFileNotFound.
DosResult<std::vector<FoundEntry>> FindEntries(const DosHost& host, std::string_view dos_pattern, int attributes);

}  // namespace korvelin
