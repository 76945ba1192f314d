#include "outside/zipkit/archive_writer.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <numeric>

#include "outside/zipkit/eocd_comment.h"

namespace korvelin::zipkit {
namespace {

constexpr size_t kChunkBytes = 64 * 1024;

void PutU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string& out, uint32_t v) {
  PutU16(out, static_cast<uint16_t>(v));
  PutU16(out, static_cast<uint16_t>(v >> 16));
}
void PutU64(std::string& out, uint64_t v) {
  PutU32(out, static_cast<uint32_t>(v));
  PutU32(out, static_cast<uint32_t>(v >> 32));
}

uint32_t Fit32(uint64_t v) { return v >= kEscape32 ? kEscape32 : static_cast<uint32_t>(v); }

// Writes at absolute positions, remembering where the file ends.
class OutFile {
 public:
  explicit OutFile(int fd) : fd_(fd) {}
  ZipFault WriteAt(uint64_t at, const void* data, size_t n) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < n) {
      const ssize_t put = pwrite(fd_, bytes + done, n - done, static_cast<off_t>(at + done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return FaultFromErrno(errno);
      if (put == 0) return ZipFault::kDiskFull;
      done += static_cast<size_t>(put);
    }
    end_ = std::max(end_, at + n);
    return ZipFault::kNone;
  }
  ZipFault Append(std::string_view bytes) {
    const ZipFault fault = WriteAt(pos_, bytes.data(), bytes.size());
    if (fault == ZipFault::kNone) pos_ += bytes.size();
    return fault;
  }
  uint64_t pos() const { return pos_; }
  void set_pos(uint64_t pos) { pos_ = pos; }
  int fd() const { return fd_; }

 private:
  int fd_;
  uint64_t pos_ = 0;
  uint64_t end_ = 0;
};

ZipFault CopyRange(int src_fd, uint64_t from, uint64_t length, OutFile& out) {
  std::string buffer(kChunkBytes, '\0');
  uint64_t done = 0;
  while (done < length) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - done));
    const ssize_t got = pread(src_fd, buffer.data(), want, static_cast<off_t>(from + done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return ZipFault::kReadError;
    if (got == 0) return ZipFault::kTruncated;
    if (const ZipFault f = out.Append(std::string_view(buffer.data(), static_cast<size_t>(got))); f != ZipFault::kNone)
      return f;
    done += static_cast<uint64_t>(got);
  }
  return ZipFault::kNone;
}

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
    const ssize_t got = pread(request.fd, in.data(), in.size(), static_cast<off_t>(read_bytes));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FaultFromErrno(errno);
    const auto n = static_cast<size_t>(got);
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

std::string LocalHeader(const CentralEntry& entry, bool zip64) {
  std::string h;
  PutU32(h, kLocalHeaderSignature);
  PutU16(h, entry.version_needed);
  PutU16(h, entry.gp_flags);
  PutU16(h, entry.method);
  PutU16(h, entry.dos_time);
  PutU16(h, entry.dos_date);
  PutU32(h, entry.crc32);
  PutU32(h, zip64 ? kEscape32 : static_cast<uint32_t>(entry.compressed_size));
  PutU32(h, zip64 ? kEscape32 : static_cast<uint32_t>(entry.uncompressed_size));
  PutU16(h, static_cast<uint16_t>(entry.name.size()));
  PutU16(h, zip64 ? 20 : 0);
  h += entry.name;
  if (zip64) {
    PutU16(h, 0x0001);
    PutU16(h, 16);
    PutU64(h, entry.uncompressed_size);
    PutU64(h, entry.compressed_size);
  }
  return h;
}

// A new member's central header; `offset` counts from the archive's base.
std::string CentralHeader(const CentralEntry& entry, uint64_t offset) {
  std::string zip64;
  if (entry.uncompressed_size >= kEscape32) PutU64(zip64, entry.uncompressed_size);
  if (entry.compressed_size >= kEscape32) PutU64(zip64, entry.compressed_size);
  if (offset >= kEscape32) PutU64(zip64, offset);
  std::string h;
  PutU32(h, kCentralHeaderSignature);
  PutU16(h, entry.version_made_by);
  PutU16(h, entry.version_needed);
  PutU16(h, entry.gp_flags);
  PutU16(h, entry.method);
  PutU16(h, entry.dos_time);
  PutU16(h, entry.dos_date);
  PutU32(h, entry.crc32);
  PutU32(h, Fit32(entry.compressed_size));
  PutU32(h, Fit32(entry.uncompressed_size));
  PutU16(h, static_cast<uint16_t>(entry.name.size()));
  PutU16(h, static_cast<uint16_t>(zip64.empty() ? 0 : zip64.size() + 4));
  PutU16(h, 0);  // comment
  PutU16(h, 0);  // disk
  PutU16(h, 0);  // internal attributes
  PutU32(h, entry.external_attributes);
  PutU32(h, Fit32(offset));
  h += entry.name;
  if (!zip64.empty()) {
    PutU16(h, 0x0001);
    PutU16(h, static_cast<uint16_t>(zip64.size()));
    h += zip64;
  }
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
    PutU32(out, kZip64EndRecordSignature);
    PutU64(out, 44);
    PutU16(out, 45);
    PutU16(out, 45);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU64(out, count);
    PutU64(out, count);
    PutU64(out, cd_size);
    PutU64(out, cd_offset);
    PutU32(out, kZip64LocatorSignature);
    PutU32(out, 0);
    PutU64(out, zip64_at);
    PutU32(out, 1);
  }
  const uint16_t count16 = count >= kEscape16 ? kEscape16 : static_cast<uint16_t>(count);
  PutU32(out, kEndRecordSignature);
  PutU16(out, 0);
  PutU16(out, 0);
  PutU16(out, count16);
  PutU16(out, count16);
  PutU32(out, Fit32(cd_size));
  PutU32(out, Fit32(cd_offset));
  PutU16(out, static_cast<uint16_t>(comment.size()));
  out += comment;
  return out;
}

}  // namespace

ZipResult<WrittenArchive> WriteChangedArchive(const ArchiveChange& change, int out_fd) {
  if (change.comment.size() > kMaxCommentBytes) return ZipFault::kTooLarge;
  OutFile out(out_fd);
  const ArchiveLayout* layout = change.layout;
  const uint64_t base = layout ? layout->base : 0;
  const size_t old_count = layout ? layout->entries.size() : 0;
  std::vector<bool> deleted(old_count, false);
  for (uint64_t index : change.deletions)
    if (index < old_count) deleted[index] = true;
  std::vector<const AddRequest*> replacement(old_count, nullptr);
  for (const AddRequest& request : change.additions)
    if (request.replaces && *request.replaces < old_count) {
      replacement[*request.replaces] = &request;
      deleted[*request.replaces] = true;  // its old data goes
    }

  // What lies in front of the first member (a self-extractor's program) first,
  // then every member kept, in the order the members lay.
  if (layout) {
    if (const ZipFault f = CopyRange(change.original_fd, 0, layout->PrefixBytes(), out); f != ZipFault::kNone) return f;
  }
  std::vector<uint64_t> new_offset(old_count, 0);
  std::vector<size_t> order(old_count);
  std::iota(order.begin(), order.end(), size_t{0});
  if (layout) {
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      return layout->entries[a].local_header_offset < layout->entries[b].local_header_offset;
    });
  }
  for (size_t i : order) {
    if (deleted[i]) continue;
    const CentralEntry& entry = layout->entries[i];
    // The record's end comes from CheckLocalHeaders; without it there is no
    // view to copy from.
    if (entry.record_end <= entry.local_header_offset) return ZipFault::kInternal;
    new_offset[i] = out.pos();
    if (const ZipFault f = CopyRange(change.original_fd, entry.local_header_offset,
                                     entry.record_end - entry.local_header_offset, out);
        f != ZipFault::kNone)
      return f;
  }

  // The files added, a replacement under its member's old name.
  std::vector<CentralEntry> added(change.additions.size());
  for (size_t a = 0; a < change.additions.size(); ++a) {
    const AddRequest& request = change.additions[a];
    std::string name = request.replaces && *request.replaces < old_count ? layout->entries[*request.replaces].name
                                                                         : request.member_name;
    auto written = WriteAddition(request, std::move(name), out);
    if (!written) return written.error();
    added[a] = std::move(written).value();
  }

  // The directory: kept entries as they were stored, with their new offsets.
  WrittenArchive result;
  const uint64_t cd_start = out.pos();
  std::string header;
  for (size_t i = 0; i < old_count; ++i) {
    if (replacement[i] != nullptr) {
      const CentralEntry& entry = added[static_cast<size_t>(replacement[i] - change.additions.data())];
      if (const ZipFault f = out.Append(CentralHeader(entry, entry.local_header_offset - base)); f != ZipFault::kNone)
        return f;
      result.entries.push_back(entry);
      continue;
    }
    if (deleted[i]) continue;
    const CentralEntry& entry = layout->entries[i];
    header.resize(entry.central_header_bytes);
    if (pread(change.original_fd, header.data(), header.size(), static_cast<off_t>(entry.central_header_offset)) !=
        static_cast<ssize_t>(header.size()))
      return ZipFault::kReadError;
    // Members only ever move towards the front, so an offset that fitted in
    // 32 bits still does.
    auto* field = reinterpret_cast<uint8_t*>(header.data() + entry.offset_field_at);
    if (entry.offset_is_64) {
      StoreU64(field, new_offset[i] - base);
    } else {
      StoreU32(field, static_cast<uint32_t>(new_offset[i] - base));
    }
    if (const ZipFault f = out.Append(header); f != ZipFault::kNone) return f;
    result.entries.push_back(entry);
  }
  for (size_t a = 0; a < change.additions.size(); ++a) {
    const AddRequest& request = change.additions[a];
    if (request.replaces && *request.replaces < old_count) continue;
    if (const ZipFault f = out.Append(CentralHeader(added[a], added[a].local_header_offset - base)); f != ZipFault::kNone)
      return f;
    result.entries.push_back(added[a]);
  }
  const uint64_t cd_size = out.pos() - cd_start;
  if (const ZipFault f = out.Append(EndRecords(result.entries.size(), cd_start - base, cd_size, out.pos() - base,
                                               change.comment));
      f != ZipFault::kNone)
    return f;
  result.end = out.pos();
  if (ftruncate(out_fd, static_cast<off_t>(result.end)) != 0) return FaultFromErrno(errno);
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
