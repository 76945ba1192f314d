#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "outside/zipkit/random_access.h"
#include "outside/zipkit/zip_fault.h"
#include "outside/zipkit/zip_format.h"

// Our own reading of an archive's end records, central directory and local
// headers: the one view of the archive that listing, testing, extracting and
// rewriting all share. Whatever another reader could take for a different
// archive (a second directory, a local header that tells another story, bytes
// no member covers) is refused as damage, so that what passes here is what
// every reader finds.
namespace korvelin::zipkit {

struct CentralEntry {
  std::string name;  // the stored bytes, unconverted
  uint16_t version_made_by = 0;
  uint16_t version_needed = 0;
  uint16_t gp_flags = 0;
  uint16_t method = 0;
  uint16_t dos_time = 0;
  uint16_t dos_date = 0;
  uint32_t crc32 = 0;
  uint32_t external_attributes = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  uint64_t local_header_offset = 0;  // absolute position in the file
  uint64_t central_header_offset = 0;  // absolute
  uint64_t central_header_bytes = 0;   // with name, extra field and comment
  // Where the local header offset is stored in the central header, relative to
  // it: 42, or inside the ZIP64 extra field.
  uint64_t offset_field_at = 42;
  bool offset_is_64 = false;
  uint64_t data_offset = 0;  // absolute; set by CheckLocalHeaders
  uint64_t record_end = 0;   // absolute end of data and data descriptor; set by CheckLocalHeaders

  bool IsDirectory() const { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }
  bool IsEncrypted() const { return (gp_flags & (kFlagEncrypted | kFlagStrongEncryption)) != 0; }
  bool HasUtf8Name() const { return (gp_flags & kFlagUtf8Names) != 0; }
};

struct ArchiveLayout {
  uint64_t file_size = 0;
  // Where offset 0 of the directory lies in the file: above 0 when data was put
  // in front of the archive without adjusting its offsets.
  uint64_t base = 0;
  uint64_t cd_offset = 0;  // absolute
  uint64_t cd_size = 0;
  uint64_t eocd_offset = 0;         // absolute position of the end record
  uint64_t end_records_offset = 0;  // where the end records begin (a ZIP64 record first)
  bool zip64 = false;
  std::string comment;  // the stored bytes, unconverted
  std::vector<CentralEntry> entries;

  // The data in front of the first entry (a self-extractor's program), which
  // every rewrite must keep.
  uint64_t PrefixBytes() const;
};

struct LayoutLimits {
  uint64_t max_entries = 65535;
  // The directory is held in memory; no real upload comes near this.
  uint64_t max_directory_bytes = 8u << 20;
};

// Finds the end records, checks them against the file and reads every central
// entry. Faults: kNotZip, kTruncated, kDamaged, kTooLarge, kReadError; the
// refusal says which check fired and at which entry.
ZipResult<ArchiveLayout> ReadArchiveLayout(const RandomAccess& file, const LayoutLimits& limits = {});

// Reads every local header and data descriptor and checks that they agree
// with the directory, that the members cover every byte from the first one to
// the directory without sharing any, and that the data in front holds no
// member or end record of its own; fills data_offset and record_end. Faults:
// kDamaged, kTruncated, kReadError.
ZipRefusal CheckLocalHeaders(const RandomAccess& file, ArchiveLayout& layout);

}  // namespace korvelin::zipkit
