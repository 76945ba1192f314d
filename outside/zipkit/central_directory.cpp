#include "outside/zipkit/central_directory.h"

#include <algorithm>

#include "outside/zipkit/byte_cursor.h"
#include "outside/zipkit/end_records.h"
#include "outside/zipkit/extra_fields.h"
#include "outside/zipkit/zip_records.h"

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
bool ApplyZip64Extra(const ExtraFields& extras, const CentralHeaderFields& header, CentralEntry& entry,
                     uint32_t& disk) {
  const bool need_usize = header.shared.uncompressed_size == kEscape32;
  const bool need_csize = header.shared.compressed_size == kEscape32;
  const bool need_offset = header.local_header_offset == kEscape32;
  const bool need_disk = header.disk == kEscape16;
  if (!need_usize && !need_csize && !need_offset && !need_disk) return true;
  if (!extras.zip64) return false;
  ByteCursor field(*extras.zip64);
  if (need_usize) entry.uncompressed_size = field.U64();
  if (need_csize) entry.compressed_size = field.U64();
  if (need_offset) {
    entry.offset_field_at = kCentralHeaderBytes + header.shared.name_bytes + extras.zip64_body_at + field.pos();
    entry.offset_is_64 = true;
    entry.local_header_offset = field.U64();
  }
  if (need_disk) disk = field.U32();
  return !field.ran_short();
}

// The end records, checked against the file: where the directory lies, and
// where offset 0 of it is (data put in front without adjusting the offsets
// moves the directory that much later).
ZipResult<ArchiveLayout> LocateDirectory(const RandomAccess& file, const EndRecords& records,
                                         const LayoutLimits& limits) {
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
  // The ZIP64 record must have moved with the directory.
  layout.base = cd_end - records.directory_bytes - records.directory_offset;
  if (records.zip64 && records.records_start - records.zip64_locator_points_at != layout.base)
    return Damaged(ZipCheck::kZip64RecordMisplaced);
  layout.cd_offset = layout.base + records.directory_offset;
  // No entries leave nothing to find the shift by: the empty directory stands
  // right where the end records begin, or a reader that goes by the stated
  // offset finds one we would take for data in front.
  if (records.entries == 0 && records.directory_offset != records.records_start)
    return Damaged(ZipCheck::kDirectoryOutOfPlace);
  if (records.entries > 0) {
    if (!CentralHeaderAt(file, layout.cd_offset)) return Damaged(ZipCheck::kDirectoryOutOfPlace);
    // A reader that takes the offsets as stated must not find a directory too.
    if (layout.base > 0 && CentralHeaderAt(file, records.directory_offset)) return Damaged(ZipCheck::kAmbiguousShift);
  }
  return layout;
}

// One central header with its name, extra block and comment, as the header
// states it (offsets still counted from the archive's base).
ZipResult<CentralEntry> ReadCentralEntry(ByteCursor& directory, uint64_t cd_offset, uint64_t index) {
  const uint64_t at = directory.pos();
  const auto header = ReadCentralHeader(directory);
  if (!header) return Damaged(ZipCheck::kCentralHeader, index);
  const HeaderFields& shared = header->shared;
  const size_t variable_bytes = size_t{shared.name_bytes} + shared.extra_bytes + header->comment_bytes;
  if (directory.left() < variable_bytes) return Damaged(ZipCheck::kCentralHeader, index);
  CentralEntry entry;
  entry.version_made_by = header->version_made_by;
  entry.version_needed = shared.version_needed;
  entry.gp_flags = shared.gp_flags;
  entry.method = shared.method;
  entry.dos_time = shared.dos_time;
  entry.dos_date = shared.dos_date;
  entry.crc32 = shared.crc32;
  entry.external_attributes = header->external_attributes;
  entry.name = directory.Bytes(shared.name_bytes);
  if (entry.name.find('\0') != std::string::npos) return Damaged(ZipCheck::kNameHasNul, index);
  entry.compressed_size = shared.compressed_size;
  entry.uncompressed_size = shared.uncompressed_size;
  entry.local_header_offset = header->local_header_offset;
  entry.central_header_offset = cd_offset + at;
  entry.central_header_bytes = kCentralHeaderBytes + variable_bytes;
  auto extras = ParseExtraFields(directory.Bytes(shared.extra_bytes));
  directory.Skip(header->comment_bytes);
  if (!extras) return Damaged(extras.error().check, index);
  uint32_t disk = header->disk;
  if (!ApplyZip64Extra(*extras, *header, entry, disk)) return Damaged(ZipCheck::kZip64ExtraMissing, index);
  if (disk != 0) return Damaged(ZipCheck::kMultiDisk, index);
  if (extras->unicode_path && !UnicodePathAgrees(*extras->unicode_path, entry.name, entry.HasUtf8Name()))
    return Damaged(ZipCheck::kUnicodePathDiffers, index);
  return entry;
}

// Some readers write a "directory" that carries data out as a file, and
// nobody tests a directory's data, so it holds none: no bytes, or the empty
// final block (03 00) of writers that deflate every entry, which the local
// side checks byte for byte. Two other bytes may begin a stored block whose
// length a reader that inflates from here takes from what follows. Deflated
// with open sizes and no bytes, such a reader inflates the descriptor.
bool DirectoryDataAllowed(const CentralEntry& entry) {
  if (entry.uncompressed_size != 0) return false;
  const bool deflated = entry.method == kMethodDeflated;
  if (entry.compressed_size == 0) return !(deflated && (entry.gp_flags & kFlagDataDescriptor));
  return deflated && entry.compressed_size == kEmptyDeflateBlock.size() && entry.crc32 == 0;
}

// Places an entry's local header in the file and checks what its own fields
// allow: a member in front of the directory, a directory without data, a
// stored member with one size.
ZipRefusal PlaceEntry(CentralEntry& entry, uint64_t index, const ArchiveLayout& layout,
                      uint64_t stated_directory_offset) {
  if (entry.local_header_offset > stated_directory_offset) return Damaged(ZipCheck::kLocalOffset, index);
  entry.local_header_offset += layout.base;
  if (layout.cd_offset - entry.local_header_offset < kLocalHeaderBytes) return Damaged(ZipCheck::kLocalOffset, index);
  if (entry.IsDirectory() && !DirectoryDataAllowed(entry)) return Damaged(ZipCheck::kDirectoryWithData, index);
  if (entry.method == kMethodStored && !entry.IsEncrypted() && entry.compressed_size != entry.uncompressed_size)
    return Damaged(ZipCheck::kStoredSizes, index);
  return ZipRefusal{};
}

// Whatever follows the last entry inside the directory must not be more
// entries: a count that leaves entries out hides them from some readers. Only
// a digital signature record that fills the rest exactly may stand there.
bool OnlySignatureFollows(ByteCursor& directory) {
  if (directory.left() == 0) return true;
  const size_t left = directory.left();
  if (left < 6 || directory.U32() != kDigitalSignatureSignature) return false;
  return 6u + directory.U16() == left;
}

// Every entry of the directory, read and checked in order.
ZipRefusal ReadEntries(const RandomAccess& file, const EndRecords& records, ArchiveLayout& layout) {
  std::string bytes(records.directory_bytes, '\0');
  if (!file.ReadAt(layout.cd_offset, bytes.data(), bytes.size()))
    return Refuse(ZipFault::kReadError, ZipCheck::kCentralHeader);
  ByteCursor directory(bytes);
  layout.entries.reserve(records.entries);
  for (uint64_t i = 0; i < records.entries; ++i) {
    auto entry = ReadCentralEntry(directory, layout.cd_offset, i);
    if (!entry) return entry.error();
    if (const ZipRefusal refusal = PlaceEntry(*entry, i, layout, records.directory_offset); !refusal.ok())
      return refusal;
    layout.entries.push_back(std::move(entry).value());
  }
  if (!OnlySignatureFollows(directory)) return Damaged(ZipCheck::kEntryCount);
  return ZipRefusal{};
}

}  // namespace

ZipResult<ArchiveLayout> ReadArchiveLayout(const RandomAccess& file, const LayoutLimits& limits) {
  auto records = ReadEndRecords(file);
  if (!records) return records.error();
  auto layout = LocateDirectory(file, *records, limits);
  if (!layout) return layout.error();
  if (const ZipRefusal refusal = ReadEntries(file, *records, *layout); !refusal.ok()) return refusal;
  return layout;
}

}  // namespace korvelin::zipkit
