#pragma once

// Test-only: just enough of a ZIP reader to hand the decoders the raw data of
// each member with the fields of its central directory entry. Bounds-checked,
// but meant for the project's own test archives, not for hostile input.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace korvelin::decoders::testing {

struct ZipMember {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc32 = 0;
  uint32_t compressed_size = 0;
  uint32_t uncompressed_size = 0;
  std::vector<uint8_t> raw;  // the compressed data
};

inline std::vector<uint8_t> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline uint32_t Le16(const std::vector<uint8_t>& d, size_t at) { return d[at] | (d[at + 1] << 8); }
inline uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  return Le16(d, at) | (Le16(d, at + 2) << 16);
}

enum class WithData { kYes, kNo };

// Members in central-directory order, or nullopt if the archive does not parse.
inline std::optional<std::vector<ZipMember>> ReadZipMembers(const std::vector<uint8_t>& zip,
                                                            WithData with_data = WithData::kYes) {
  if (zip.size() < 22) return std::nullopt;
  size_t eocd = zip.size() - 22;
  while (Le32(zip, eocd) != 0x06054b50) {
    if (eocd == 0 || zip.size() - eocd > 22 + 65535) return std::nullopt;
    --eocd;
  }
  size_t entries = Le16(zip, eocd + 10);
  size_t at = Le32(zip, eocd + 16);
  std::vector<ZipMember> members;
  for (size_t i = 0; i < entries; ++i) {
    if (at + 46 > zip.size() || Le32(zip, at) != 0x02014b50) return std::nullopt;
    ZipMember m;
    m.flags = static_cast<uint16_t>(Le16(zip, at + 8));
    m.method = static_cast<uint16_t>(Le16(zip, at + 10));
    m.crc32 = Le32(zip, at + 16);
    m.compressed_size = Le32(zip, at + 20);
    m.uncompressed_size = Le32(zip, at + 24);
    size_t name_len = Le16(zip, at + 28), extra_len = Le16(zip, at + 30), comment_len = Le16(zip, at + 32);
    size_t local = Le32(zip, at + 42);
    if (at + 46 + name_len > zip.size()) return std::nullopt;
    m.name.assign(zip.begin() + static_cast<std::ptrdiff_t>(at + 46),
                  zip.begin() + static_cast<std::ptrdiff_t>(at + 46 + name_len));
    if (local + 30 > zip.size() || Le32(zip, local) != 0x04034b50) return std::nullopt;
    size_t data = local + 30 + Le16(zip, local + 26) + Le16(zip, local + 28);
    if (data + m.compressed_size > zip.size()) return std::nullopt;
    if (with_data == WithData::kYes) m.raw.assign(zip.begin() + static_cast<std::ptrdiff_t>(data),
                 zip.begin() + static_cast<std::ptrdiff_t>(data + m.compressed_size));
    members.push_back(std::move(m));
    at += 46 + name_len + extra_len + comment_len;
  }
  return members;
}

}  // namespace korvelin::decoders::testing
