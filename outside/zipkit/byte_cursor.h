#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "outside/zipkit/zip_format.h"

// Little-endian fields one after another, as the records of an archive lay
// them out: read with a cursor that never reads past its bytes, written by
// appending.
namespace korvelin::zipkit {

// Reads fields in sequence from bytes it does not own. A read that would run
// past the end gives 0 (or no bytes), moves the cursor to the end and marks it
// short, so a header can be read whole and checked once.
class ByteCursor {
 public:
  ByteCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  explicit ByteCursor(std::string_view bytes)
      : ByteCursor(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}

  uint16_t U16() {
    const uint8_t* p = Take(2);
    return p ? LoadU16(p) : 0;
  }
  uint32_t U32() {
    const uint8_t* p = Take(4);
    return p ? LoadU32(p) : 0;
  }
  uint64_t U64() {
    const uint8_t* p = Take(8);
    return p ? LoadU64(p) : 0;
  }
  std::string_view Bytes(size_t n) {
    const uint8_t* p = Take(n);
    return p ? std::string_view(reinterpret_cast<const char*>(p), n) : std::string_view();
  }
  void Skip(size_t n) { (void)Take(n); }

  size_t pos() const { return pos_; }
  size_t left() const { return size_ - pos_; }
  // Whether any read ran past the end.
  bool ran_short() const { return ran_short_; }

 private:
  const uint8_t* Take(size_t n) {
    if (n > left()) {
      ran_short_ = true;
      pos_ = size_;
      return nullptr;
    }
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool ran_short_ = false;
};

inline void AppendU16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xFF));
  out.push_back(static_cast<char>(v >> 8));
}
inline void AppendU32(std::string& out, uint32_t v) {
  AppendU16(out, static_cast<uint16_t>(v));
  AppendU16(out, static_cast<uint16_t>(v >> 16));
}
inline void AppendU64(std::string& out, uint64_t v) {
  AppendU32(out, static_cast<uint32_t>(v));
  AppendU32(out, static_cast<uint32_t>(v >> 32));
}

}  // namespace korvelin::zipkit
