#include "outside/zipkit/file_range_copy.h"

#include <algorithm>
#include <vector>

#include "platform/host_io.h"

namespace korvelin::zipkit {

ZipFault CopyFileRange(int src_fd, uint64_t from, uint64_t length, int dst_fd, uint64_t to) {
  std::vector<uint8_t> buffer(64 * 1024);
  for (uint64_t done = 0; done < length;) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), length - done));
    const HostResult<size_t> got = ReadFullyAt(src_fd, buffer.data(), want, from + done);
    if (!got) return ZipFault::kReadError;
    if (*got == 0) return ZipFault::kTruncated;
    if (const HostStatus written = WriteFullyAt(dst_fd, buffer.data(), *got, to + done); !written)
      return FaultFromHost(written.error());
    done += *got;
  }
  return ZipFault::kNone;
}

}  // namespace korvelin::zipkit
