#include <gtest/gtest.h>

#include <string>

#include "outside/decoders/decoders.h"
#include "tests/support/decoders/stream_test_writer.h"

namespace korvelin::decoders {
namespace {

using testing::BitWriter;

constexpr uint8_t kDle = 144;

// A Reduce stream whose follower sets are all empty except `sets`, so every
// other byte is sent as 8 plain bits.
class ReduceStream {
 public:
  explicit ReduceStream(const std::vector<std::pair<uint8_t, std::vector<uint8_t>>>& sets = {}) {
    for (int j = 255; j >= 0; --j) {
      const std::vector<uint8_t>* set = nullptr;
      for (const auto& [owner, followers] : sets) {
        if (owner == j) set = &followers;
      }
      w_.Put(set ? static_cast<uint32_t>(set->size()) : 0, 6);
      if (set) {
        for (uint8_t b : *set) w_.Put(b, 8);
      }
    }
  }
  ReduceStream& Byte(uint32_t b) {
    w_.Put(b, 8);
    return *this;
  }
  ReduceStream& Bits(uint32_t v, unsigned n) {
    w_.Put(v, n);
    return *this;
  }
  std::vector<uint8_t>& bytes() { return w_.bytes(); }

 private:
  BitWriter w_;
};

DecodeStatus UnreduceBytes(int factor, const std::vector<uint8_t>& raw, uint64_t size, std::string* out) {
  MemorySource source(raw);
  VectorSink sink;
  DecodeStatus status = Unreduce(factor, source, sink, size);
  out->assign(sink.bytes().begin(), sink.bytes().end());
  return status;
}

class UnreduceFactor : public ::testing::TestWithParam<int> {};

TEST_P(UnreduceFactor, SplitsLengthAndDistanceByTheFactor) {
  const int factor = GetParam();
  const uint32_t length_mask = 0xffu >> factor;
  ReduceStream s;
  s.Byte('a').Byte('b').Byte('c');
  s.Byte(kDle).Byte(0);             // a literal DLE
  s.Byte(kDle).Byte(1).Byte(2);     // length 1 + 3, distance 2 + 1
  s.Byte(kDle).Byte(length_mask).Byte(2).Byte(0);  // long length: mask + 2 + 3, distance 1
  std::string expected = "abc\x90" "bc\x90" "b" + std::string(length_mask + 5, 'b');
  std::string out;
  EXPECT_EQ(UnreduceBytes(factor, s.bytes(), expected.size(), &out), DecodeStatus::kOk);
  EXPECT_EQ(out, expected);
}

TEST_P(UnreduceFactor, UsesTheHighBitsOfTheEscapeForTheDistance) {
  const int factor = GetParam();
  // Escape byte with length 0 and the lowest distance-high bit set: distance 256 + 4 + 1.
  uint32_t escape = 1u << (8 - factor);
  ReduceStream s;
  s.Byte('x').Byte(kDle).Byte(escape).Byte(4);
  std::string out;
  EXPECT_EQ(UnreduceBytes(factor, s.bytes(), 4, &out), DecodeStatus::kOk);
  // Nothing that far back yet: history before the start reads as zeros.
  EXPECT_EQ(out, std::string("x\0\0\0", 4));
}

INSTANTIATE_TEST_SUITE_P(Factors, UnreduceFactor, ::testing::Values(1, 2, 3, 4));

TEST(Unreduce, PredictsBytesFromFollowerSets) {
  ReduceStream s({{'a', {'b', 'c'}}});
  s.Byte('a');           // after byte 0 (empty set): 8 bits
  s.Bits(0, 1).Bits(1, 1);  // after 'a': follower 1 = 'c'
  s.Byte('a');           // after 'c' (empty set)
  s.Bits(1, 1).Byte('z');  // after 'a': escape to a plain byte
  std::string out;
  EXPECT_EQ(UnreduceBytes(1, s.bytes(), 4, &out), DecodeStatus::kOk);
  EXPECT_EQ(out, "acaz");
}

TEST(Unreduce, RejectsAFollowerIndexBeyondTheSet) {
  ReduceStream s({{0, {'p', 'q', 'r'}}});
  s.Bits(0, 1).Bits(3, 2);  // index 3 of a 3-byte set
  std::string out;
  EXPECT_EQ(UnreduceBytes(4, s.bytes(), 4, &out), DecodeStatus::kDataError);
}

TEST(Unreduce, ReportsEarlyEndAndOverlongMatches) {
  std::string out;
  ReduceStream short_stream;
  short_stream.Byte('a');
  EXPECT_EQ(UnreduceBytes(2, short_stream.bytes(), 5, &out), DecodeStatus::kTruncated);

  ReduceStream long_match;
  long_match.Byte('a').Byte(kDle).Byte(5).Byte(0);  // 8 bytes of "a" where 3 are stated
  EXPECT_EQ(UnreduceBytes(4, long_match.bytes(), 3, &out), DecodeStatus::kOverSize);
  EXPECT_EQ(out, "aaa");

  ReduceStream sets_cut;
  sets_cut.bytes().resize(20);  // ends inside the follower sets
  EXPECT_EQ(UnreduceBytes(1, sets_cut.bytes(), 5, &out), DecodeStatus::kTruncated);
}

TEST(Unreduce, RejectsFactorsOutsideOneToFour) {
  std::string out;
  EXPECT_EQ(UnreduceBytes(0, {}, 1, &out), DecodeStatus::kUnsupportedMethod);
  EXPECT_EQ(UnreduceBytes(5, {}, 1, &out), DecodeStatus::kUnsupportedMethod);
}

}  // namespace
}  // namespace korvelin::decoders
