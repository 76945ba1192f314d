// The local side of the one view: local headers, data descriptors, the bytes
// between members and the data in front of the first one.
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "outside/zipkit/central_directory.h"
#include "outside/zipkit/end_records.h"
#include "outside/zipkit/extra_fields.h"
#include "outside/zipkit/zip_records.h"

namespace korvelin::zipkit {
namespace {

// The flag bits local and central headers must share: readers that go by the
// local header take its encryption, data descriptor and name encoding.
constexpr uint16_t kSharedFlags = kFlagEncrypted | kFlagDataDescriptor | kFlagUtf8Names;

// The CRC and sizes a local header states, its ZIP64 field taken in.
struct LocalValues {
  uint32_t crc32 = 0;
  uint64_t compressed_size = 0;
  uint64_t uncompressed_size = 0;
  std::optional<uint64_t> zip64_compressed;
  std::optional<uint64_t> zip64_uncompressed;
};

// A local ZIP64 field holds both sizes (uncompressed first); a short one holds
// what is escaped, in that order.
bool ReadLocalValues(const HeaderFields& header, const ExtraFields& extras, LocalValues& values) {
  values.crc32 = header.crc32;
  const uint32_t csize32 = header.compressed_size;
  const uint32_t usize32 = header.uncompressed_size;
  values.compressed_size = csize32;
  values.uncompressed_size = usize32;
  if (extras.zip64) {
    ByteCursor field(*extras.zip64);
    if (field.left() >= 16) {
      values.zip64_uncompressed = field.U64();
      values.zip64_compressed = field.U64();
    } else if (field.left() >= 8 && usize32 == kEscape32) {
      values.zip64_uncompressed = field.U64();
    } else if (field.left() >= 8 && csize32 == kEscape32) {
      values.zip64_compressed = field.U64();
    }
  }
  if (usize32 == kEscape32) {
    if (!values.zip64_uncompressed) return false;
    values.uncompressed_size = *values.zip64_uncompressed;
  }
  if (csize32 == kEscape32) {
    if (!values.zip64_compressed) return false;
    values.compressed_size = *values.zip64_compressed;
  }
  return true;
}

// With flag bit 3 clear the local values are the directory's; with it set
// they may also be left at zero, for the data descriptor to give.
bool LocalValuesAgree(const LocalValues& local, const CentralEntry& entry) {
  const bool open = (entry.gp_flags & kFlagDataDescriptor) != 0;
  auto same = [&](uint64_t stated, uint64_t central) { return stated == central || (open && stated == 0); };
  if (!same(local.crc32, entry.crc32) || !same(local.compressed_size, entry.compressed_size) ||
      !same(local.uncompressed_size, entry.uncompressed_size))
    return false;
  if (local.zip64_compressed && !same(*local.zip64_compressed, entry.compressed_size)) return false;
  if (local.zip64_uncompressed && !same(*local.zip64_uncompressed, entry.uncompressed_size)) return false;
  return true;
}

// The data descriptor that fills [from, to) and repeats the directory's CRC
// and sizes, with or without its signature, with 32- or 64-bit sizes (writers
// that stream ZIP64 members differ on when to use which; only one of them can
// end where the next record begins). kUnspecified when it is there,
// kDataDescriptor (none agrees) or kUncoveredBytes (one agrees, but bytes are
// left over).
ZipCheck CheckDataDescriptor(const RandomAccess& file, uint64_t from, uint64_t to, const CentralEntry& entry) {
  uint8_t bytes[24] = {};
  const uint64_t room = std::min<uint64_t>(to - from, sizeof bytes);
  if (!file.ReadAt(from, bytes, static_cast<size_t>(room))) return ZipCheck::kDataDescriptor;
  bool agrees_somewhere = false;
  struct Form {
    size_t length;
    bool signed_form;
    bool wide;
  };
  for (const Form form : {Form{16, true, false}, Form{24, true, true}, Form{12, false, false}, Form{20, false, true}}) {
    if (form.length > room) continue;
    ByteCursor in(bytes, form.length);
    if (form.signed_form && in.U32() != kDataDescriptorSignature) continue;
    const uint32_t crc32 = in.U32();
    const uint64_t csize = form.wide ? in.U64() : in.U32();
    const uint64_t usize = form.wide ? in.U64() : in.U32();
    if (crc32 != entry.crc32 || csize != entry.compressed_size || usize != entry.uncompressed_size) continue;
    if (from + form.length == to) return ZipCheck::kUnspecified;
    agrees_somewhere = true;
  }
  return agrees_somewhere ? ZipCheck::kUncoveredBytes : ZipCheck::kDataDescriptor;
}

// Finds record signatures in [from, to) of the file, a window at a time.
class SignatureScanner {
 public:
  SignatureScanner(const RandomAccess& file, uint64_t from, uint64_t to) : file_(file), window_start_(from), to_(to) {}

  // The next position of the signature, or nullopt at the end.
  std::optional<uint64_t> Next(uint32_t signature) { return Next(signature, signature); }

  // The next position of either signature, or nullopt at the end.
  std::optional<uint64_t> Next(uint32_t a, uint32_t b) {
    for (;;) {
      while (window_pos_ + 4 <= window_.size()) {
        const size_t at = window_pos_++;
        const auto* p = reinterpret_cast<const uint8_t*>(window_.data() + at);
        if (p[0] == 'P' && (LoadU32(p) == a || LoadU32(p) == b)) return window_start_ + at;
      }
      // The next window begins at the first position not yet looked at.
      const uint64_t start = window_start_ + window_pos_;
      if (failed_ || start >= to_ || to_ - start < 4) return std::nullopt;
      window_.resize(static_cast<size_t>(std::min<uint64_t>(to_ - start, 64 * 1024)));
      if (!file_.ReadAt(start, window_.data(), window_.size())) {
        failed_ = true;
        return std::nullopt;
      }
      window_start_ = start;
      window_pos_ = 0;
    }
  }
  bool failed() const { return failed_; }

 private:
  const RandomAccess& file_;
  uint64_t window_start_;
  uint64_t to_;
  std::string window_;
  size_t window_pos_ = 0;
  bool failed_ = false;
};

// How many bytes the look at the data in front may inflate (read and made)
// or search for a data descriptor in all; beyond that the data is not
// vouched for.
constexpr uint64_t kPrefixLookBudget = 64u << 20;

// Where a reader that walks local headers would take the record at `at` to
// end: after its data by the stated size (ZIP64 field included), or, with
// open sizes, after the deflate stream or at the first data descriptor that
// fits, with the descriptor. nullopt when it could not tell before `limit`.
std::optional<uint64_t> WalkedRecordEnd(const RandomAccess& file, uint64_t at, uint64_t limit, uint64_t& budget) {
  if (at > limit || limit - at < kLocalHeaderBytes) return std::nullopt;
  const auto header = ReadRecordAt(file, at, kLocalHeaderBytes, ReadLocalHeader);
  if (!header) return std::nullopt;
  const uint64_t data = at + kLocalHeaderBytes + header->name_bytes + header->extra_bytes;
  if (data > limit) return std::nullopt;
  std::string extra(header->extra_bytes, '\0');
  if (!file.ReadAt(at + kLocalHeaderBytes + header->name_bytes, extra.data(), extra.size())) return std::nullopt;
  // Taken as leniently as any reader might: the first ZIP64 field that holds
  // the size, whatever else is wrong with the extra block.
  uint64_t compressed_size = header->compressed_size;
  bool wide_sizes = false;
  ByteCursor block(extra);
  while (block.left() >= 4) {
    const uint16_t id = block.U16();
    const uint16_t length = block.U16();
    ByteCursor field(block.Bytes(std::min<size_t>(length, block.left())));
    if (id != kZip64ExtraId) continue;
    wide_sizes = true;
    if (compressed_size == kEscape32 && field.left() >= 16) {
      field.Skip(8);  // the uncompressed size comes first
      compressed_size = field.U64();
    } else if (compressed_size == kEscape32 && field.left() >= 8 && header->uncompressed_size != kEscape32) {
      compressed_size = field.U64();
    }
    break;
  }
  if (!(header->gp_flags & kFlagDataDescriptor)) {
    if (compressed_size > limit - data) return std::nullopt;
    return data + compressed_size;
  }
  const uint64_t wide = wide_sizes ? 8 : 0;
  uint64_t end = 0;
  if (header->method == kMethodDeflated) {
    std::vector<uint8_t> chunk(std::min<uint64_t>(64 * 1024, limit - data));
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
    std::vector<uint8_t> out(64 * 1024);
    uint64_t pos = data;
    int rc = Z_OK;
    while (rc == Z_OK && budget > 0) {
      if (z.avail_in == 0) {
        const uint64_t n = std::min<uint64_t>({chunk.size(), limit - pos, budget});
        if (n == 0 || !file.ReadAt(pos, chunk.data(), n)) break;
        budget -= n;
        pos += n;
        z.next_in = chunk.data();
        z.avail_in = static_cast<uInt>(n);
      }
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&z, Z_NO_FLUSH);
      // What it makes is charged too: a few bytes may inflate to a thousand
      // times as many.
      budget -= std::min<uint64_t>(budget, out.size() - z.avail_out);
    }
    const uint64_t used = z.total_in;
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    end = data + used;
    uint8_t sig[4];
    const bool signed_form = limit - end >= 4 && file.ReadAt(end, sig, 4) && LoadU32(sig) == kDataDescriptorSignature;
    end += (signed_form ? 16 : 12) + wide;
  } else {
    // Stored with open sizes: the first signed descriptor whose size fits,
    // looked for within what the budget allows.
    // Only what was looked at is charged; a read that failed spends the rest.
    const uint64_t reach = std::min(limit - data, budget);
    SignatureScanner scanner(file, data, data + reach);
    while (auto found = scanner.Next(kDataDescriptorSignature)) {
      uint8_t d[12];
      if (limit - *found < 16 + wide || !file.ReadAt(*found, d, sizeof d)) continue;
      ByteCursor descriptor(d, sizeof d);
      descriptor.Skip(8);  // signature and CRC
      if (descriptor.U32() == *found - data) {
        budget -= *found + 4 - data;
        return *found + 16 + wide;
      }
    }
    budget = scanner.failed() ? 0 : budget - reach;
    return std::nullopt;
  }
  return end <= limit ? std::optional<uint64_t>(end) : std::nullopt;
}

// How many bytes past their own records the walks of members with open sizes
// may search for a descriptor in all.
constexpr uint64_t kWalkPastRecordBudget = 64u << 20;

bool DelimitsItself(uint16_t method) { return method == kMethodDeflated || method == kMethodBzip2; }

// A reader that walks the local headers ends a member with open sizes whose
// method does not mark its end at the first signed descriptor whose size fits
// the distance from the data: one in the data, or past the member when its
// own descriptor is unsigned (the directory and the comment included, where
// it would go on to read whatever header follows). It must end the record
// where we do, or find no end at all (then it reads no member after this
// one). Its search past the member's own record is charged to `past_budget`;
// once that is spent, nothing more is vouched for.
bool WalkerEndsWhereWeDo(const RandomAccess& file, const CentralEntry& entry, uint64_t limit,
                         uint64_t& past_budget) {
  const uint64_t own = entry.record_end - entry.data_offset;
  const uint64_t allowance = own + past_budget;
  uint64_t left = allowance;
  const auto walked = WalkedRecordEnd(file, entry.local_header_offset, limit, left);
  const uint64_t used = allowance - left;
  past_budget -= std::min(past_budget, used > own ? used - own : 0);
  if (walked) return *walked == entry.record_end;
  return left > 0 && allowance >= limit - entry.data_offset;
}

// The data in front of the first member (a self-extractor's program) must not
// hold a member or an archive of its own that a reader reading from the start
// would take: a local header whose record ends in front (a whole member there),
// or whose record, or a chain of them, leads a walking reader onto the
// members or the directory (it would take another set of members), or an end
// record that leads to a directory. A program that merely contains the
// signature bytes is fine.
bool PrefixHoldsArchive(const RandomAccess& file, const ArchiveLayout& layout) {
  const uint64_t prefix_bytes = layout.PrefixBytes();
  std::vector<uint64_t> starts;
  starts.reserve(layout.entries.size() + 1);
  for (const CentralEntry& entry : layout.entries) starts.push_back(entry.local_header_offset);
  starts.push_back(layout.cd_offset);
  std::sort(starts.begin(), starts.end());
  uint64_t budget = kPrefixLookBudget;
  SignatureScanner scanner(file, 0, prefix_bytes);
  while (auto at = scanner.Next(kLocalHeaderSignature, kEndRecordSignature)) {
    uint8_t h[kLocalHeaderBytes];
    const uint64_t room = prefix_bytes - *at;
    const size_t got = static_cast<size_t>(std::min<uint64_t>(room, sizeof h));
    if (room < kEndRecordBytes || !file.ReadAt(*at, h, got)) continue;
    ByteCursor as_end(h, got);
    if (const auto end = ReadEndRecord(as_end)) {
      if (kEndRecordBytes + end->comment_bytes <= room && EndRecordLeadsToDirectory(file, *at)) return true;
      continue;
    }
    ByteCursor as_local(h, got);
    const auto local = ReadLocalHeader(as_local);
    if (!local) continue;
    uint64_t pos = *at;
    for (int step = 0; step < 64; ++step) {
      const auto end = WalkedRecordEnd(file, pos, layout.cd_offset, budget);
      if (!end || *end <= pos) break;
      if (step == 0 && *end <= prefix_bytes) return true;
      if (std::binary_search(starts.begin(), starts.end(), *end)) return true;
      pos = *end;
    }
    if (budget == 0) return true;  // what could not be looked at cannot be vouched for
  }
  return scanner.failed();  // nor what could not be read
}

}  // namespace

ZipRefusal CheckLocalHeaders(const RandomAccess& file, ArchiveLayout& layout) {
  std::string name_and_extra;
  for (size_t i = 0; i < layout.entries.size(); ++i) {
    CentralEntry& entry = layout.entries[i];
    uint8_t h[kLocalHeaderBytes];
    if (!file.ReadAt(entry.local_header_offset, h, sizeof h)) return Refuse(ZipFault::kTruncated, ZipCheck::kLocalHeaderMissing, i);
    ByteCursor in(h, sizeof h);
    const auto header = ReadLocalHeader(in);
    if (!header) return Damaged(ZipCheck::kLocalHeaderMissing, i);
    const size_t name_bytes = header->name_bytes;
    const size_t extra_bytes = header->extra_bytes;
    // The local header must describe the same member: another name, name
    // encoding, method, encryption or data descriptor is how some archives
    // show one thing to a lister and extract another.
    if (header->method != entry.method ||
        (header->gp_flags & kSharedFlags) != (entry.gp_flags & kSharedFlags) ||
        name_bytes != entry.name.size())
      return Damaged(ZipCheck::kLocalHeaderDisagrees, i);
    name_and_extra.resize(name_bytes + extra_bytes);
    if (!file.ReadAt(entry.local_header_offset + kLocalHeaderBytes, name_and_extra.data(), name_and_extra.size()))
      return Refuse(ZipFault::kTruncated, ZipCheck::kLocalHeaderMissing, i);
    if (std::string_view(name_and_extra).substr(0, name_bytes) != entry.name)
      return Damaged(ZipCheck::kLocalHeaderDisagrees, i);
    auto extras = ParseExtraFields(std::string_view(name_and_extra).substr(name_bytes));
    if (!extras) return Damaged(extras.error().check, i);
    if (extras->unicode_path && !UnicodePathAgrees(*extras->unicode_path, entry.name, entry.HasUtf8Name()))
      return Damaged(ZipCheck::kUnicodePathDiffers, i);
    LocalValues values;
    if (!ReadLocalValues(*header, *extras, values)) return Damaged(ZipCheck::kZip64ExtraMissing, i);
    if (!LocalValuesAgree(values, entry)) return Damaged(ZipCheck::kLocalSizesDisagree, i);
    entry.data_offset = entry.local_header_offset + kLocalHeaderBytes + name_bytes + extra_bytes;
    if (entry.data_offset > layout.cd_offset || entry.compressed_size > layout.cd_offset - entry.data_offset)
      return Damaged(ZipCheck::kOverlap, i);
    if (entry.IsDirectory() && entry.compressed_size != 0) {
      char block[kEmptyDeflateBlock.size()];
      if (!file.ReadAt(entry.data_offset, block, sizeof block))
        return Refuse(ZipFault::kReadError, ZipCheck::kDirectoryWithData, i);
      if (std::string_view(block, sizeof block) != kEmptyDeflateBlock) return Damaged(ZipCheck::kDirectoryWithData, i);
    }
  }

  // From the first member to the directory every byte belongs to exactly one
  // member: its header, its data and its data descriptor. Bytes in between
  // are what a reader that walks the local headers reads and we would not.
  std::vector<size_t> order(layout.entries.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return layout.entries[a].local_header_offset < layout.entries[b].local_header_offset;
  });
  for (size_t k = 0; k < order.size(); ++k) {
    CentralEntry& entry = layout.entries[order[k]];
    const uint64_t next = k + 1 < order.size() ? layout.entries[order[k + 1]].local_header_offset : layout.cd_offset;
    const uint64_t data_end = entry.data_offset + entry.compressed_size;
    if (next < data_end) return Damaged(ZipCheck::kOverlap, order[k]);
    if (entry.gp_flags & kFlagDataDescriptor) {
      if (const ZipCheck check = CheckDataDescriptor(file, data_end, next, entry); check != ZipCheck::kUnspecified)
        return Damaged(check, order[k]);
    } else if (next != data_end) {
      return Damaged(ZipCheck::kUncoveredBytes, order[k]);
    }
    entry.record_end = next;
  }
  uint64_t past_budget = kWalkPastRecordBudget;
  for (const size_t i : order) {
    const CentralEntry& entry = layout.entries[i];
    if ((entry.gp_flags & kFlagDataDescriptor) && !DelimitsItself(entry.method) &&
        !WalkerEndsWhereWeDo(file, entry, file.size(), past_budget))
      return Damaged(ZipCheck::kDataDescriptor, i);
  }
  if (!layout.entries.empty() && PrefixHoldsArchive(file, layout))
    return Damaged(ZipCheck::kHeaderInPrefix);
  return ZipRefusal{};
}

}  // namespace korvelin::zipkit
