#include "outside/zipkit/end_records.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "outside/zipkit/zip_format.h"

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

}  // namespace

bool EndRecordLeadsToDirectory(const RandomAccess& file, uint64_t at) {
  uint8_t p[kEndRecordBytes];
  if (!file.ReadAt(at, p, sizeof p) || !HasSignature(p, kEndRecordSignature)) return false;
  const uint16_t entries = LoadU16(p + 10);
  const uint32_t size = LoadU32(p + 12);
  const uint32_t offset = LoadU32(p + 16);
  if (entries == 0) return false;  // an empty directory hides nothing
  // Escaped values lead on through a locator; take one as leading somewhere.
  if (entries == kEscape16 || size == kEscape32 || offset == kEscape32)
    return at >= kZip64LocatorBytes && SignatureAt(file, at - kZip64LocatorBytes, kZip64LocatorSignature);
  if (size <= at && SignatureAt(file, at - size, kCentralHeaderSignature)) return true;
  return SignatureAt(file, offset, kCentralHeaderSignature);
}

ZipResult<EndRecords> ReadEndRecords(const RandomAccess& file) {
  const uint64_t size = file.size();
  if (size < kEndRecordBytes) return Refuse(MissingEndRecordFault(file), ZipCheck::kNoEndRecord);
  const uint64_t tail_start = size > kEndRecordBytes + kMaxComment ? size - kEndRecordBytes - kMaxComment : 0;
  std::string tail(size - tail_start, '\0');
  if (!file.ReadAt(tail_start, tail.data(), tail.size())) return Refuse(ZipFault::kReadError, ZipCheck::kNoEndRecord);
  const auto* bytes = reinterpret_cast<const uint8_t*>(tail.data());

  // Every end record signature near the end, the nearest first.
  std::vector<Candidate> candidates;
  for (size_t pos = tail.size() - kEndRecordBytes + 1; pos-- > 0;) {
    if (bytes[pos] != 'P' || !HasSignature(bytes + pos, kEndRecordSignature)) continue;
    const uint64_t at = tail_start + pos;
    candidates.push_back({at, at + kEndRecordBytes + LoadU16(bytes + pos + 20)});
  }
  if (candidates.empty()) return Refuse(MissingEndRecordFault(file), ZipCheck::kNoEndRecord);

  // The end record is the one whose comment ends with the file; failing that,
  // the nearest one, with bytes appended after it. A record whose comment runs
  // past the end means the file was cut: an earlier record that fits may
  // belong to an archive stored inside a member.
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

  const uint8_t* p = bytes + (chosen.at - tail_start);
  EndRecords records;
  records.eocd_offset = chosen.at;
  records.records_start = chosen.at;
  const uint16_t disk = LoadU16(p + 4);
  const uint16_t directory_disk = LoadU16(p + 6);
  const uint16_t entries_here = LoadU16(p + 8);
  const uint16_t entries = LoadU16(p + 10);
  const uint32_t directory_bytes = LoadU32(p + 12);
  const uint32_t directory_offset = LoadU32(p + 16);
  records.comment.assign(reinterpret_cast<const char*>(p + kEndRecordBytes), LoadU16(p + 20));
  records.entries = entries;
  records.directory_bytes = directory_bytes;
  records.directory_offset = directory_offset;
  const bool escaped = disk == kEscape16 || directory_disk == kEscape16 || entries_here == kEscape16 ||
                       entries == kEscape16 || directory_bytes == kEscape32 || directory_offset == kEscape32;

  // A ZIP64 end record must stand right before its locator and where the
  // locator points (give or take the data in front, checked by the caller).
  std::optional<uint64_t> zip64_at;
  uint8_t locator[kZip64LocatorBytes];
  uint8_t record[kZip64EndRecordBytes];
  const bool has_locator = chosen.at >= kZip64LocatorBytes &&
                           file.ReadAt(chosen.at - kZip64LocatorBytes, locator, sizeof locator) &&
                           HasSignature(locator, kZip64LocatorSignature);
  if (has_locator) {
    const uint64_t locator_at = chosen.at - kZip64LocatorBytes;
    const uint64_t stated = LoadU64(locator + 8);
    bool record_elsewhere = false;
    for (const uint64_t at : {stated, locator_at - std::min<uint64_t>(locator_at, kZip64EndRecordBytes)}) {
      if (at > locator_at || locator_at - at < kZip64EndRecordBytes) continue;
      if (!file.ReadAt(at, record, sizeof record) || !HasSignature(record, kZip64EndRecordSignature)) continue;
      if (LoadU64(record + 4) != locator_at - at - 12) {
        record_elsewhere = true;  // where the locator points, but not right before it
        continue;
      }
      zip64_at = at;
      break;
    }
    if (!zip64_at && record_elsewhere) return Damaged(ZipCheck::kZip64RecordMisplaced);
    if (!zip64_at) {
      // Bytes that merely look like a locator (the end of the last name, say)
      // are no locator when nothing asks for the ZIP64 values.
      if (escaped) return Damaged(ZipCheck::kZip64LocatorWithoutRecord);
    } else {
      if (LoadU32(locator + 4) != 0 || LoadU32(locator + 16) > 1) return Damaged(ZipCheck::kMultiDisk);
      if (LoadU32(record + 16) != 0 || LoadU32(record + 20) != 0) return Damaged(ZipCheck::kMultiDisk);
      const uint64_t entries_here64 = LoadU64(record + 24);
      const uint64_t entries64 = LoadU64(record + 32);
      const uint64_t directory_bytes64 = LoadU64(record + 40);
      const uint64_t directory_offset64 = LoadU64(record + 48);
      // Where the 32-bit record does not say "see ZIP64", both must agree.
      if ((entries_here != kEscape16 && entries_here != entries_here64) ||
          (entries != kEscape16 && entries != entries64) ||
          (directory_bytes != kEscape32 && directory_bytes != directory_bytes64) ||
          (directory_offset != kEscape32 && directory_offset != directory_offset64))
        return Damaged(ZipCheck::kZip64Disagrees);
      if (entries_here64 != entries64) return Damaged(ZipCheck::kMultiDisk);
      if ((disk != 0 && disk != kEscape16) || (directory_disk != 0 && directory_disk != kEscape16))
        return Damaged(ZipCheck::kMultiDisk);
      records.zip64 = true;
      records.records_start = *zip64_at;
      records.zip64_locator_points_at = stated;
      records.entries = entries64;
      records.directory_bytes = directory_bytes64;
      records.directory_offset = directory_offset64;
      return records;
    }
  }
  if (disk != 0 || directory_disk != 0 || entries_here != entries) return Damaged(ZipCheck::kMultiDisk);
  return records;
}

}  // namespace korvelin::zipkit
