#include "outside/zipkit/short_name.h"

#include "platform/dos_name.h"
#include "platform/host_directory.h"

namespace korvelin::zipkit {
namespace {

// Only plain ASCII goes into a host name we create: bytes above 127 mean
// different letters in different code pages.
char ShortChar(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c < 0x80 && IsDosNameChar(c)) return static_cast<char>(c);
  return '_';
}

std::string Join(std::string_view base, std::string_view extension) {
  std::string name(base);
  if (!extension.empty()) {
    name += '.';
    name += extension;
  }
  return name;
}

}  // namespace

ShortNameCandidate MakeShortCandidate(std::string_view component) {
  ShortNameCandidate out;
  bool lossless = true;
  // Leading dots and blanks are not part of a DOS name.
  size_t start = 0;
  while (start < component.size() && (component[start] == '.' || component[start] == ' ')) ++start;
  if (start > 0) lossless = false;
  std::string_view rest = component.substr(start);
  const size_t dot = rest.rfind('.');
  std::string_view base = dot == std::string_view::npos ? rest : rest.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
  auto convert = [&lossless](std::string_view part, size_t width, std::string& into) {
    for (const char raw : part) {
      const auto c = static_cast<unsigned char>(raw);
      if (c == ' ' || c == '.') {  // DOS drops blanks; inner dots cannot stay
        lossless = false;
        continue;
      }
      const char kept = ShortChar(c);
      if (kept == '_' && c != '_') lossless = false;
      if (into.size() == width) {
        lossless = false;
        return;
      }
      into.push_back(kept);
    }
  };
  convert(base, 8, out.base);
  convert(extension, 3, out.extension);
  if (out.base.empty()) {
    out.base = "_";
    lossless = false;
  }
  out.lossless = lossless;
  return out;
}

bool IsDeviceName(std::string_view name) {
  const std::string base = UpperDos(name.substr(0, name.find('.')));
  static constexpr std::string_view kDevices[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
  for (std::string_view device : kDevices)
    if (base == device) return true;
  if (base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '0' && base[3] <= '9')
    return true;
  return false;
}

ShortNameAllocator ShortNameAllocator::ForDirectory(const std::string& host_dir) {
  ShortNameAllocator allocator;
  (void)WalkDirectory(host_dir, [&allocator](const DirectoryEntry& entry) {
    allocator.Reserve(entry.name());
    return WalkStep::kNext;
  });
  return allocator;
}

void ShortNameAllocator::Reserve(std::string_view name) { taken_.insert(UpperDos(name)); }

bool ShortNameAllocator::IsTaken(std::string_view name) const { return taken_.count(UpperDos(name)) > 0; }

std::string ShortNameAllocator::Allocate(std::string_view component) {
  const ShortNameCandidate candidate = MakeShortCandidate(component);
  const std::string plain = Join(candidate.base, candidate.extension);
  if (candidate.lossless && !IsTaken(plain) && !IsDeviceName(plain)) {
    Reserve(plain);
    return plain;
  }
  // "~N" takes the end of the base; the number grows until a name is free.
  // The loop ends: there are far fewer names taken than numbers to try.
  for (unsigned long number = 1;; ++number) {
    const std::string suffix = "~" + std::to_string(number);
    const size_t keep = suffix.size() < 8 ? 8 - suffix.size() : 0;
    const std::string name = Join(candidate.base.substr(0, keep) + suffix, candidate.extension);
    if (!IsTaken(name) && !IsDeviceName(name)) {
      Reserve(name);
      return name;
    }
  }
}

}  // namespace korvelin::zipkit
