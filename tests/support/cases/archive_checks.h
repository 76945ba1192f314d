#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Archives a program left behind, read back the way the cases ask: by our
// own reading of the layout and by libzip alone, every member's data with
// its CRC (an independent reader).
namespace korvelin::testing {

struct ArchiveCheck {
  bool readable = false;
  std::vector<std::string> names;
  std::string comment;
  uint64_t prefix = 0;  // bytes in front of the first member
  std::string failure;  // why it is not readable
};

ArchiveCheck CheckArchive(const std::string& host_path);

// What differs between an archive with data in front (a self-extractor's
// program) before and after a change: the data in front, where the members
// begin, where the offsets count from. Empty when all was kept.
std::vector<std::string> PrefixChanges(const std::string& before, const std::string& host_path_after);

}  // namespace korvelin::testing
