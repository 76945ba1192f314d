#include "platform/dos_alias.h"

#include <algorithm>
#include <set>

#include "platform/dos_name.h"

namespace korvelin {
namespace {

constexpr size_t kStemCharacters = 3;
constexpr size_t kHashCharacters = 4;
constexpr size_t kExtensionCharacters = 3;
// Far more than any directory can make collide; a name that finds no free
// candidate by then stays out of sight rather than loop.
constexpr uint32_t kMaxAttempts = 4096;
// No I, O, U or Y: the hash part reads without doubt on a screen.
constexpr char kHashDigits[] = "0123456789ABCDEFGHJKLMNPQRSTVWXZ";

bool IsAliasChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::string AliasPart(std::string_view text, size_t limit) {
  std::string out;
  for (char c : text) {
    if (out.size() == limit) break;
    if (IsAliasChar(c)) out += UpperDosChar(c);
  }
  return out;
}

// FNV-1a over the name and the attempt, then a final mix so that names that
// differ in one byte differ in every output bit.
uint64_t AliasHash(std::string_view name, uint32_t attempt) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  auto add = [&hash](unsigned char byte) {
    hash ^= byte;
    hash *= 0x100000001b3ULL;
  };
  for (unsigned char c : name) add(c);
  for (int shift = 0; shift < 32; shift += 8) add(static_cast<unsigned char>(attempt >> shift));
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdULL;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53ULL;
  hash ^= hash >> 33;
  return hash;
}

}  // namespace

bool NeedsDosAlias(std::string_view host_name) {
  if (host_name.empty() || host_name.front() == '.') return false;
  return !FitsEightThree(host_name);
}

std::string DosAliasCandidate(std::string_view host_name, uint32_t attempt) {
  const size_t dot = host_name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot > 0;
  const std::string_view stem = has_extension ? host_name.substr(0, dot) : host_name;
  const std::string_view extension = has_extension ? host_name.substr(dot + 1) : std::string_view{};
  std::string alias = AliasPart(stem, kStemCharacters);
  alias += '~';
  uint64_t hash = AliasHash(host_name, attempt);
  for (size_t i = 0; i < kHashCharacters; ++i) {
    alias += kHashDigits[hash & 31];
    hash >>= 5;
  }
  const std::string tail = AliasPart(extension, kExtensionCharacters);
  if (!tail.empty()) alias += "." + tail;
  return alias;
}

DosNameTable DosNameTable::Build(const std::vector<std::string>& host_names,
                                 const std::map<std::string, std::string>& pinned) {
  DosNameTable table;
  const std::set<std::string> present(host_names.begin(), host_names.end());

  // What the run has pinned keeps its name; a pinned name whose file is gone
  // stays taken, so that no other file can step into it during the run.
  std::set<std::string> owned;
  std::set<std::string> reserved;
  for (const auto& [dos, host] : pinned) {
    if (!present.count(host) || owned.count(host)) {
      reserved.insert(dos);
      continue;
    }
    table.by_dos_[dos] = host;
    owned.insert(host);
  }
  auto taken = [&table, &reserved](const std::string& dos) {
    return table.by_dos_.count(dos) != 0 || reserved.count(dos) != 0;
  };

  // Real 8.3 names next: of several differing only in case, the exact
  // upper-case spelling, else the smallest, as a path resolves them.
  std::map<std::string, std::string> literal;
  std::vector<std::string> long_names;
  for (const std::string& name : host_names) {
    if (owned.count(name)) continue;
    if (NeedsDosAlias(name)) {
      long_names.push_back(name);
      continue;
    }
    if (!FitsEightThree(name)) continue;
    const std::string upper = UpperDos(name);
    auto existing = literal.find(upper);
    if (existing == literal.end()) {
      literal.emplace(upper, name);
    } else if (existing->second != upper && (name == upper || name < existing->second)) {
      existing->second = name;
    }
  }
  for (const auto& [dos, host] : literal) {
    if (!taken(dos)) table.by_dos_.emplace(dos, host);
  }

  // Long names last, in byte order, each taking its first free candidate.
  std::sort(long_names.begin(), long_names.end());
  for (const std::string& name : long_names) {
    for (uint32_t attempt = 0; attempt < kMaxAttempts; ++attempt) {
      std::string alias = DosAliasCandidate(name, attempt);
      if (taken(alias)) continue;
      table.by_dos_.emplace(std::move(alias), name);
      break;
    }
  }
  for (const auto& [dos, host] : table.by_dos_) table.by_host_.emplace(host, dos);
  return table;
}

std::optional<std::string> DosNameTable::HostName(const std::string& dos_name) const {
  auto found = by_dos_.find(dos_name);
  if (found == by_dos_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> DosNameTable::DosName(const std::string& host_name) const {
  auto found = by_host_.find(host_name);
  if (found == by_host_.end()) return std::nullopt;
  return found->second;
}

}  // namespace korvelin
