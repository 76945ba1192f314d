#include "outside/pkunzip/extract_target.h"

#include <cerrno>

#include "platform/cp437.h"
#include "platform/dos_name.h"
#include "platform/host_files.h"

namespace korvelin::pkunzip {
namespace {

// DOS paths stop at 64 characters; deeper stored directories are folded into
// the deepest one kept.
constexpr size_t kMaxDepth = 8;

}  // namespace

ExtractTarget::ExtractTarget(std::string host_root, bool restore_directories)
    : restore_directories_(restore_directories) {
  Directory root;
  root.names = zipkit::ShortNameAllocator::ForDirectory(host_root);
  root.host = std::move(host_root);
  directories_.push_back(std::move(root));
}

std::vector<std::string> ExtractTarget::SafeComponents(std::string_view stored_name) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= stored_name.size(); ++i) {
    if (i < stored_name.size() && stored_name[i] != '/' && stored_name[i] != '\\') continue;
    std::string_view part = stored_name.substr(start, i - start);
    start = i + 1;
    if (parts.empty() && part.size() >= 2 && part[1] == ':') part.remove_prefix(2);  // "C:" or "C:NAME"
    if (part.empty() || part == "." || part == "..") continue;
    parts.emplace_back(part);
  }
  return parts;
}

zipkit::ZipResult<size_t> ExtractTarget::DirectoryFor(const std::vector<std::string>& parts) {
  size_t current = 0;
  if (!restore_directories_) return current;
  for (size_t i = 0; i + 1 < parts.size() && directories_[current].depth < kMaxDepth; ++i) {
    const std::string key = UpperDos(parts[i]);
    auto found = directories_[current].children.find(key);
    if (found != directories_[current].children.end()) {
      current = found->second;
      continue;
    }
    // Always a directory of our own making: an existing entry of that name
    // is never entered, so nothing we write can be led elsewhere.
    Directory child;
    for (int attempt = 0;; ++attempt) {
      const std::string name = directories_[current].names.Allocate(parts[i]);
      child.host = directories_[current].host + "/" + name;
      const HostStatus made = MakeDirectory(child.host, 0755);
      if (made) {
        child.shown = directories_[current].shown + name + "\\";
        break;
      }
      if (made.error().code != EEXIST || attempt > 100) return zipkit::FaultFromHost(made.error());
    }
    child.depth = directories_[current].depth + 1;
    directories_.push_back(std::move(child));
    const size_t index = directories_.size() - 1;
    directories_[current].children[key] = index;
    current = index;
  }
  return current;
}

zipkit::ZipResult<ExtractTarget::Created> ExtractTarget::Create(std::string_view stored_name, bool utf8) {
  const std::vector<std::string> parts = SafeComponents(utf8 ? Utf8ToCp437(stored_name) : std::string(stored_name));
  auto directory = DirectoryFor(parts);
  if (!directory) return directory.error();
  Directory& where = directories_[*directory];
  const std::string leaf = parts.empty() ? std::string("_") : parts.back();
  for (int attempt = 0;; ++attempt) {
    const std::string name = where.names.Allocate(leaf);
    Created created;
    created.placement.host_path = where.host + "/" + name;
    created.placement.shown = where.shown + name;
    // 0644: never executable, whatever the archive says.
    auto fd = CreateNewFile(created.placement.host_path, FileAccess::kWrite, 0644);
    if (fd) {
      created.fd = std::move(*fd);
      return created;
    }
    // Something appeared under that name meanwhile: take the next name.
    if (fd.error().code != EEXIST || attempt > 100) return zipkit::FaultFromHost(fd.error());
  }
}

}  // namespace korvelin::pkunzip
