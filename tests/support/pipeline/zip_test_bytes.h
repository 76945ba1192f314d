#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Test-only: the bytes of small ZIP archives with stored members, made by
// hand so that the signature and directory checks can be shown every shape.
namespace korvelin::testing {

inline void AppendLe(std::string& out, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

struct StoredZipShape {
  std::string prefix;          // a program in front
  bool adjust_offsets = true;  // offsets count from the file's start
  int members = 1;
  size_t name_bytes = 8;  // each member's name is this long
  std::string comment;
};

// An archive of `members` stored members "Fnnnnnnn..." holding "data".
inline std::string StoredZip(const StoredZipShape& shape) {
  std::string out = shape.prefix;
  const uint32_t shift = shape.adjust_offsets ? static_cast<uint32_t>(shape.prefix.size()) : 0;
  std::string directory;
  for (int m = 0; m < shape.members; ++m) {
    std::string name = "F" + std::to_string(m);
    name.resize(shape.name_bytes, 'x');
    const uint32_t local = static_cast<uint32_t>(out.size() - shape.prefix.size()) + shift;
    const uint32_t crc = 0xADF3F363;  // CRC-32 of "data"
    out += "PK\x03\x04";
    AppendLe(out, 10, 2);
    AppendLe(out, 0, 2);
    AppendLe(out, 0, 2);  // stored
    AppendLe(out, 0, 4);  // time and date
    AppendLe(out, crc, 4);
    AppendLe(out, 4, 4);
    AppendLe(out, 4, 4);
    AppendLe(out, static_cast<uint32_t>(name.size()), 2);
    AppendLe(out, 0, 2);
    out += name;
    out += "data";
    directory += "PK\x01\x02";
    AppendLe(directory, 20, 2);
    AppendLe(directory, 10, 2);
    AppendLe(directory, 0, 2);
    AppendLe(directory, 0, 2);
    AppendLe(directory, 0, 4);
    AppendLe(directory, crc, 4);
    AppendLe(directory, 4, 4);
    AppendLe(directory, 4, 4);
    AppendLe(directory, static_cast<uint32_t>(name.size()), 2);
    AppendLe(directory, 0, 2);
    AppendLe(directory, 0, 2);
    AppendLe(directory, 0, 2);
    AppendLe(directory, 0, 2);
    AppendLe(directory, 0x20, 4);
    AppendLe(directory, local, 4);
    directory += name;
  }
  const uint32_t directory_offset = static_cast<uint32_t>(out.size() - shape.prefix.size()) + shift;
  out += directory;
  out += "PK\x05\x06";
  AppendLe(out, 0, 4);
  AppendLe(out, static_cast<uint32_t>(shape.members), 2);
  AppendLe(out, static_cast<uint32_t>(shape.members), 2);
  AppendLe(out, static_cast<uint32_t>(directory.size()), 4);
  AppendLe(out, directory_offset, 4);
  AppendLe(out, static_cast<uint32_t>(shape.comment.size()), 2);
  out += shape.comment;
  return out;
}

}  // namespace korvelin::testing
