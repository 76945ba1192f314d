#include "platform/drive_map.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>

#include "platform/dos_name.h"
#include "platform/text_toolkit.h"

namespace korvelin {
namespace {

int Index(char drive) {
  const char upper = UpperDosChar(drive);
  return (upper >= 'A' && upper <= 'Z') ? upper - 'A' : -1;
}

}  // namespace

std::optional<DriveMap> DriveMap::Parse(std::string_view text, std::string& error_message) {
  DriveMap map;
  bool any = false;
  std::string prefix = std::string(kVariable) + ": ";
  while (!text.empty()) {
    const size_t semi = text.find(';');
    const std::string_view pair = Trim(text.substr(0, semi), TrimEnds::kBoth, kBlanksAndTabs);
    text = semi == std::string_view::npos ? std::string_view{} : text.substr(semi + 1);
    if (pair.empty()) continue;
    const size_t eq = pair.find('=');
    if (eq == std::string_view::npos) {
      error_message = prefix + "\"" + std::string(pair) + "\" is not of the form LETTER=directory.";
      return std::nullopt;
    }
    const std::string_view letter = Trim(pair.substr(0, eq), TrimEnds::kBoth, kBlanksAndTabs);
    const std::string_view dir = Trim(pair.substr(eq + 1), TrimEnds::kBoth, kBlanksAndTabs);
    if (letter.size() != 1 || Index(letter[0]) < 0) {
      error_message = prefix + "\"" + std::string(letter) + "\" is not a drive letter A to Z.";
      return std::nullopt;
    }
    if (dir.empty() || dir.front() != '/') {
      error_message = prefix + "drive " + UpperDos(letter) + ": needs an absolute host directory.";
      return std::nullopt;
    }
    if (map.IsMapped(letter[0])) {
      error_message = prefix + "drive " + UpperDos(letter) + ": is mapped twice.";
      return std::nullopt;
    }
    char resolved[PATH_MAX];
    struct stat st {};
    const std::string dir_text(dir);
    if (realpath(dir_text.c_str(), resolved) == nullptr || stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) {
      error_message = prefix + "drive " + UpperDos(letter) + ": maps to " + dir_text + ", which is not a directory.";
      return std::nullopt;
    }
    map.Map(letter[0], resolved);
    any = true;
  }
  if (!any) {
    error_message = prefix + "no drive is mapped.";
    return std::nullopt;
  }
  return map;
}

bool DriveMap::IsMapped(char drive) const {
  const int i = Index(drive);
  return i >= 0 && !roots_[i].empty();
}

const std::string& DriveMap::Root(char drive) const {
  static const std::string kNone;
  const int i = Index(drive);
  return i >= 0 ? roots_[i] : kNone;
}

void DriveMap::Map(char drive, std::string host_root) {
  const int i = Index(drive);
  if (i < 0) return;
  while (host_root.size() > 1 && host_root.back() == '/') host_root.pop_back();
  roots_[i] = std::move(host_root);
}

std::optional<DriveMap::Location> DriveMap::Locate(std::string_view host_path) const {
  std::optional<Location> best;
  size_t best_length = 0;
  for (int i = 0; i < 26; ++i) {
    const std::string& root = roots_[i];
    if (root.empty()) continue;
    size_t length = 0;
    if (root == "/") {
      if (host_path.empty() || host_path.front() != '/') continue;
      length = 1;
    } else {
      if (host_path.substr(0, root.size()) != root) continue;
      if (host_path.size() > root.size() && host_path[root.size()] != '/') continue;
      length = root.size() + 1;
    }
    if (best && length <= best_length) continue;
    std::string rest = length < host_path.size() ? std::string(host_path.substr(length)) : std::string();
    while (!rest.empty() && rest.back() == '/') rest.pop_back();
    best = Location{static_cast<char>('A' + i), std::move(rest)};
    best_length = length;
  }
  return best;
}

char DriveMap::DefaultDrive() const {
  if (IsMapped('C')) return 'C';
  for (int i = 0; i < 26; ++i)
    if (!roots_[i].empty()) return static_cast<char>('A' + i);
  return 0;
}

}  // namespace korvelin
