#include "outside/zipkit/archive_writer.h"

#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <numeric>

#include "outside/zipkit/eocd_comment.h"
#include "outside/zipkit/extra_fields.h"
#include "outside/zipkit/file_range_copy.h"
#include "outside/zipkit/zip_records.h"
#include "platform/host_io.h"

namespace korvelin::zipkit {
namespace {

constexpr size_t kChunkBytes = 64 * 1024;

uint32_t Fit32(uint64_t v) { return v >= kEscape32 ? kEscape32 : static_cast<uint32_t>(v); }

// Writes at absolute positions; appends at its own position.
class OutFile {
 public:
  explicit OutFile(int fd) : fd_(fd) {}
  ZipFault WriteAt(uint64_t at, const void* data, size_t n) {
    const HostStatus written = WriteFullyAt(fd_, data, n, at);
    return written ? ZipFault::kNone : FaultFromHost(written.error());
  }
  ZipFault Append(std::string_view bytes) {
    const ZipFault fault = WriteAt(pos_, bytes.data(), bytes.size());
    if (fault == ZipFault::kNone) pos_ += bytes.size();
    return fault;
  }
  // Appends bytes [from, from + length) of another file.
  ZipFault AppendCopy(int src_fd, uint64_t from, uint64_t length) {
    const ZipFault fault = CopyFileRange(src_fd, from, length, fd_, pos_);
    if (fault == ZipFault::kNone) pos_ += length;
    return fault;
  }
  uint64_t pos() const { return pos_; }

 private:
  int fd_;
  uint64_t pos_ = 0;
};

void DosDateTime(int64_t seconds, uint16_t& dos_date, uint16_t& dos_time) {
  const time_t when = static_cast<time_t>(seconds);
  std::tm tm{};
  if (localtime_r(&when, &tm) == nullptr || tm.tm_year < 80) {
    dos_date = (1 << 5) | 1;  // 1980-01-01, the earliest DOS can tell
    dos_time = 0;
    return;
  }
  dos_date = static_cast<uint16_t>(((std::min(tm.tm_year - 80, 127)) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
  dos_time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// The compression-option bits of the flags for a deflated member.
uint16_t DeflateFlags(int level) {
  if (level >= 8) return 0x0002;
  if (level == 2) return 0x0004;
  if (level == 1) return 0x0006;
  return 0;
}

// Reads the file to add through zlib (or as it is) into the archive; fills in
// the CRC and both sizes.
ZipFault WriteMemberData(const AddRequest& request, OutFile& out, CentralEntry& entry) {
  std::string in(kChunkBytes, '\0'), deflated(kChunkBytes, '\0');
  z_stream z{};
  const bool deflate_it = request.compression_level > 0;
  if (deflate_it && deflateInit2(&z, request.compression_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return ZipFault::kNoMemory;
  struct Ender {
    z_stream* z;
    bool active;
    ~Ender() {
      if (active) deflateEnd(z);
    }
  } ender{&z, deflate_it};
  if (request.progress) request.progress->Started();
  uint32_t crc = 0;
  uint64_t read_bytes = 0, written = 0;
  for (;;) {
    const HostResult<size_t> got = ReadFullyAt(request.fd, in.data(), in.size(), read_bytes);
    if (!got) return FaultFromHost(got.error());
    const size_t n = *got;
    crc = static_cast<uint32_t>(crc32_z(crc, reinterpret_cast<const Bytef*>(in.data()), n));
    read_bytes += n;
    if (request.progress && n > 0) request.progress->Advanced(read_bytes, request.size_bytes);
    if (!deflate_it) {
      if (n == 0) break;
      if (const ZipFault f = out.Append(std::string_view(in.data(), n)); f != ZipFault::kNone) return f;
      written += n;
      continue;
    }
    z.next_in = reinterpret_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(n);
    const int flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = reinterpret_cast<Bytef*>(deflated.data());
      z.avail_out = static_cast<uInt>(deflated.size());
      rc = deflate(&z, flush);
      const size_t produced = deflated.size() - z.avail_out;
      if (const ZipFault f = out.Append(std::string_view(deflated.data(), produced)); f != ZipFault::kNone) return f;
      written += produced;
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    if (n == 0) break;
  }
  if (request.progress) request.progress->Finished();
  // A file that changed size while it was read is taken as it was read.
  entry.crc32 = crc;
  entry.uncompressed_size = read_bytes;
  entry.compressed_size = written;
  return ZipFault::kNone;
}

// The fields both headers share, with the sizes as the header states them.
HeaderFields SharedFields(const CentralEntry& entry, uint32_t compressed32, uint32_t uncompressed32,
                          size_t extra_bytes) {
  HeaderFields fields;
  fields.version_needed = entry.version_needed;
  fields.gp_flags = entry.gp_flags;
  fields.method = entry.method;
  fields.dos_time = entry.dos_time;
  fields.dos_date = entry.dos_date;
  fields.crc32 = entry.crc32;
  fields.compressed_size = compressed32;
  fields.uncompressed_size = uncompressed32;
  fields.name_bytes = static_cast<uint16_t>(entry.name.size());
  fields.extra_bytes = static_cast<uint16_t>(extra_bytes);
  return fields;
}

// The extra block of a header that holds a ZIP64 field only.
std::string Zip64ExtraBlock(std::string_view body) {
  if (body.empty()) return {};
  std::string block;
  AppendU16(block, kZip64ExtraId);
  AppendU16(block, static_cast<uint16_t>(body.size()));
  block += body;
  return block;
}

std::string LocalHeader(const CentralEntry& entry, bool zip64) {
  std::string sizes;
  if (zip64) {
    AppendU64(sizes, entry.uncompressed_size);
    AppendU64(sizes, entry.compressed_size);
  }
  const std::string extra = Zip64ExtraBlock(sizes);
  const uint32_t compressed32 = zip64 ? kEscape32 : static_cast<uint32_t>(entry.compressed_size);
  const uint32_t uncompressed32 = zip64 ? kEscape32 : static_cast<uint32_t>(entry.uncompressed_size);
  std::string h;
  AppendLocalHeader(h, SharedFields(entry, compressed32, uncompressed32, extra.size()));
  h += entry.name;
  h += extra;
  return h;
}

// A new member's central header; `offset` counts from the archive's base.
// No comment, disk 0, no internal attributes.
std::string CentralHeader(const CentralEntry& entry, uint64_t offset) {
  std::string zip64;
  if (entry.uncompressed_size >= kEscape32) AppendU64(zip64, entry.uncompressed_size);
  if (entry.compressed_size >= kEscape32) AppendU64(zip64, entry.compressed_size);
  if (offset >= kEscape32) AppendU64(zip64, offset);
  const std::string extra = Zip64ExtraBlock(zip64);
  CentralHeaderFields fields;
  fields.version_made_by = entry.version_made_by;
  fields.shared = SharedFields(entry, Fit32(entry.compressed_size), Fit32(entry.uncompressed_size), extra.size());
  fields.external_attributes = entry.external_attributes;
  fields.local_header_offset = Fit32(offset);
  std::string h;
  AppendCentralHeader(h, fields);
  h += entry.name;
  h += extra;
  return h;
}

// Adds one file at the current position: header, data, then the header again
// with the CRC and sizes now known.
ZipResult<CentralEntry> WriteAddition(const AddRequest& request, std::string name, OutFile& out) {
  CentralEntry entry;
  entry.name = std::move(name);
  const bool deflated = request.compression_level > 0;
  // Sizes beyond what 32 bits hold need ZIP64 fields; decided before the
  // data, since the header comes first. Deflate never grows data by more
  // than a small fraction.
  const bool zip64 = request.size_bytes >= kEscape32 - (kEscape32 >> 8);
  entry.version_needed = zip64 ? 45 : deflated ? 20 : 10;
  entry.version_made_by = entry.version_needed;  // high byte 0: DOS
  entry.gp_flags = deflated ? DeflateFlags(request.compression_level) : 0;
  entry.method = deflated ? kMethodDeflated : kMethodStored;
  DosDateTime(request.modified_seconds, entry.dos_date, entry.dos_time);
  entry.external_attributes = 0x20;  // a DOS member with the archive attribute: never anything executable
  entry.local_header_offset = out.pos();
  const std::string placeholder = LocalHeader(entry, zip64);
  if (const ZipFault f = out.Append(placeholder); f != ZipFault::kNone) return f;
  entry.data_offset = out.pos();
  if (const ZipFault f = WriteMemberData(request, out, entry); f != ZipFault::kNone) return f;
  if (!zip64 && (entry.compressed_size >= kEscape32 || entry.uncompressed_size >= kEscape32))
    return ZipFault::kTooLarge;  // the file grew while it was read
  entry.record_end = out.pos();
  const std::string header = LocalHeader(entry, zip64);
  if (const ZipFault f = out.WriteAt(entry.local_header_offset, header.data(), header.size()); f != ZipFault::kNone)
    return f;
  return entry;
}

std::string EndRecords(uint64_t count, uint64_t cd_offset, uint64_t cd_size, uint64_t zip64_at,
                       std::string_view comment) {
  std::string out;
  const bool zip64 = count >= kEscape16 || cd_offset >= kEscape32 || cd_size >= kEscape32;
  if (zip64) {
    AppendZip64EndRecord(out, {.record_bytes = kZip64EndRecordBytes - 12,  // after the signature and this field
                               .version_made_by = 45,
                               .version_needed = 45,
                               .entries_here = count,
                               .entries = count,
                               .directory_bytes = cd_size,
                               .directory_offset = cd_offset});
    AppendZip64Locator(out, {.record_disk = 0, .record_offset = zip64_at, .disks = 1});
  }
  const uint16_t count16 = count >= kEscape16 ? kEscape16 : static_cast<uint16_t>(count);
  AppendEndRecord(out, {.entries_here = count16,
                        .entries = count16,
                        .directory_bytes = Fit32(cd_size),
                        .directory_offset = Fit32(cd_offset),
                        .comment_bytes = static_cast<uint16_t>(comment.size())});
  out += comment;
  return out;
}

// What becomes of each old entry.
struct ChangePlan {
  std::vector<bool> deleted;                   // its data goes (deleted or replaced)
  std::vector<const AddRequest*> replacement;  // the file that takes its place
};

ChangePlan PlanChange(const ArchiveChange& change) {
  const size_t old_count = change.layout ? change.layout->entries.size() : 0;
  ChangePlan plan;
  plan.deleted.assign(old_count, false);
  plan.replacement.assign(old_count, nullptr);
  for (uint64_t index : change.deletions)
    if (index < old_count) plan.deleted[index] = true;
  for (const AddRequest& request : change.additions)
    if (request.replaces && *request.replaces < old_count) {
      plan.replacement[*request.replaces] = &request;
      plan.deleted[*request.replaces] = true;  // its old data goes
    }
  return plan;
}

// What lies in front of the first member (a self-extractor's program) first,
// then every member kept, in the order the members lay; gives each kept
// member's new offset.
ZipFault CopyKeptMembers(const ArchiveChange& change, const ChangePlan& plan, OutFile& out,
                         std::vector<uint64_t>& new_offset) {
  const ArchiveLayout* layout = change.layout;
  new_offset.assign(plan.deleted.size(), 0);
  if (!layout) return ZipFault::kNone;
  if (const ZipFault f = out.AppendCopy(change.original_fd, 0, layout->PrefixBytes()); f != ZipFault::kNone) return f;
  std::vector<size_t> order(layout->entries.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return layout->entries[a].local_header_offset < layout->entries[b].local_header_offset;
  });
  for (size_t i : order) {
    if (plan.deleted[i]) continue;
    const CentralEntry& entry = layout->entries[i];
    // The record's end comes from CheckLocalHeaders; without it there is no
    // view to copy from.
    if (entry.record_end <= entry.local_header_offset) return ZipFault::kInternal;
    new_offset[i] = out.pos();
    const uint64_t record_bytes = entry.record_end - entry.local_header_offset;
    if (const ZipFault f = out.AppendCopy(change.original_fd, entry.local_header_offset, record_bytes);
        f != ZipFault::kNone)
      return f;
  }
  return ZipFault::kNone;
}

// The files added, a replacement under its member's old name.
ZipResult<std::vector<CentralEntry>> WriteAdditions(const ArchiveChange& change, OutFile& out) {
  const size_t old_count = change.layout ? change.layout->entries.size() : 0;
  std::vector<CentralEntry> added;
  added.reserve(change.additions.size());
  for (const AddRequest& request : change.additions) {
    const bool replaces = request.replaces && *request.replaces < old_count;
    std::string name = replaces ? change.layout->entries[*request.replaces].name : request.member_name;
    auto written = WriteAddition(request, std::move(name), out);
    if (!written) return written.error();
    added.push_back(std::move(written).value());
  }
  return added;
}

// A kept entry's central header as it was stored, with its member's new
// offset (from the base). Members only ever move towards the front, so an
// offset that fitted in 32 bits still does.
ZipResult<std::string> KeptCentralHeader(int original_fd, const CentralEntry& entry, uint64_t offset) {
  std::string header(entry.central_header_bytes, '\0');
  const HostResult<size_t> got = ReadFullyAt(original_fd, header.data(), header.size(), entry.central_header_offset);
  if (!got || *got != header.size()) return ZipFault::kReadError;
  auto* field = reinterpret_cast<uint8_t*>(header.data() + entry.offset_field_at);
  if (entry.offset_is_64) {
    StoreU64(field, offset);
  } else {
    StoreU32(field, static_cast<uint32_t>(offset));
  }
  return header;
}

// The directory: kept entries first in their old order, a replacement in its
// member's place, new ones after; fills in what it lists.
ZipFault WriteDirectory(const ArchiveChange& change, const ChangePlan& plan, const std::vector<CentralEntry>& added,
                        const std::vector<uint64_t>& new_offset, OutFile& out, std::vector<CentralEntry>& listed) {
  const uint64_t base = change.layout ? change.layout->base : 0;
  auto append_new = [&](const CentralEntry& entry) {
    listed.push_back(entry);
    return out.Append(CentralHeader(entry, entry.local_header_offset - base));
  };
  for (size_t i = 0; i < plan.deleted.size(); ++i) {
    if (const AddRequest* request = plan.replacement[i]) {
      if (const ZipFault f = append_new(added[static_cast<size_t>(request - change.additions.data())]);
          f != ZipFault::kNone)
        return f;
      continue;
    }
    if (plan.deleted[i]) continue;
    const CentralEntry& entry = change.layout->entries[i];
    auto header = KeptCentralHeader(change.original_fd, entry, new_offset[i] - base);
    if (!header) return header.error().fault;
    if (const ZipFault f = out.Append(*header); f != ZipFault::kNone) return f;
    listed.push_back(entry);
  }
  for (size_t a = 0; a < change.additions.size(); ++a) {
    if (change.additions[a].replaces && *change.additions[a].replaces < plan.deleted.size()) continue;
    if (const ZipFault f = append_new(added[a]); f != ZipFault::kNone) return f;
  }
  return ZipFault::kNone;
}

}  // namespace

ZipResult<WrittenArchive> WriteChangedArchive(const ArchiveChange& change, int out_fd) {
  if (change.comment.size() > kMaxCommentBytes) return ZipFault::kTooLarge;
  OutFile out(out_fd);
  const ChangePlan plan = PlanChange(change);
  std::vector<uint64_t> new_offset;
  if (const ZipFault f = CopyKeptMembers(change, plan, out, new_offset); f != ZipFault::kNone) return f;
  auto added = WriteAdditions(change, out);
  if (!added) return added.error();

  WrittenArchive result;
  const uint64_t cd_start = out.pos();
  if (const ZipFault f = WriteDirectory(change, plan, *added, new_offset, out, result.entries); f != ZipFault::kNone)
    return f;
  const uint64_t base = change.layout ? change.layout->base : 0;
  const uint64_t cd_size = out.pos() - cd_start;
  const std::string end_records =
      EndRecords(result.entries.size(), cd_start - base, cd_size, out.pos() - base, change.comment);
  if (const ZipFault f = out.Append(end_records); f != ZipFault::kNone) return f;
  result.end = out.pos();
  if (const HostStatus cut = TruncateFile(out_fd, result.end); !cut) return FaultFromHost(cut.error());
  return result;
}

bool ListsWhatWasWritten(const ArchiveLayout& read_back, const std::vector<CentralEntry>& written) {
  if (read_back.entries.size() != written.size()) return false;
  for (size_t i = 0; i < written.size(); ++i) {
    const CentralEntry& a = read_back.entries[i];
    const CentralEntry& b = written[i];
    if (a.name != b.name || a.method != b.method || a.gp_flags != b.gp_flags || a.crc32 != b.crc32 ||
        a.compressed_size != b.compressed_size || a.uncompressed_size != b.uncompressed_size)
      return false;
  }
  return true;
}

}  // namespace korvelin::zipkit
