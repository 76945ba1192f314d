#include <gtest/gtest.h>

#include "outside/decoders/decoders.h"
#include "tests/support/decoders/lz_test_model.h"
#include "tests/support/decoders/stream_test_writer.h"

namespace korvelin::decoders {
namespace {

using testing::ApplyLz;
using testing::BitWriter;
using testing::Lit;
using testing::LzOp;
using testing::Match;

// A tree where all `symbols` share one code length: symbol i then has the code
// symbols - 1 - i, first bit first (codes are handed out from the last symbol up).
void UniformTree(BitWriter& w, unsigned symbols, unsigned bits) {
  w.Put(symbols / 16 - 1, 8);
  for (unsigned i = 0; i < symbols / 16; ++i) w.Put(((16 - 1) << 4) | (bits - 1), 8);
}
void UniformCode(BitWriter& w, unsigned symbols, unsigned bits, uint32_t symbol) {
  w.PutMsbFirst(symbols - 1 - symbol, bits);
}

std::vector<uint8_t> ImplodeStream(uint16_t flags, const std::vector<LzOp>& ops) {
  const bool literal_tree = flags & kImplodeLiteralTree;
  const unsigned low_bits = (flags & kImplode8kDictionary) ? 7 : 6;
  const uint32_t min_match = literal_tree ? 3 : 2;
  BitWriter w;
  if (literal_tree) UniformTree(w, 256, 8);
  UniformTree(w, 64, 6);  // lengths
  UniformTree(w, 64, 6);  // distances
  for (const LzOp& op : ops) {
    if (op.literal) {
      w.PutBit(1);
      if (literal_tree) {
        UniformCode(w, 256, 8, op.byte);
      } else {
        w.Put(op.byte, 8);
      }
      continue;
    }
    w.PutBit(0);
    uint32_t d = op.distance - 1;
    w.Put(d & ((1u << low_bits) - 1), low_bits);
    UniformCode(w, 64, 6, d >> low_bits);
    uint32_t len = op.length - min_match;
    if (len >= 63) {
      UniformCode(w, 64, 6, 63);
      w.Put(len - 63, 8);
    } else {
      UniformCode(w, 64, 6, len);
    }
  }
  return w.bytes();
}

class ExplodeFlags : public ::testing::TestWithParam<uint16_t> {};

TEST_P(ExplodeFlags, FollowsTheWindowAndTreeFlags) {
  const uint16_t flags = GetParam();
  const bool big = flags & kImplode8kDictionary;
  const uint32_t min_match = (flags & kImplodeLiteralTree) ? 3 : 2;
  std::vector<LzOp> ops = {Lit('a'), Lit('b'), Lit(0x90), Lit(0xff), Match(2, min_match), Match(3, min_match + 62),
                           Match(4, min_match + 63 + 255)};
  for (int i = 0; i < 300; ++i) ops.push_back(Lit(static_cast<uint8_t>(i * 7)));
  ops.push_back(Match(big ? 8192 : 4096, 20));  // the farthest each window reaches
  ops.push_back(Match(big ? 200 : 100, min_match));  // needs the distance tree's high bits
  std::vector<uint8_t> expected = ApplyLz(ops);

  std::vector<uint8_t> raw = ImplodeStream(flags, ops);
  MemorySource source(raw);
  VectorSink sink;
  EXPECT_EQ(Explode(flags, source, sink, expected.size()), DecodeStatus::kOk);
  EXPECT_TRUE(sink.bytes() == expected);
}

INSTANTIATE_TEST_SUITE_P(Flags, ExplodeFlags,
                         ::testing::Values(0x0000, kImplode8kDictionary, kImplodeLiteralTree,
                                           kImplode8kDictionary | kImplodeLiteralTree));

DecodeStatus ExplodeRaw(uint16_t flags, const std::vector<uint8_t>& raw, uint64_t size) {
  MemorySource source(raw);
  VectorSink sink;
  DecodeStatus status = Explode(flags, source, sink, size);
  EXPECT_LE(sink.bytes().size(), size);
  return status;
}

TEST(Explode, RejectsBrokenTrees) {
  {
    BitWriter w;  // 64 symbols of 5 bits: twice as many codes as 5 bits hold
    UniformTree(w, 64, 5);
    UniformTree(w, 64, 6);
    w.Put(0, 32);
    EXPECT_EQ(ExplodeRaw(0, w.bytes(), 10), DecodeStatus::kDataError);
  }
  {
    BitWriter w;  // 80 lengths for a 64-symbol tree
    w.Put(4, 8);
    for (int i = 0; i < 5; ++i) w.Put(0xf5, 8);
    w.Put(0, 32);
    EXPECT_EQ(ExplodeRaw(0, w.bytes(), 10), DecodeStatus::kDataError);
  }
  {
    BitWriter w;  // 48 lengths for a 64-symbol tree
    w.Put(2, 8);
    for (int i = 0; i < 3; ++i) w.Put(0xf5, 8);
    w.Put(0, 32);
    EXPECT_EQ(ExplodeRaw(0, w.bytes(), 10), DecodeStatus::kDataError);
  }
  {
    BitWriter w;  // ends inside the second tree
    UniformTree(w, 64, 6);
    w.Put(3, 8);
    EXPECT_EQ(ExplodeRaw(0, w.bytes(), 10), DecodeStatus::kTruncated);
  }
}

TEST(Explode, ReportsEarlyEndAndOverlongMatches) {
  std::vector<uint8_t> raw = ImplodeStream(0, {Lit('a'), Match(1, 10)});
  EXPECT_EQ(ExplodeRaw(0, raw, 5), DecodeStatus::kOverSize);
  EXPECT_EQ(ExplodeRaw(0, raw, 11), DecodeStatus::kOk);
  EXPECT_EQ(ExplodeRaw(0, raw, 12), DecodeStatus::kTruncated);
}

}  // namespace
}  // namespace korvelin::decoders
