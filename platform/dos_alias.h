#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvelin {

// Host names that do not fit 8.3 are seen under a short DOS alias, the way DOS
// emulators show long host names: COO~N42Z.ZIP for cool_demo_2026.zip. Names
// that begin with a dot (the host's hidden files, our own temporary files) get
// none and stay out of sight.
bool NeedsDosAlias(std::string_view host_name);

// Alias candidate number `attempt` (0 first) of a host name: up to three
// characters of its stem, '~', four characters of a hash of the whole name and
// the attempt, and up to three characters of its extension; letters, digits,
// '_' and '-' only, in upper case. Derived from the name alone, so it does not
// depend on the order of the directory or on the other files in it.
std::string DosAliasCandidate(std::string_view host_name, uint32_t attempt);

// The DOS names of one directory's entries: each 8.3 host name as itself in
// upper case (of several differing only in case, the exact upper-case
// spelling, else the smallest), each other name under its alias. A real 8.3
// name always wins: an alias it would take moves on to its next candidate.
// Names the run has pinned keep the DOS name they were pinned under.
class DosNameTable {
 public:
  // host_names: every entry of the directory but "." and "..";
  // pinned: DOS name -> host name, fixed by the run for this directory.
  static DosNameTable Build(const std::vector<std::string>& host_names,
                            const std::map<std::string, std::string>& pinned = {});

  // The host name behind an upper-case DOS name.
  std::optional<std::string> HostName(const std::string& dos_name) const;
  // The DOS name of a host name; nullopt when it has none.
  std::optional<std::string> DosName(const std::string& host_name) const;
  // Upper-case DOS name -> host name, in DOS name order.
  const std::map<std::string, std::string>& entries() const { return by_dos_; }

 private:
  std::map<std::string, std::string> by_dos_;
  std::map<std::string, std::string> by_host_;
};

}  // namespace korvelin
