#include "outside/zipkit/eocd_comment.h"

#include "outside/zipkit/file_range_copy.h"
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

ZipFault CopyWithComment(int src_fd, const ArchiveLayout& layout, int dst_fd, std::string_view comment) {
  if (ZipFault f = CopyFileRange(src_fd, 0, layout.eocd_offset + kEndRecordBytes, dst_fd, 0); f != ZipFault::kNone)
    return f;
  return PutComment(dst_fd, layout.eocd_offset, comment);
}

}  // namespace korvelin::zipkit
