#include "outside/zipkit/eocd_comment.h"

#include <algorithm>
#include <vector>

#include "outside/zipkit/zip_records.h"
#include "platform/host_io.h"

namespace korvelin::zipkit {
namespace {

ZipFault WriteAt(int fd, const void* data, size_t n, uint64_t offset) {
  const HostStatus written = WriteFullyAt(fd, data, n, offset);
  return written ? ZipFault::kNone : FaultFromHost(written.error());
}

// Sets the comment of the end record at `record` and cuts the file after it.
ZipFault PutComment(int fd, uint64_t record, std::string_view comment) {
  if (comment.size() > kMaxCommentBytes) return ZipFault::kDamaged;
  uint8_t length[2];
  StoreU16(length, static_cast<uint16_t>(comment.size()));
  if (ZipFault f = WriteAt(fd, length, 2, record + kEndRecordCommentLengthAt); f != ZipFault::kNone) return f;
  if (ZipFault f = WriteAt(fd, comment.data(), comment.size(), record + kEndRecordBytes); f != ZipFault::kNone) return f;
  if (const HostStatus cut = TruncateFile(fd, record + kEndRecordBytes + comment.size()); !cut)
    return FaultFromHost(cut.error());
  return ZipFault::kNone;
}

}  // namespace

ZipFault AppendEndRecordComment(int fd, uint64_t end, std::string_view comment) {
  if (end < kEndRecordBytes) return ZipFault::kInternal;
  const uint64_t record = end - kEndRecordBytes;
  uint8_t bytes[kEndRecordBytes];
  const HostResult<size_t> got = ReadFullyAt(fd, bytes, sizeof bytes, record);
  if (!got || *got != sizeof bytes) return ZipFault::kReadError;
  // libzip was told to write no comment; anything else means the end is not
  // where we think, and writing there would damage the archive.
  ByteCursor in(bytes, sizeof bytes);
  const auto fields = ReadEndRecord(in);
  if (!fields || fields->comment_bytes != 0) return ZipFault::kInternal;
  return PutComment(fd, record, comment);
}

ZipFault CopyFileRange(int src_fd, uint64_t from, uint64_t length, int dst_fd, uint64_t to) {
  std::vector<uint8_t> buffer(64 * 1024);
  for (uint64_t done = 0; done < length;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - done));
    const HostResult<size_t> got = ReadFullyAt(src_fd, buffer.data(), want, from + done);
    if (!got) return ZipFault::kReadError;
    if (*got == 0) return ZipFault::kTruncated;
    if (ZipFault f = WriteAt(dst_fd, buffer.data(), *got, to + done); f != ZipFault::kNone) return f;
    done += *got;
  }
  return ZipFault::kNone;
}

ZipFault CopyWithComment(int src_fd, const ArchiveLayout& layout, int dst_fd, std::string_view comment) {
  if (ZipFault f = CopyFileRange(src_fd, 0, layout.eocd_offset + kEndRecordBytes, dst_fd, 0); f != ZipFault::kNone)
    return f;
  return PutComment(dst_fd, layout.eocd_offset, comment);
}

}  // namespace korvelin::zipkit
