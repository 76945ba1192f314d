#pragma once

// Test-only: LZ77 operations and the plain reference result they stand for, so
// the Implode and Deflate64 tests can build streams and know what they mean.

#include <cstdint>
#include <vector>

namespace korvelin::decoders::testing {

struct LzOp {
  bool literal;
  uint8_t byte;
  uint32_t distance;
  uint32_t length;
};

inline LzOp Lit(uint8_t b) { return {true, b, 0, 0}; }
inline LzOp Match(uint32_t distance, uint32_t length) { return {false, 0, distance, length}; }

// History before the start reads as zeros (what Implode and Reduce expect).
inline std::vector<uint8_t> ApplyLz(const std::vector<LzOp>& ops) {
  std::vector<uint8_t> out;
  for (const LzOp& op : ops) {
    if (op.literal) {
      out.push_back(op.byte);
      continue;
    }
    for (uint32_t i = 0; i < op.length; ++i) {
      out.push_back(out.size() >= op.distance ? out[out.size() - op.distance] : 0);
    }
  }
  return out;
}

}  // namespace korvelin::decoders::testing
