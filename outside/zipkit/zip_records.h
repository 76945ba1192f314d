#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "outside/zipkit/byte_cursor.h"
#include "outside/zipkit/random_access.h"

// The fixed part of each record of the format, field by field in the order it
// is stored, with one way to read it and one to write it: the reader and the
// writer cannot lay a record out differently. Names, extra blocks and
// comments follow the fixed part; their lengths are in it. A 32-bit size or
// offset of kEscape32 (16-bit: kEscape16) says "see the ZIP64 field".
namespace korvelin::zipkit {

// What a local header and a central header both hold, from the version needed
// to the extra block's length.
struct HeaderFields {
  uint16_t version_needed = 0;
  uint16_t gp_flags = 0;
  uint16_t method = 0;
  uint16_t dos_time = 0;
  uint16_t dos_date = 0;
  uint32_t crc32 = 0;
  uint32_t compressed_size = 0;
  uint32_t uncompressed_size = 0;
  uint16_t name_bytes = 0;
  uint16_t extra_bytes = 0;
};

struct CentralHeaderFields {
  uint16_t version_made_by = 0;
  HeaderFields shared;
  uint16_t comment_bytes = 0;
  uint16_t disk = 0;
  uint16_t internal_attributes = 0;
  uint32_t external_attributes = 0;
  uint32_t local_header_offset = 0;
};

struct EndRecordFields {
  uint16_t disk = 0;
  uint16_t directory_disk = 0;
  uint16_t entries_here = 0;  // on this disk
  uint16_t entries = 0;
  uint32_t directory_bytes = 0;
  uint32_t directory_offset = 0;
  uint16_t comment_bytes = 0;
};

// Where an end record keeps its comment's length, for setting it in place.
inline constexpr size_t kEndRecordCommentLengthAt = 20;

struct Zip64EndRecordFields {
  uint64_t record_bytes = 0;  // what follows this field
  uint16_t version_made_by = 0;
  uint16_t version_needed = 0;
  uint32_t disk = 0;
  uint32_t directory_disk = 0;
  uint64_t entries_here = 0;
  uint64_t entries = 0;
  uint64_t directory_bytes = 0;
  uint64_t directory_offset = 0;
};

struct Zip64LocatorFields {
  uint32_t record_disk = 0;
  uint64_t record_offset = 0;
  uint32_t disks = 0;
};

// Each Read takes the record's signature and its fixed part from the cursor;
// nullopt when the signature is another one or the bytes end first. Each
// Append writes both.
std::optional<HeaderFields> ReadLocalHeader(ByteCursor& in);
void AppendLocalHeader(std::string& out, const HeaderFields& fields);

std::optional<CentralHeaderFields> ReadCentralHeader(ByteCursor& in);
void AppendCentralHeader(std::string& out, const CentralHeaderFields& fields);

std::optional<EndRecordFields> ReadEndRecord(ByteCursor& in);
void AppendEndRecord(std::string& out, const EndRecordFields& fields);

std::optional<Zip64EndRecordFields> ReadZip64EndRecord(ByteCursor& in);
void AppendZip64EndRecord(std::string& out, const Zip64EndRecordFields& fields);

std::optional<Zip64LocatorFields> ReadZip64Locator(ByteCursor& in);
void AppendZip64Locator(std::string& out, const Zip64LocatorFields& fields);

// A record's fixed part read from the file at `at` by one of the above;
// nullopt also when the file cannot be read there.
template <typename Fields>
std::optional<Fields> ReadRecordAt(const RandomAccess& file, uint64_t at, size_t record_bytes,
                                   std::optional<Fields> (*read)(ByteCursor&)) {
  uint8_t bytes[kZip64EndRecordBytes];
  if (record_bytes > sizeof bytes || !file.ReadAt(at, bytes, record_bytes)) return std::nullopt;
  ByteCursor in(bytes, record_bytes);
  return read(in);
}

}  // namespace korvelin::zipkit
