#include <gtest/gtest.h>

#include <random>
#include <string>

#include "outside/decoders/decoders.h"
#include "tests/support/decoders/stream_test_writer.h"

namespace korvelin::decoders {
namespace {

using testing::BitWriter;
using testing::ShrinkCompress;

DecodeStatus UnshrinkBytes(const std::vector<uint8_t>& raw, uint64_t size, std::vector<uint8_t>* out) {
  MemorySource source(raw);
  VectorSink sink;
  DecodeStatus status = Unshrink(source, sink, size);
  *out = sink.bytes();
  return status;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Data whose strings keep changing, so the code table fills again and again.
std::vector<uint8_t> DriftingText(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    unsigned alphabet = 4 + static_cast<unsigned>((i / 20000) % 40);
    v[i] = static_cast<uint8_t>('A' + rng() % alphabet);
  }
  return v;
}

struct RoundTripCase {
  const char* what;
  std::vector<uint8_t> data;
};

std::ostream& operator<<(std::ostream& os, const RoundTripCase& c) { return os << c.what; }

class UnshrinkRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(UnshrinkRoundTrip, GivesBackWhatWasShrunk) {
  const std::vector<uint8_t>& data = GetParam().data;
  std::vector<uint8_t> out;
  EXPECT_EQ(UnshrinkBytes(ShrinkCompress(data), data.size(), &out), DecodeStatus::kOk);
  EXPECT_TRUE(out == data);
}

std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(rng());
  return v;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, UnshrinkRoundTrip,
    ::testing::Values(RoundTripCase{"one byte", Bytes("x")},
                      // "aaaa..." uses each new code at once (the code not yet in the table).
                      RoundTripCase{"run of one byte", std::vector<uint8_t>(5000, 'a')},
                      RoundTripCase{"abab", Bytes("abababababababababababab")},
                      RoundTripCase{"random bytes (code size grows to 13)", RandomBytes(40000, 1)},
                      RoundTripCase{"drifting text (many partial clears)", DriftingText(400000, 2)}));

TEST(Unshrink, NothingToDoForAnEmptyMember) {
  std::vector<uint8_t> out;
  EXPECT_EQ(UnshrinkBytes({}, 0, &out), DecodeStatus::kOk);
  EXPECT_TRUE(out.empty());
}

struct BadStreamCase {
  const char* what;
  std::vector<std::pair<uint32_t, unsigned>> codes;  // (value, bits)
  uint64_t size;
  DecodeStatus expected;
};

std::ostream& operator<<(std::ostream& os, const BadStreamCase& c) { return os << c.what; }

class UnshrinkBadStream : public ::testing::TestWithParam<BadStreamCase> {};

TEST_P(UnshrinkBadStream, EndsWithAVerdict) {
  BitWriter w;
  for (auto [value, bits] : GetParam().codes) w.Put(value, bits);
  std::vector<uint8_t> out;
  EXPECT_EQ(UnshrinkBytes(w.bytes(), GetParam().size, &out), GetParam().expected);
  EXPECT_LE(out.size(), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, UnshrinkBadStream,
    ::testing::Values(
        BadStreamCase{"first code is not a byte", {{300, 9}}, 10, DecodeStatus::kDataError},
        BadStreamCase{"unknown control code", {{'a', 9}, {256, 9}, {3, 9}}, 10, DecodeStatus::kDataError},
        BadStreamCase{"code size beyond 13 bits",
                      {{256, 9}, {1, 9}, {256, 10}, {1, 10}, {256, 11}, {1, 11}, {256, 12}, {1, 12}, {256, 13},
                       {1, 13}},
                      10,
                      DecodeStatus::kDataError},
        // 257 is the next code to be made; 300 is nobody's.
        BadStreamCase{"code not yet made", {{'a', 9}, {300, 9}}, 10, DecodeStatus::kDataError},
        BadStreamCase{"stream ends early", {{'a', 9}, {'b', 9}}, 10, DecodeStatus::kTruncated},
        BadStreamCase{"last string longer than the stated size",
                      {{'a', 9}, {'b', 9}, {257, 9}},
                      3,
                      DecodeStatus::kOverSize},
        BadStreamCase{"code made right after a clear, then the end",
                      {{'a', 9}, {'b', 9}, {256, 9}, {2, 9}, {257, 9}},
                      10,
                      DecodeStatus::kTruncated}));

TEST(Unshrink, PartialClearFreesLeavesAndReusesTheLowestFirst) {
  BitWriter w;
  // a, b, 257 ("ab", making 258 = "ba"), 259 (the code being made: "ab" + "a").
  for (uint32_t c : {uint32_t{'a'}, uint32_t{'b'}, 257u, 259u}) w.Put(c, 9);
  // 257 is the prefix of 259 and stays; the leaves 258 and 259 are freed.
  w.Put(256, 9);
  w.Put(2, 9);
  // 258 is now the lowest free code, so it is the one being made: the previous
  // string ("aba", 259 as it was) plus its first byte.
  w.Put(258, 9);
  std::vector<uint8_t> out;
  EXPECT_EQ(UnshrinkBytes(w.bytes(), 11, &out), DecodeStatus::kOk);
  EXPECT_EQ(std::string(out.begin(), out.end()), "abababa" "abaa");
}

}  // namespace
}  // namespace korvelin::decoders
