#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Writes ZIP archives byte by byte, so that the tests can make every kind of
// damaged or hostile archive that a real tool would refuse to produce.
namespace korvelin::zipkit::testing {

// What follows a member's data when its local header leaves CRC and sizes open.
enum class Descriptor { kNone, kSigned, kUnsigned, kSigned64 };

struct BuilderMember {
  std::string name;
  std::string data;  // the plain content
  uint16_t method = 8;  // 0 stored, 8 deflated; anything else stores `raw` (or the data) under that number
  std::optional<std::string> raw;          // compressed bytes as stored, instead of compressing `data`
  uint16_t gp_flags = 0;
  std::optional<uint32_t> crc32;           // default: the CRC-32 of `data`
  std::optional<uint64_t> uncompressed_size;  // default: the size of `data`
  uint16_t version_made_by = 0x0014;       // DOS
  uint32_t external_attributes = 0x20;     // archive bit
  std::optional<std::string> local_name;   // a local header naming something else
  std::optional<uint16_t> local_method;
  // Local header values that differ from the central ones. With a data
  // descriptor the local CRC and sizes are 0 unless set here.
  std::optional<uint16_t> local_flags;
  std::optional<uint32_t> local_crc32;
  std::optional<uint32_t> local_compressed_size;
  std::optional<uint32_t> local_uncompressed_size;
  std::string local_extra;
  std::string central_extra;
  std::optional<uint32_t> central_offset;  // instead of where the local header is
  std::optional<uint32_t> central_compressed_size;
  Descriptor descriptor = Descriptor::kNone;
  std::optional<uint32_t> descriptor_crc32;
};

struct ZipBuilder {
  std::string prefix;          // data in front (a self-extractor's program)
  bool adjust_offsets = true;  // offsets count from the file's start (else from the archive's)
  std::vector<BuilderMember> members;
  std::string comment;
  // Central entries that point at the local header of an earlier member
  // (overlapping members).
  std::vector<size_t> repeat_central_of;
  // The members the directory lists, in this order (default: all of them).
  std::optional<std::vector<size_t>> listed;
  std::string before_directory;  // bytes between the last member and the directory
  std::string before_end_records;  // bytes between the directory and the end records
  std::string after_end_record;  // bytes after the comment
  // A ZIP64 end record and its locator in front of the end record; with
  // `escape_end_record` the 32-bit fields say "see ZIP64".
  bool zip64 = false;
  bool escape_end_record = true;
  std::string between_zip64_records;  // bytes between the ZIP64 end record and its locator

  std::string Build() const;
};

// Raw deflate of the data, as ZIP stores it.
std::string Deflate(std::string_view data, int level = 6);
uint32_t Crc32(std::string_view data);

// The first `keep` bytes of an archive (a cut-off upload).
std::string CutTo(const std::string& bytes, size_t keep);

// Little-endian field bytes and extra fields, for hand-made records.
std::string Le16(uint16_t v);
std::string Le32(uint32_t v);
std::string Le64(uint64_t v);
std::string ExtraField(uint16_t id, std::string_view body);
std::string Zip64Extra(std::initializer_list<uint64_t> values);
// An Info-ZIP Unicode Path field for the stored name `stored_name`.
std::string UnicodePathExtra(std::string_view stored_name, std::string_view utf8_name);
// An end record on its own.
std::string EndRecord(uint16_t entries, uint32_t directory_bytes, uint32_t directory_offset, uint16_t comment_bytes);

}  // namespace korvelin::zipkit::testing
