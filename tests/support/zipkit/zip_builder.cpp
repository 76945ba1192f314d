/*
 * Serializes a ZipBuilder into ZIP bytes, with helpers that write little-endian fields, extra
 * fields, raw deflate streams and CRC-32 values. Build writes each member's local header, data and
 * optional descriptor first, keeping its offset, sizes and CRC. The central entries written
 * afterwards point back to those saved values. Then come an optional ZIP64 end record with its
 * locator, and the end record. Overrides on a member let its local, central and descriptor values
 * disagree.
 */
#include "tests/support/zipkit/zip_builder.h"

#include <zlib.h>

namespace korvelin::zipkit::testing {
namespace {

// Low byte first: 0x1234 appends 0x34 then 0x12. PutU32 and PutU64 build on this, low half first.
void PutU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
void PutU32(std::string& out, uint32_t v) {
  PutU16(out, static_cast<uint16_t>(v & 0xFFFF));
  PutU16(out, static_cast<uint16_t>(v >> 16));
}
void PutU64(std::string& out, uint64_t v) {
  PutU32(out, static_cast<uint32_t>(v));
  PutU32(out, static_cast<uint32_t>(v >> 32));
}

}  // namespace

std::string Le16(uint16_t v) {
  std::string out;
  PutU16(out, v);
  return out;
}
std::string Le32(uint32_t v) {
  std::string out;
  PutU32(out, v);
  return out;
}
std::string Le64(uint64_t v) {
  std::string out;
  PutU64(out, v);
  return out;
}

// Header is the id, then the body length, each 16-bit little-endian; a 16-byte body gives 20
// bytes.
std::string ExtraField(uint16_t id, std::string_view body) {
  return Le16(id) + Le16(static_cast<uint16_t>(body.size())) + std::string(body);
}

// Each value takes 8 bytes, so two values make a 16-byte body.
std::string Zip64Extra(std::initializer_list<uint64_t> values) {
  std::string body;
  for (uint64_t v : values) PutU64(body, v);
  return ExtraField(0x0001, body);
}

// Body is version byte 1, then the CRC-32 of the stored name, then the UTF-8 name.
std::string UnicodePathExtra(std::string_view stored_name, std::string_view utf8_name) {
  return ExtraField(0x7075, std::string(1, '\x01') + Le32(Crc32(stored_name)) + std::string(utf8_name));
}

// Disk numbers are zero, and the entry count is written twice, for this disk and in total.
std::string EndRecord(uint16_t entries, uint32_t directory_bytes, uint32_t directory_offset, uint16_t comment_bytes) {
  std::string out;
  PutU32(out, 0x06054b50);
  PutU16(out, 0);
  PutU16(out, 0);
  PutU16(out, entries);
  PutU16(out, entries);
  PutU32(out, directory_bytes);
  PutU32(out, directory_offset);
  PutU16(out, comment_bytes);
  return out;
}

// Window bits of -15 give a raw stream with no zlib header or trailer. The buffer is sized from
// deflateBound so one Z_FINISH call ends the stream, then it is cut to total_out.
std::string Deflate(std::string_view data, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Starting from 0 yields the plain CRC-32 of the data.
uint32_t Crc32(std::string_view data) {
  return static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
}

std::string CutTo(const std::string& bytes, size_t keep) { return bytes.substr(0, keep); }

std::string ZipBuilder::Build() const {
  std::string out = prefix;
  // With adjust_offsets the shift is 0, so offsets count from the file start and include the
  // prefix. Otherwise the prefix size is subtracted: a 100-byte prefix puts the first header at 0,
  // not 100.
  const uint32_t shift = adjust_offsets ? 0 : static_cast<uint32_t>(prefix.size());
  struct Written {
    uint32_t offset;
    uint32_t csize;
    uint32_t crc;
    uint32_t usize;
  };
  std::vector<Written> written;
  for (const BuilderMember& m : members) {
    // Order of choice: raw bytes first, then deflate for method 8; any other method stores the
    // data as is.
    const std::string stored = m.raw ? *m.raw : (m.method == 8 ? Deflate(m.data) : m.data);
    Written w{static_cast<uint32_t>(out.size()) - shift, static_cast<uint32_t>(stored.size()),
              m.crc32 ? *m.crc32 : Crc32(m.data),
              static_cast<uint32_t>(m.uncompressed_size ? *m.uncompressed_size : m.data.size())};
    const std::string& local_name = m.local_name ? *m.local_name : m.name;
    // With a descriptor, the local CRC and sizes default to 0 unless overridden.
    const bool open_sizes = m.descriptor != Descriptor::kNone;
    PutU32(out, 0x04034b50);
    PutU16(out, 20);
    PutU16(out, m.local_flags ? *m.local_flags : m.gp_flags);
    PutU16(out, m.local_method ? *m.local_method : m.method);
    PutU16(out, 0x6000);  // 12:00:00
    PutU16(out, 0x2185);  // 1996-12-05
    PutU32(out, m.local_crc32 ? *m.local_crc32 : open_sizes ? 0 : w.crc);
    PutU32(out, m.local_compressed_size ? *m.local_compressed_size : open_sizes ? 0 : w.csize);
    PutU32(out, m.local_uncompressed_size ? *m.local_uncompressed_size : open_sizes ? 0 : w.usize);
    PutU16(out, static_cast<uint16_t>(local_name.size()));
    PutU16(out, static_cast<uint16_t>(m.local_extra.size()));
    out += local_name;
    out += m.local_extra;
    out += stored;
    // Only the descriptor uses this override; the central entry keeps w.crc.
    const uint32_t descriptor_crc = m.descriptor_crc32 ? *m.descriptor_crc32 : w.crc;
    switch (m.descriptor) {
      case Descriptor::kNone: break;
      // Falls through, so the signature precedes the same 12 bytes kUnsigned writes.
      case Descriptor::kSigned:
        PutU32(out, 0x08074b50);
        [[fallthrough]];
      case Descriptor::kUnsigned:
        PutU32(out, descriptor_crc);
        PutU32(out, w.csize);
        PutU32(out, w.usize);
        break;
      // 64-bit sizes: 4 + 4 + 8 + 8 = 24 bytes.
      case Descriptor::kSigned64:
        PutU32(out, 0x08074b50);
        PutU32(out, descriptor_crc);
        PutU64(out, w.csize);
        PutU64(out, w.usize);
        break;
    }
    written.push_back(w);
  }
  out += before_directory;
  // Taken after before_directory, so those bytes sit outside the directory's size and offset.
  const uint32_t cd_start = static_cast<uint32_t>(out.size());
  // Central entries use m.name and the member's own method and flags, never the local overrides.
  auto central = [&](size_t i) {
    const BuilderMember& m = members[i];
    const Written& w = written[i];
    PutU32(out, 0x02014b50);
    PutU16(out, m.version_made_by);
    PutU16(out, 20);
    PutU16(out, m.gp_flags);
    PutU16(out, m.method);
    PutU16(out, 0x6000);
    PutU16(out, 0x2185);
    PutU32(out, w.crc);
    PutU32(out, m.central_compressed_size ? *m.central_compressed_size : w.csize);
    PutU32(out, w.usize);
    PutU16(out, static_cast<uint16_t>(m.name.size()));
    PutU16(out, static_cast<uint16_t>(m.central_extra.size()));
    PutU16(out, 0);
    PutU16(out, 0);
    PutU16(out, 0);
    PutU32(out, m.external_attributes);
    PutU32(out, m.central_offset ? *m.central_offset : w.offset);
    out += m.name;
    out += m.central_extra;
  };
  size_t count = 0;
  if (listed) {
    for (size_t i : *listed) central(i);
    count = listed->size();
  } else {
    for (size_t i = 0; i < members.size(); ++i) central(i);
    count = members.size();
  }
  // Repeats count as entries: listed {0} plus repeat {0} gives a count of 2.
  for (size_t i : repeat_central_of) central(i);
  count += repeat_central_of.size();
  const uint32_t cd_size = static_cast<uint32_t>(out.size()) - cd_start;
  out += before_end_records;
  if (zip64) {
    // Saved before the signature is written, so the locator points at the record's start.
    const uint64_t record_at = out.size() - shift;
    PutU32(out, 0x06064b50);
    // 44 is the record's size after this field.
    PutU64(out, 44);
    PutU16(out, 45);
    PutU16(out, 45);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU64(out, count);
    PutU64(out, count);
    PutU64(out, cd_size);
    PutU64(out, cd_start - shift);
    out += between_zip64_records;
    PutU32(out, 0x07064b50);
    PutU32(out, 0);
    PutU64(out, record_at);
    // Total number of disks.
    PutU32(out, 1);
  }
  const bool escape = zip64 && escape_end_record;
  PutU32(out, 0x06054b50);
  PutU16(out, 0);
  PutU16(out, 0);
  PutU16(out, escape ? 0xFFFF : static_cast<uint16_t>(count));
  PutU16(out, escape ? 0xFFFF : static_cast<uint16_t>(count));
  PutU32(out, escape ? 0xFFFFFFFFu : cd_size);
  PutU32(out, escape ? 0xFFFFFFFFu : cd_start - shift);
  // after_end_record follows the comment and is not counted in this length.
  PutU16(out, static_cast<uint16_t>(comment.size()));
  out += comment;
  out += after_end_record;
  return out;
}

}  // namespace korvelin::zipkit::testing
