#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Random reads of a file or a buffer: how the archive readers see an archive.
namespace korvelin::zipkit {

class RandomAccess {
 public:
  virtual ~RandomAccess() = default;
  virtual uint64_t size() const = 0;
  // Reads exactly n bytes at offset; false on a short read or an error.
  virtual bool ReadAt(uint64_t offset, void* buffer, size_t n) const = 0;
};

class FdRandomAccess final : public RandomAccess {
 public:
  FdRandomAccess(int fd, uint64_t size_bytes) : fd_(fd), size_(size_bytes) {}
  uint64_t size() const override { return size_; }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) const override;

 private:
  int fd_;
  uint64_t size_;
};

class MemoryRandomAccess final : public RandomAccess {
 public:
  explicit MemoryRandomAccess(std::string_view bytes) : bytes_(bytes) {}
  uint64_t size() const override { return bytes_.size(); }
  bool ReadAt(uint64_t offset, void* buffer, size_t n) const override;

 private:
  std::string_view bytes_;
};

}  // namespace korvelin::zipkit
