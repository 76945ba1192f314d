#pragma once

// Test-only stream builders: an LSB-first bit writer, a Shrink compressor (to
// make large and awkward Shrink streams, partial clears included), and a ZIP
// writer for feeding other tools the same data.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "outside/decoders/decoders.h"

namespace korvelin::decoders::testing {

class BitWriter {
 public:
  // Appends the low `n` bits of `v`, least significant first.
  void Put(uint32_t v, unsigned n) {
    for (unsigned i = 0; i < n; ++i) PutBit((v >> i) & 1);
  }
  // Appends the low `n` bits of `v`, most significant first (Huffman codes).
  void PutMsbFirst(uint32_t v, unsigned n) {
    for (unsigned i = n; i-- > 0;) PutBit((v >> i) & 1);
  }
  void PutBit(uint32_t bit) {
    if (used_ == 0) bytes_.push_back(0);
    bytes_.back() |= static_cast<uint8_t>((bit & 1) << used_);
    used_ = (used_ + 1) & 7;
  }
  void AlignToByte() { used_ = 0; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  unsigned used_ = 0;
};

// LZW as Shrink defines it: grows the code size by explicit request and, when
// the table is full, asks for a partial clear before adding the next code.
// Known limit: Info-ZIP's unzip rejects some long outputs of this compressor
// (past several partial clears) that our decoder reads back; real PKZIP streams
// decode the same in both. Use it for round trips, not as a reference encoder.
inline std::vector<uint8_t> ShrinkCompress(const std::vector<uint8_t>& data) {
  constexpr uint32_t kCodes = 8192, kFirst = 257;
  BitWriter out;
  if (data.empty()) return {};
  std::vector<uint16_t> prefix(kCodes, 0);
  std::vector<bool> in_use(kCodes, false);
  for (uint32_t c = 0; c < 256; ++c) in_use[c] = true;
  std::map<std::pair<uint32_t, uint8_t>, uint32_t> child;
  std::vector<std::pair<uint32_t, uint8_t>> key_of(kCodes);
  uint32_t next_free = kFirst;
  unsigned bits = 9;

  auto emit = [&](uint32_t code) {
    while (code >= (1u << bits)) {
      out.Put(256, bits);
      out.Put(1, bits);
      ++bits;
    }
    out.Put(code, bits);
  };
  auto partial_clear = [&] {
    out.Put(256, bits);
    out.Put(2, bits);
    std::vector<bool> parent(kCodes, false);
    for (uint32_t c = kFirst; c < kCodes; ++c) {
      if (in_use[c]) parent[prefix[c]] = true;
    }
    for (uint32_t c = kFirst; c < kCodes; ++c) {
      if (in_use[c] && !parent[c]) {
        in_use[c] = false;
        child.erase(key_of[c]);
      }
    }
    next_free = kFirst;
    while (next_free < kCodes && in_use[next_free]) ++next_free;
  };

  uint32_t w = data[0];
  for (size_t i = 1; i < data.size(); ++i) {
    uint8_t k = data[i];
    auto it = child.find({w, k});
    if (it != child.end()) {
      w = it->second;
      continue;
    }
    emit(w);
    if (next_free >= kCodes) partial_clear();
    if (next_free < kCodes) {
      prefix[next_free] = static_cast<uint16_t>(w);
      in_use[next_free] = true;
      key_of[next_free] = {w, k};
      child[{w, k}] = next_free;
      while (next_free < kCodes && in_use[next_free]) ++next_free;
    }
    w = k;
  }
  emit(w);
  return out.bytes();
}

struct ZipEntryToWrite {
  std::string name;
  uint16_t method = 0;
  uint16_t flags = 0;
  std::vector<uint8_t> raw;  // compressed data
  uint32_t size = 0;
  uint32_t crc = 0;
};

// An archive of already compressed members (no data descriptors, no extra
// fields), as any unzip reads it.
inline std::vector<uint8_t> ZipOf(const std::vector<ZipEntryToWrite>& entries) {
  std::vector<uint8_t> z, central;
  auto u16 = [](std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(static_cast<uint8_t>(x));
    v.push_back(static_cast<uint8_t>(x >> 8));
  };
  auto u32 = [&](std::vector<uint8_t>& v, uint32_t x) {
    u16(v, x & 0xffff);
    u16(v, x >> 16);
  };
  for (const ZipEntryToWrite& e : entries) {
    const uint32_t version = e.method <= 6 ? 10 : 20;
    const uint32_t offset = static_cast<uint32_t>(z.size());
    for (std::vector<uint8_t>* v : {&z, &central}) {
      const bool cd = v == &central;
      u32(*v, cd ? 0x02014b50 : 0x04034b50);
      if (cd) u16(*v, version);
      u16(*v, version);
      u16(*v, e.flags);
      u16(*v, e.method);
      u16(*v, 0);
      u16(*v, 0x21);  // 1980-01-01
      u32(*v, e.crc);
      u32(*v, static_cast<uint32_t>(e.raw.size()));
      u32(*v, e.size);
      u16(*v, static_cast<uint32_t>(e.name.size()));
      u16(*v, 0);
      if (cd) {
        u16(*v, 0);
        u16(*v, 0);
        u16(*v, 0);
        u32(*v, 0);
        u32(*v, offset);
      }
      v->insert(v->end(), e.name.begin(), e.name.end());
    }
    z.insert(z.end(), e.raw.begin(), e.raw.end());
  }
  const uint32_t central_at = static_cast<uint32_t>(z.size());
  z.insert(z.end(), central.begin(), central.end());
  u32(z, 0x06054b50);
  u16(z, 0);
  u16(z, 0);
  u16(z, static_cast<uint32_t>(entries.size()));
  u16(z, static_cast<uint32_t>(entries.size()));
  u32(z, static_cast<uint32_t>(central.size()));
  u32(z, central_at);
  u16(z, 0);
  return z;
}

}  // namespace korvelin::decoders::testing
