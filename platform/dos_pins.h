#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvelin {

// A directory by identity (device and inode), whatever path spells it.
struct DirectoryKey {
  uint64_t device = 0;
  uint64_t inode = 0;
  auto operator<=>(const DirectoryKey&) const = default;
};
std::optional<DirectoryKey> KeyOfDirectory(const std::string& host_dir);

// Host files a run has fixed its DOS names to. A run resolves each upload once
// and works on that file to the end: an alias or a case-variant name another
// node adds meanwhile can never make the run test one file and stamp or
// rename another. The programs the run starts get the same pins through the
// environment variable.
class DosPins {
 public:
  static constexpr const char* kVariable = "KORVELIN_PINS";

  bool empty() const { return pins_.empty(); }
  // host_name a single entry name of the directory. A pin is never moved:
  // a DOS name pinned already keeps its file. False when the name is pinned
  // to another file.
  bool Pin(DirectoryKey directory, const std::string& dos_name, const std::string& host_name);
  std::optional<std::string> Find(DirectoryKey directory, const std::string& dos_name) const;
  // The directory's pins, DOS name -> host name.
  std::map<std::string, std::string> ForDirectory(DirectoryKey directory) const;

  // The pin of one DOS name in the directory as the variable's value; empty
  // when it has none. Entries are joined with ';'.
  std::string Encode(DirectoryKey directory, const std::string& dos_name) const;
  // Reads a value made by Encode; entries that are not well formed are left out.
  static DosPins Decode(std::string_view text);

 private:
  std::map<std::pair<DirectoryKey, std::string>, std::string> pins_;
};

}  // namespace korvelin
