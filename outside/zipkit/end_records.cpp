#include "outside/zipkit/end_records.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "outside/zipkit/byte_cursor.h"
#include "outside/zipkit/zip_records.h"

namespace korvelin::zipkit {
namespace {

constexpr uint64_t kMaxComment = 0xFFFF;

bool HasSignature(const uint8_t* p, uint32_t signature) { return LoadU32(p) == signature; }

bool SignatureAt(const RandomAccess& file, uint64_t at, uint32_t signature) {
  uint8_t bytes[4];
  return file.ReadAt(at, bytes, 4) && HasSignature(bytes, signature);
}

// A cut-off archive has lost its end record but still begins like a ZIP: with
// a local header, or, for a self-extractor, with a program that a local header
// follows soon.
ZipFault MissingEndRecordFault(const RandomAccess& file) {
  uint8_t head[4] = {};
  if (file.size() >= 4 && file.ReadAt(0, head, 4)) {
    if (HasSignature(head, kLocalHeaderSignature)) return ZipFault::kTruncated;
    if (head[0] == 'M' && head[1] == 'Z') {
      const uint64_t window = std::min<uint64_t>(file.size(), 64 * 1024);
      std::string bytes(window, '\0');
      if (file.ReadAt(0, bytes.data(), window) && bytes.find(std::string("PK\x03\x04", 4)) != std::string::npos)
        return ZipFault::kTruncated;
    }
  }
  return ZipFault::kNotZip;
}

struct Candidate {
  uint64_t at = 0;
  uint64_t end = 0;  // where its comment says it ends
};

struct FoundEndRecord {
  uint64_t at = 0;
  EndRecordFields fields;
  std::string comment;
};

// The end record: of every end record signature near the end, the one whose
// comment ends with the file; failing that, the nearest one, with bytes
// appended after it. Refused when another one could be taken for it.
ZipResult<FoundEndRecord> FindEndRecord(const RandomAccess& file) {
  const uint64_t size = file.size();
  if (size < kEndRecordBytes) return Refuse(MissingEndRecordFault(file), ZipCheck::kNoEndRecord);
  const uint64_t tail_start = size > kEndRecordBytes + kMaxComment ? size - kEndRecordBytes - kMaxComment : 0;
  std::string tail(size - tail_start, '\0');
  if (!file.ReadAt(tail_start, tail.data(), tail.size())) return Refuse(ZipFault::kReadError, ZipCheck::kNoEndRecord);
  auto record_at = [&](uint64_t at) { return ByteCursor(std::string_view(tail).substr(at - tail_start)); };

  // The nearest first.
  std::vector<Candidate> candidates;
  for (size_t pos = tail.size() - kEndRecordBytes + 1; pos-- > 0;) {
    if (tail[pos] != 'P') continue;
    const uint64_t at = tail_start + pos;
    ByteCursor in = record_at(at);
    if (const auto fields = ReadEndRecord(in)) candidates.push_back({at, at + kEndRecordBytes + fields->comment_bytes});
  }
  if (candidates.empty()) return Refuse(MissingEndRecordFault(file), ZipCheck::kNoEndRecord);

  // A record whose comment runs past the end means the file was cut: an
  // earlier record that fits may belong to an archive stored inside a member.
  const auto exact = std::find_if(candidates.begin(), candidates.end(), [&](const Candidate& c) { return c.end == size; });
  const Candidate chosen = exact != candidates.end() ? *exact : candidates.front();
  for (const Candidate& c : candidates) {
    if (c.at == chosen.at) continue;
    const bool overruns = c.end > size;
    if (overruns && (exact == candidates.end() || (c.at < chosen.at && EndRecordLeadsToDirectory(file, c.at))))
      return Refuse(ZipFault::kTruncated, ZipCheck::kEndRecordOverrunsFile);
  }
  if (chosen.end > size) return Refuse(ZipFault::kTruncated, ZipCheck::kEndRecordOverrunsFile);
  // Any other end record that ends with the file, or that stands in this
  // one's comment or after it, and leads to a directory, is a second archive
  // for another reader.
  for (const Candidate& c : candidates) {
    if (c.at == chosen.at || c.end > size) continue;
    if ((c.at > chosen.at || c.end == size) && EndRecordLeadsToDirectory(file, c.at))
      return Damaged(ZipCheck::kSeveralEndRecords);
  }

  FoundEndRecord found;
  found.at = chosen.at;
  ByteCursor in = record_at(chosen.at);
  found.fields = *ReadEndRecord(in);
  found.comment = in.Bytes(found.fields.comment_bytes);
  return found;
}

bool Escaped(const EndRecordFields& end) {
  return end.disk == kEscape16 || end.directory_disk == kEscape16 || end.entries_here == kEscape16 ||
         end.entries == kEscape16 || end.directory_bytes == kEscape32 || end.directory_offset == kEscape32;
}

struct Zip64Records {
  Zip64LocatorFields locator;
  uint64_t record_at = 0;
  Zip64EndRecordFields record;
};

// The ZIP64 end records, when a locator stands right before the end record.
// The ZIP64 end record must stand right before its locator and where the
// locator points (give or take the data in front, checked by the caller).
ZipResult<std::optional<Zip64Records>> FindZip64Records(const RandomAccess& file, uint64_t eocd_at, bool escaped) {
  using Found = std::optional<Zip64Records>;
  if (eocd_at < kZip64LocatorBytes) return Found{};
  const uint64_t locator_at = eocd_at - kZip64LocatorBytes;
  const auto locator = ReadRecordAt(file, locator_at, kZip64LocatorBytes, ReadZip64Locator);
  if (!locator) return Found{};
  bool record_elsewhere = false;
  for (const uint64_t at : {locator->record_offset, locator_at - std::min<uint64_t>(locator_at, kZip64EndRecordBytes)}) {
    if (at > locator_at || locator_at - at < kZip64EndRecordBytes) continue;
    const auto record = ReadRecordAt(file, at, kZip64EndRecordBytes, ReadZip64EndRecord);
    if (!record) continue;
    if (record->record_bytes != locator_at - at - 12) {
      record_elsewhere = true;  // where the locator points, but not right before it
      continue;
    }
    return Found{Zip64Records{*locator, at, *record}};
  }
  if (record_elsewhere) return Damaged(ZipCheck::kZip64RecordMisplaced);
  // Bytes that merely look like a locator (the end of the last name, say) are
  // no locator when nothing asks for the ZIP64 values.
  if (escaped) return Damaged(ZipCheck::kZip64LocatorWithoutRecord);
  return Found{};
}

// Takes the ZIP64 values in place of the 32-bit ones.
ZipRefusal TakeZip64Values(const Zip64Records& zip64, const EndRecordFields& end, EndRecords& records) {
  const Zip64EndRecordFields& record = zip64.record;
  if (zip64.locator.record_disk != 0 || zip64.locator.disks > 1) return Damaged(ZipCheck::kMultiDisk);
  if (record.disk != 0 || record.directory_disk != 0) return Damaged(ZipCheck::kMultiDisk);
  // Where the 32-bit record does not say "see ZIP64", both must agree.
  if ((end.entries_here != kEscape16 && end.entries_here != record.entries_here) ||
      (end.entries != kEscape16 && end.entries != record.entries) ||
      (end.directory_bytes != kEscape32 && end.directory_bytes != record.directory_bytes) ||
      (end.directory_offset != kEscape32 && end.directory_offset != record.directory_offset))
    return Damaged(ZipCheck::kZip64Disagrees);
  if (record.entries_here != record.entries) return Damaged(ZipCheck::kMultiDisk);
  if ((end.disk != 0 && end.disk != kEscape16) || (end.directory_disk != 0 && end.directory_disk != kEscape16))
    return Damaged(ZipCheck::kMultiDisk);
  records.zip64 = true;
  records.records_start = zip64.record_at;
  records.zip64_locator_points_at = zip64.locator.record_offset;
  records.entries = record.entries;
  records.directory_bytes = record.directory_bytes;
  records.directory_offset = record.directory_offset;
  return ZipRefusal{};
}

}  // namespace

bool EndRecordLeadsToDirectory(const RandomAccess& file, uint64_t at) {
  const auto end = ReadRecordAt(file, at, kEndRecordBytes, ReadEndRecord);
  if (!end) return false;
  // The count is not asked: some readers read central headers for as long as
  // they find them and compare the count only afterwards.
  // Escaped values lead on through a locator; take one as leading somewhere.
  if (end->entries == kEscape16 || end->directory_bytes == kEscape32 || end->directory_offset == kEscape32)
    return at >= kZip64LocatorBytes && SignatureAt(file, at - kZip64LocatorBytes, kZip64LocatorSignature);
  if (end->directory_bytes <= at && SignatureAt(file, at - end->directory_bytes, kCentralHeaderSignature)) return true;
  return SignatureAt(file, end->directory_offset, kCentralHeaderSignature);
}

ZipResult<EndRecords> ReadEndRecords(const RandomAccess& file) {
  auto found = FindEndRecord(file);
  if (!found) return found.error();
  const EndRecordFields& end = found->fields;
  EndRecords records;
  records.eocd_offset = found->at;
  records.records_start = found->at;
  records.comment = std::move(found->comment);
  records.entries = end.entries;
  records.directory_bytes = end.directory_bytes;
  records.directory_offset = end.directory_offset;

  auto zip64 = FindZip64Records(file, found->at, Escaped(end));
  if (!zip64) return zip64.error();
  if (*zip64) {
    if (const ZipRefusal refusal = TakeZip64Values(**zip64, end, records); !refusal.ok()) return refusal;
    return records;
  }
  if (end.disk != 0 || end.directory_disk != 0 || end.entries_here != end.entries) return Damaged(ZipCheck::kMultiDisk);
  return records;
}

}  // namespace korvelin::zipkit
