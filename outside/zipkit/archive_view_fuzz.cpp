// Fuzz target over the one reading of an archive: the end records, the
// directory, the local headers, the second reader's agreement and the member
// data. Whatever it accepts must show the same members through every other
// path that reads the archive:
//   - a reader that walks the local headers from the first one it finds (as
//     streaming readers do), finding each member's end from its own headers;
//   - the rewriter (members copied, and the comment-only copy), read back;
//   - libzip over the whole file from where the offsets count, opened apart
//     from the second reader's window source, when it opens it at all.
// A difference aborts.
#include <sys/mman.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "outside/zipkit/archive_reader.h"
#include "outside/zipkit/archive_writer.h"
#include "outside/zipkit/central_directory.h"
#include "outside/zipkit/eocd_comment.h"
#include "outside/zipkit/second_reader.h"

using namespace korvelin::zipkit;

namespace {

[[noreturn]] void Differ(const char* path, const std::string& detail) {
  std::fprintf(stderr, "accepted archive read differently by %s: %s\n", path, detail.c_str());
  std::abort();
}

// Takes at most 1 MB in all, so that the target stays quick.
class BoundedSink final : public ByteSink {
 public:
  bool Write(const uint8_t*, size_t n) override {
    total_ += n;
    return total_ <= (1u << 20);
  }

 private:
  uint64_t total_ = 0;
};

// The members a reader finds by walking the local headers from the first one:
// the end of each member's data from its local sizes, or (flag bit 3) from the
// end of its deflate stream or a data descriptor whose size fits.
struct Walked {
  std::string name;
  uint64_t offset;
};

bool Walk(std::string_view bytes, uint64_t from, uint64_t directory, std::vector<Walked>& found) {
  uint64_t pos = from;
  auto u16 = [&](uint64_t at) { return LoadU16(reinterpret_cast<const uint8_t*>(bytes.data() + at)); };
  auto u32 = [&](uint64_t at) { return LoadU32(reinterpret_cast<const uint8_t*>(bytes.data() + at)); };
  auto u64 = [&](uint64_t at) { return LoadU64(reinterpret_cast<const uint8_t*>(bytes.data() + at)); };
  while (pos < directory) {
    if (directory - pos < kLocalHeaderBytes || u32(pos) != kLocalHeaderSignature) return false;
    const uint16_t flags = u16(pos + 6);
    const uint16_t method = u16(pos + 8);
    const uint64_t name_bytes = u16(pos + 26), extra_bytes = u16(pos + 28);
    const uint64_t data = pos + kLocalHeaderBytes + name_bytes + extra_bytes;
    if (data > directory) return false;
    found.push_back({std::string(bytes.substr(pos + kLocalHeaderBytes, name_bytes)), pos});
    uint64_t csize = u32(pos + 18);
    bool wide = false;
    for (uint64_t e = pos + kLocalHeaderBytes + name_bytes; e + 4 <= data; e += 4 + u16(e + 2)) {
      if (u16(e) == 0x0001 && u16(e + 2) >= 16 && e + 20 <= data) {
        wide = true;
        if (csize == kEscape32) csize = u64(e + 12);
      }
    }
    uint64_t end;
    if (!(flags & kFlagDataDescriptor)) {
      end = data + csize;
    } else if (method == kMethodDeflated) {
      z_stream z{};
      inflateInit2(&z, -MAX_WBITS);
      std::string out(1 << 16, '\0');
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + data));
      z.avail_in = static_cast<uInt>(directory - data);
      int rc;
      do {
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
      } while (rc == Z_OK);
      end = data + z.total_in;
      inflateEnd(&z);
      if (rc != Z_STREAM_END) return false;
    } else {
      // A stored member with open sizes: the first descriptor whose size fits.
      end = directory;
      for (uint64_t at = data; at + 16 <= directory; ++at)
        if (u32(at) == kDataDescriptorSignature && u32(at + 8) == at - data) {
          end = at;
          break;
        }
      if (end == directory) return false;
    }
    if (end > directory) return false;
    if (flags & kFlagDataDescriptor) {
      const uint64_t narrow = u32(end) == kDataDescriptorSignature ? 16 : 12;
      end += wide ? narrow + 8 : narrow;
    }
    pos = end;
  }
  return pos == directory;
}

int MemoryFile(std::string_view bytes) {
  const int fd = memfd_create("archive", 0);
  if (fd < 0) std::abort();
  if (!bytes.empty() && pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) std::abort();
  return fd;
}

std::string ReadBack(int fd) {
  std::string out(static_cast<size_t>(lseek(fd, 0, SEEK_END)), '\0');
  if (pread(fd, out.data(), out.size(), 0) != static_cast<ssize_t>(out.size())) std::abort();
  return out;
}

void SameNames(const char* path, const std::vector<CentralEntry>& ours, const ArchiveLayout& theirs) {
  if (ours.size() != theirs.entries.size()) Differ(path, "entry count");
  for (size_t i = 0; i < ours.size(); ++i)
    if (ours[i].name != theirs.entries[i].name || ours[i].crc32 != theirs.entries[i].crc32 ||
        ours[i].uncompressed_size != theirs.entries[i].uncompressed_size)
      Differ(path, "entry " + std::to_string(i));
}

// The archive read back through both of our writers.
void CheckRewrites(std::string_view bytes, const ArchiveLayout& layout) {
  const int in = MemoryFile(bytes);
  for (int comment_only = 0; comment_only < 2; ++comment_only) {
    const int out = memfd_create("rewritten", 0);
    ArchiveChange change;
    change.layout = &layout;
    change.original_fd = in;
    change.comment = "new comment";
    if (comment_only) {
      if (CopyWithComment(in, layout, out, change.comment) != ZipFault::kNone) Differ("comment copy", "failed");
    } else if (!WriteChangedArchive(change, out)) {
      Differ("rewriter", "failed");
    }
    const std::string copy = ReadBack(out);
    close(out);
    MemoryRandomAccess file(copy);
    auto again = ReadArchiveLayout(file);
    if (!again) Differ(comment_only ? "comment copy" : "rewriter", std::string(CheckText(again.error().check)));
    if (const ZipRefusal r = CheckLocalHeaders(file, *again); !r.ok())
      Differ(comment_only ? "comment copy" : "rewriter", std::string(CheckText(r.check)));
    SameNames(comment_only ? "comment copy" : "rewriter", layout.entries, *again);
  }
  close(in);
}

// libzip, over the part of the file from where the offsets count.
void CheckLibzip(std::string_view bytes, const ArchiveLayout& layout) {
  zip_error_t error;
  zip_error_init(&error);
  const std::string_view window = bytes.substr(layout.base);
  zip_source_t* source = zip_source_buffer_create(window.data(), window.size(), 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  if (archive == nullptr) {
    if (source) zip_source_free(source);
    zip_error_fini(&error);
    return;  // libzip refuses it: it shows nothing else
  }
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  if (count != static_cast<zip_int64_t>(layout.entries.size())) Differ("libzip", "entry count");
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    const CentralEntry& e = layout.entries[static_cast<size_t>(i)];
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0) continue;
    if (std::string_view(st.name) != std::string_view(e.name).substr(0, std::string_view(e.name).find('\0')) ||
        st.size != e.uncompressed_size || st.comp_size != e.compressed_size || st.crc != e.crc32 ||
        st.comp_method != e.method)
      Differ("libzip", "entry " + std::to_string(i) + ": libzip " + st.name + " " + std::to_string(st.size) + "/" +
                           std::to_string(st.comp_size) + " method " + std::to_string(st.comp_method) + ", ours " +
                           e.name + " " + std::to_string(e.uncompressed_size) + "/" +
                           std::to_string(e.compressed_size) + " method " + std::to_string(e.method));
  }
  zip_discard(archive);
  zip_error_fini(&error);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  KeepLocalTimeZoneLoaded();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t n) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), n);
  MemoryRandomAccess file(bytes);
  auto layout = ReadArchiveLayout(file, {.max_entries = 4096, .max_directory_bytes = 1u << 20});
  if (!layout || !CheckLocalHeaders(file, *layout).ok() || !CheckWithSecondReader(file, *layout).ok()) return 0;
  ArchiveReader reader(file);
  for (uint64_t i = 0; i < layout->entries.size(); ++i) {
    BoundedSink sink;
    const ZipFault fault = reader.ReadMember(layout->entries[i], sink);
    if (fault != ZipFault::kNone && fault != ZipFault::kStopped) return 0;  // the test refuses it
  }
  if (layout->entries.empty()) return 0;

  std::vector<size_t> order(layout->entries.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return layout->entries[a].local_header_offset < layout->entries[b].local_header_offset;
  });
  std::vector<Walked> walked;
  // The walk must get through every accepted archive, but for a stored member
  // with open sizes and a descriptor without signature, which nothing marks.
  const bool unmarked = std::any_of(layout->entries.begin(), layout->entries.end(), [](const CentralEntry& e) {
    return e.method == kMethodStored && (e.gp_flags & kFlagDataDescriptor);
  });
  // A streaming reader begins at the first local header it finds (a
  // self-extractor's program is skipped that way).
  uint64_t first = 0;
  while (first + kLocalHeaderBytes <= layout->cd_offset) {
    const auto* h = reinterpret_cast<const uint8_t*>(bytes.data() + first);
    if (LoadU32(h) == kLocalHeaderSignature && LoadU16(h + 26) > 0 &&
        first + kLocalHeaderBytes + LoadU16(h + 26) + LoadU16(h + 28) <= layout->cd_offset)
      break;
    ++first;
  }
  if (!Walk(bytes, first, layout->cd_offset, walked)) {
    // Stopping is an error for that reader, not another view (a program in
    // front that only looks like a header stops it at once); but from the
    // first member on, the walk has no reason to stop.
    if (first != layout->PrefixBytes()) walked.clear();
    else if (!unmarked) Differ("local walk", "stopped after " + std::to_string(walked.size()) + " members");
  } else if (walked.size() != order.size()) {
    Differ("local walk", "member count");
  }
  for (size_t k = 0; k < walked.size() && k < order.size(); ++k) {
    const CentralEntry& e = layout->entries[order[k]];
    if (walked[k].name != e.name || walked[k].offset != e.local_header_offset) Differ("local walk", e.name);
  }
  CheckRewrites(bytes, *layout);
  CheckLibzip(bytes, *layout);
  return 0;
}
