#include "outside/zipkit/random_access.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace korvelin::zipkit {

bool FdRandomAccess::ReadAt(uint64_t offset, void* buffer, size_t n) const {
  if (offset > size_ || n > size_ - offset) return false;
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < n) {
    const ssize_t got = pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

bool MemoryRandomAccess::ReadAt(uint64_t offset, void* buffer, size_t n) const {
  if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
  std::memcpy(buffer, bytes_.data() + offset, n);
  return true;
}

}  // namespace korvelin::zipkit
