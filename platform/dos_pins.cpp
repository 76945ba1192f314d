#include "platform/dos_pins.h"

#include <sys/stat.h>

#include <charconv>

#include "platform/dos_name.h"

namespace korvelin {
namespace {

bool PlainByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-' || c == '~';
}

std::string Escape(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (PlainByte(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::optional<uint64_t> Number(std::string_view text) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// A host name the pin may stand for: one entry of the directory, nothing that
// climbs out of it.
bool IsEntryName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

std::optional<DirectoryKey> KeyOfDirectory(const std::string& host_dir) {
  struct stat st {};
  if (stat(host_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return DirectoryKey{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool DosPins::Pin(DirectoryKey directory, const std::string& dos_name, const std::string& host_name) {
  if (!IsEntryName(host_name) || !FitsEightThree(dos_name)) return false;
  const auto [at, fresh] = pins_.emplace(std::make_pair(directory, UpperDos(dos_name)), host_name);
  return fresh || at->second == host_name;
}

std::optional<std::string> DosPins::Find(DirectoryKey directory, const std::string& dos_name) const {
  auto found = pins_.find({directory, UpperDos(dos_name)});
  if (found == pins_.end()) return std::nullopt;
  return found->second;
}

std::map<std::string, std::string> DosPins::ForDirectory(DirectoryKey directory) const {
  std::map<std::string, std::string> out;
  for (auto it = pins_.lower_bound({directory, std::string()}); it != pins_.end() && it->first.first == directory;
       ++it)
    out.emplace(it->first.second, it->second);
  return out;
}

std::string DosPins::Encode(DirectoryKey directory, const std::string& dos_name) const {
  const std::string upper = UpperDos(dos_name);
  const std::optional<std::string> host = Find(directory, upper);
  if (!host) return {};
  return std::to_string(directory.device) + ':' + std::to_string(directory.inode) + ':' + upper + ':' + Escape(*host);
}

DosPins DosPins::Decode(std::string_view text) {
  DosPins pins;
  while (!text.empty()) {
    const size_t semi = text.find(';');
    std::string_view entry = text.substr(0, semi);
    text = semi == std::string_view::npos ? std::string_view{} : text.substr(semi + 1);
    std::string_view fields[4];
    bool complete = true;
    for (int i = 0; i < 4; ++i) {
      const size_t colon = i < 3 ? entry.find(':') : std::string_view::npos;
      if (i < 3 && colon == std::string_view::npos) {
        complete = false;
        break;
      }
      fields[i] = entry.substr(0, colon);
      entry = colon == std::string_view::npos ? std::string_view{} : entry.substr(colon + 1);
    }
    if (!complete) continue;
    const auto device = Number(fields[0]);
    const auto inode = Number(fields[1]);
    const auto host = Unescape(fields[3]);
    if (!device || !inode || !host) continue;
    pins.Pin(DirectoryKey{*device, *inode}, std::string(fields[2]), *host);
  }
  return pins;
}

}  // namespace korvelin
