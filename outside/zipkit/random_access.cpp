#include "outside/zipkit/random_access.h"

#include <cstring>

#include "platform/host_io.h"

namespace korvelin::zipkit {

bool FdRandomAccess::ReadAt(uint64_t offset, void* buffer, size_t n) const {
  if (offset > size_ || n > size_ - offset) return false;
  const HostResult<size_t> got = ReadFullyAt(fd_, buffer, n, offset);
  return got && *got == n;
}

bool MemoryRandomAccess::ReadAt(uint64_t offset, void* buffer, size_t n) const {
  if (offset > bytes_.size() || n > bytes_.size() - offset) return false;
  std::memcpy(buffer, bytes_.data() + offset, n);
  return true;
}

}  // namespace korvelin::zipkit
