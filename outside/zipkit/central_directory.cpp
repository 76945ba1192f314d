#include "outside/zipkit/central_directory.h"

#include <algorithm>

#include "outside/zipkit/end_records.h"
#include "outside/zipkit/extra_fields.h"

namespace korvelin::zipkit {

uint64_t ArchiveLayout::PrefixBytes() const {
  uint64_t first = cd_offset;
  for (const CentralEntry& entry : entries) first = std::min(first, entry.local_header_offset);
  return first;
}

namespace {

bool CentralHeaderAt(const RandomAccess& file, uint64_t at) {
  uint8_t sig[4];
  return file.ReadAt(at, sig, 4) && LoadU32(sig) == kCentralHeaderSignature;
}

// Takes the values an entry escapes from its ZIP64 extra field, in the order
// the field stores them. False when the field is missing or too short.
bool ApplyZip64Extra(const ExtraFields& extras, size_t extra_at, CentralEntry& entry, uint32_t usize32,
                     uint32_t csize32, uint32_t offset32, uint16_t disk16, uint32_t& disk) {
  const bool need_usize = usize32 == kEscape32;
  const bool need_csize = csize32 == kEscape32;
  const bool need_offset = offset32 == kEscape32;
  const bool need_disk = disk16 == kEscape16;
  if (!need_usize && !need_csize && !need_offset && !need_disk) return true;
  if (!extras.zip64) return false;
  const auto* q = reinterpret_cast<const uint8_t*>(extras.zip64->data());
  size_t left = extras.zip64->size();
  size_t used = 0;
  auto take64 = [&](uint64_t& out) {
    if (left < 8) return false;
    out = LoadU64(q + used);
    used += 8;
    left -= 8;
    return true;
  };
  if (need_usize && !take64(entry.uncompressed_size)) return false;
  if (need_csize && !take64(entry.compressed_size)) return false;
  if (need_offset) {
    entry.offset_field_at = kCentralHeaderBytes + extra_at + extras.zip64_body_at + used;
    entry.offset_is_64 = true;
    if (!take64(entry.local_header_offset)) return false;
  }
  if (need_disk) {
    if (left < 4) return false;
    disk = LoadU32(q + used);
  }
  return true;
}

}  // namespace

ZipResult<ArchiveLayout> ReadArchiveLayout(const RandomAccess& file, const LayoutLimits& limits) {
  auto ends = ReadEndRecords(file);
  if (!ends) return ends.error();
  const EndRecords& records = *ends;

  ArchiveLayout layout;
  layout.file_size = file.size();
  layout.eocd_offset = records.eocd_offset;
  layout.zip64 = records.zip64;
  layout.end_records_offset = records.records_start;
  layout.comment = records.comment;
  layout.cd_size = records.directory_bytes;

  if (records.entries > limits.max_entries || records.directory_bytes > limits.max_directory_bytes)
    return Refuse(ZipFault::kTooLarge, ZipCheck::kDirectoryTooLarge);
  if (records.entries * kCentralHeaderBytes > records.directory_bytes) return Damaged(ZipCheck::kEntryCount);
  // The directory ends where the end records begin: anything else in between
  // is something one reader skips and another reads.
  const uint64_t cd_end = records.records_start;
  if (records.directory_bytes > cd_end || records.directory_offset > cd_end - records.directory_bytes)
    return Damaged(ZipCheck::kDirectoryOutOfPlace);
  // Data put in front without adjusting the offsets moves the directory that
  // much later; the ZIP64 record must have moved with it.
  layout.base = cd_end - records.directory_bytes - records.directory_offset;
  if (records.zip64 && records.records_start - records.zip64_locator_points_at != layout.base)
    return Damaged(ZipCheck::kZip64RecordMisplaced);
  layout.cd_offset = layout.base + records.directory_offset;
  if (records.entries > 0) {
    if (!CentralHeaderAt(file, layout.cd_offset)) return Damaged(ZipCheck::kDirectoryOutOfPlace);
    // A reader that takes the offsets as stated must not find a directory too.
    if (layout.base > 0 && CentralHeaderAt(file, records.directory_offset)) return Damaged(ZipCheck::kAmbiguousShift);
  }

  std::string directory(records.directory_bytes, '\0');
  if (!file.ReadAt(layout.cd_offset, directory.data(), directory.size()))
    return Refuse(ZipFault::kReadError, ZipCheck::kCentralHeader);
  const auto* p = reinterpret_cast<const uint8_t*>(directory.data());
  size_t pos = 0;
  layout.entries.reserve(records.entries);
  for (uint64_t i = 0; i < records.entries; ++i) {
    if (directory.size() - pos < kCentralHeaderBytes || LoadU32(p + pos) != kCentralHeaderSignature)
      return Damaged(ZipCheck::kCentralHeader, i);
    const uint8_t* h = p + pos;
    CentralEntry entry;
    entry.version_made_by = LoadU16(h + 4);
    entry.version_needed = LoadU16(h + 6);
    entry.gp_flags = LoadU16(h + 8);
    entry.method = LoadU16(h + 10);
    entry.dos_time = LoadU16(h + 12);
    entry.dos_date = LoadU16(h + 14);
    entry.crc32 = LoadU32(h + 16);
    const uint32_t csize32 = LoadU32(h + 20);
    const uint32_t usize32 = LoadU32(h + 24);
    const size_t name_bytes = LoadU16(h + 28);
    const size_t extra_bytes = LoadU16(h + 30);
    const size_t comment_bytes = LoadU16(h + 32);
    const uint16_t disk16 = LoadU16(h + 34);
    entry.external_attributes = LoadU32(h + 38);
    const uint32_t offset32 = LoadU32(h + 42);
    const size_t total = kCentralHeaderBytes + name_bytes + extra_bytes + comment_bytes;
    if (directory.size() - pos < total) return Damaged(ZipCheck::kCentralHeader, i);
    entry.name.assign(reinterpret_cast<const char*>(h + kCentralHeaderBytes), name_bytes);
    if (entry.name.find('\0') != std::string::npos) return Damaged(ZipCheck::kNameHasNul, i);
    entry.compressed_size = csize32;
    entry.uncompressed_size = usize32;
    entry.local_header_offset = offset32;
    entry.central_header_offset = layout.cd_offset + pos;
    entry.central_header_bytes = total;
    const std::string_view extra(reinterpret_cast<const char*>(h + kCentralHeaderBytes + name_bytes), extra_bytes);
    auto extras = ParseExtraFields(extra);
    if (!extras) return Damaged(extras.error().check, i);
    uint32_t disk = disk16;
    if (!ApplyZip64Extra(*extras, name_bytes, entry, usize32, csize32, offset32, disk16, disk))
      return Damaged(ZipCheck::kZip64ExtraMissing, i);
    if (disk != 0) return Damaged(ZipCheck::kMultiDisk, i);
    if (extras->unicode_path && !UnicodePathAgrees(*extras->unicode_path, entry.name, entry.HasUtf8Name()))
      return Damaged(ZipCheck::kUnicodePathDiffers, i);
    if (entry.local_header_offset > records.directory_offset) return Damaged(ZipCheck::kLocalOffset, i);
    entry.local_header_offset += layout.base;
    if (layout.cd_offset - entry.local_header_offset < kLocalHeaderBytes) return Damaged(ZipCheck::kLocalOffset, i);
    // Some readers write a "directory" that carries data out as a file. Two
    // bytes of deflate data hold no more than an empty block.
    if (entry.IsDirectory() &&
        (entry.uncompressed_size != 0 ||
         (entry.compressed_size != 0 && !(entry.method == kMethodDeflated && entry.compressed_size <= 2))))
      return Damaged(ZipCheck::kDirectoryWithData, i);
    if (entry.method == kMethodStored && !entry.IsEncrypted() && entry.compressed_size != entry.uncompressed_size)
      return Damaged(ZipCheck::kStoredSizes, i);
    layout.entries.push_back(std::move(entry));
    pos += total;
  }
  // Whatever follows the last entry inside the directory must not be more
  // entries: a count that leaves entries out hides them from some readers.
  if (pos < directory.size()) {
    const size_t left = directory.size() - pos;
    if (left < 6 || LoadU32(p + pos) != kDigitalSignatureSignature || 6u + LoadU16(p + pos + 4) != left)
      return Damaged(ZipCheck::kEntryCount);
  }
  return layout;
}

}  // namespace korvelin::zipkit
