#include "outside/zipkit/archive_reader.h"

#include <zlib.h>

#include <algorithm>


namespace korvelin::zipkit {
namespace {

// Exactly the member's stored bytes, read a chunk at a time.
class StoredBytes final : public ByteSource {
 public:
  StoredBytes(const RandomAccess& file, uint64_t offset, uint64_t length)
      : file_(file), pos_(offset), end_(offset + length) {}
  size_t Read(uint8_t* buf, size_t n) override {
    if (failed_ || pos_ >= end_) return 0;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(n, end_ - pos_));
    if (!file_.ReadAt(pos_, buf, want)) {
      failed_ = true;
      return 0;
    }
    pos_ += want;
    return want;
  }
  bool failed() const { return failed_; }

 private:
  const RandomAccess& file_;
  uint64_t pos_;
  uint64_t end_;
  bool failed_ = false;
};

// Counts and checksums what a decoder produces on its way to the real sink.
class CheckingSink final : public ByteSink {
 public:
  explicit CheckingSink(ByteSink& next) : next_(next) {}
  bool Write(const uint8_t* data, size_t n) override {
    crc_ = static_cast<uint32_t>(crc32_z(crc_, data, n));
    size_ += n;
    if (!next_.Write(data, n)) {
      refused_ = true;
      return false;
    }
    return true;
  }
  uint32_t crc() const { return crc_; }
  uint64_t size_bytes() const { return size_; }
  bool refused() const { return refused_; }

 private:
  ByteSink& next_;
  uint32_t crc_ = 0;
  uint64_t size_ = 0;
  bool refused_ = false;
};

bool MarksItsEnd(uint16_t method) {
  return method == kMethodStored || method == kMethodDeflated || method == kMethodBzip2;
}

}  // namespace

ArchiveReader::ArchiveReader(const RandomAccess& file) : file_(file) {}

ZipFault ArchiveReader::ReadMember(const CentralEntry& entry, ByteSink& sink, ZipCheck* check) {
  auto fail = [&](ZipFault fault, ZipCheck why) {
    if (check) *check = why;
    return fault;
  };
  if (check) *check = ZipCheck::kUnspecified;
  if (entry.IsEncrypted()) return ZipFault::kEncrypted;
  StoredBytes raw(file_, entry.data_offset, entry.compressed_size);
  CheckingSink checked(sink);
  const DecodeStatus status = decoder_.Decode(entry.method, entry.gp_flags, raw, checked, entry.uncompressed_size);
  if (checked.refused()) return ZipFault::kStopped;
  if (raw.failed()) return ZipFault::kReadError;
  switch (status) {
    case DecodeStatus::kOk:
      if (checked.size_bytes() != entry.uncompressed_size) return ZipFault::kSizeMismatch;
      return checked.crc() == entry.crc32 ? ZipFault::kNone : ZipFault::kCrcMismatch;
    case DecodeStatus::kTruncated:
      // A stream that ended where it should but made less than stated.
      return MarksItsEnd(entry.method) ? ZipFault::kSizeMismatch : ZipFault::kBadData;
    case DecodeStatus::kDataError: return ZipFault::kBadData;
    case DecodeStatus::kOverSize: return ZipFault::kSizeMismatch;
    case DecodeStatus::kSinkRefused: return ZipFault::kStopped;
    case DecodeStatus::kUnsupportedMethod: return ZipFault::kUnsupportedMethod;
    case DecodeStatus::kStreamEndsEarly: return fail(ZipFault::kDamaged, ZipCheck::kStreamEndsEarly);
    case DecodeStatus::kStreamRunsPast: return fail(ZipFault::kDamaged, ZipCheck::kStreamRunsPast);
  }
  return ZipFault::kInternal;
}

}  // namespace korvelin::zipkit
