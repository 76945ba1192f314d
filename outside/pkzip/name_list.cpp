#include "outside/pkzip/name_list.h"

#include <sys/stat.h>

#include "platform/dos_name.h"
#include "platform/host_file.h"
#include "platform/text_toolkit.h"

namespace korvelin::pkzip {
namespace {

constexpr size_t kMaxListBytes = 1u << 20;
constexpr size_t kMaxNames = 65535;

std::string Normalised(std::string_view text) {
  std::string out = UpperDos(text);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

// "*" any run, "?" one character; on upper-case text with "/" separators.
bool GlobMatch(std::string_view pattern, std::string_view text) {
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool NameMatches(std::string_view pattern, std::string_view name) {
  if (FitsEightThree(name) && pattern.find('/') == std::string_view::npos) return MatchesDosPattern(pattern, name);
  return GlobMatch(pattern, name);
}

}  // namespace

ListStatus ReadNameList(const DosHost& host, std::string_view dos_path, std::vector<std::string>& names) {
  auto resolved = host.Resolve(dos_path);
  if (!resolved || !resolved->exists) return ListStatus::kNotFound;
  auto fd = HostOpenFile(resolved->host, FileAccess::kRead);
  if (!fd) return ListStatus::kNotFound;
  std::string text;
  char buffer[8192];
  for (;;) {
    auto got = HostRead(*fd, buffer, sizeof buffer);
    if (!got || *got == 0) break;
    text.append(buffer, *got);
    if (text.size() > kMaxListBytes) {
      HostClose(*fd);
      return ListStatus::kTooLarge;
    }
  }
  HostClose(*fd);
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A list from a DOS editor may end in Ctrl-Z.
    std::string name(Trim(Trim(line, TrimEnds::kLeading, kBlanksAndTabs), TrimEnds::kTrailing, " \t\x1A"));
    if (!name.empty()) {
      if (names.size() >= kMaxNames) return ListStatus::kTooLarge;
      names.push_back(std::move(name));
    }
    start = end + 1;
  }
  return ListStatus::kOk;
}

ListStatus ExpandNames(const DosHost& host, const std::vector<std::string>& words, std::vector<std::string>& names,
                       std::string& failed) {
  for (const std::string& word : words) {
    if (word.size() > 1 && word.front() == '@') {
      const ListStatus status = ReadNameList(host, std::string_view(word).substr(1), names);
      if (status != ListStatus::kOk) {
        failed = word.substr(1);
        return status;
      }
    } else {
      names.push_back(word);
    }
  }
  return ListStatus::kOk;
}

bool MemberMatches(std::string_view pattern, std::string_view member_name) {
  const std::string want = Normalised(pattern);
  std::string have = Normalised(member_name);
  while (!have.empty() && have.back() == '/') have.pop_back();
  if (want.find('/') != std::string::npos) {
    std::string_view full = have;
    std::string_view wanted = want;
    while (!wanted.empty() && wanted.front() == '/') wanted.remove_prefix(1);
    while (!full.empty() && full.front() == '/') full.remove_prefix(1);
    return GlobMatch(wanted, full);
  }
  const size_t slash = have.rfind('/');
  const std::string_view leaf = slash == std::string::npos ? std::string_view(have) : std::string_view(have).substr(slash + 1);
  return NameMatches(want, leaf);
}

}  // namespace korvelin::pkzip
