#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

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

// Raw Deflate (no zlib header) of `data` by zlib itself.
std::vector<uint8_t> ZlibDeflate(const std::vector<uint8_t>& data, int level) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::vector<uint8_t> out(deflateBound(&z, data.size()) + 16);
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

DecodeStatus InflateBytes(DeflateVariant v, const std::vector<uint8_t>& raw, uint64_t size,
                          std::vector<uint8_t>* out) {
  MemorySource source(raw);
  VectorSink sink;
  DecodeStatus status = Inflate(v, source, sink, size);
  *out = sink.bytes();
  return status;
}

std::vector<uint8_t> Text(size_t n) {
  std::mt19937 rng(7);
  const char* words[] = {"file ", "area ", "upload ", "board ", "PKZIP ", "\r\n", "test "};
  std::vector<uint8_t> v;
  while (v.size() < n) {
    const char* w = words[rng() % 7];
    v.insert(v.end(), w, w + std::char_traits<char>::length(w));
  }
  v.resize(n);
  return v;
}

TEST(Inflate, AgreesWithZlibAtEveryLevel) {
  std::vector<uint8_t> noise(100000);
  std::mt19937 rng(3);
  for (auto& b : noise) b = static_cast<uint8_t>(rng());
  for (const std::vector<uint8_t>& data : {noise, Text(300000)}) {
    for (int level : {0, 1, 6, 9}) {
      SCOPED_TRACE(level);
      std::vector<uint8_t> out;
      EXPECT_EQ(InflateBytes(DeflateVariant::kDeflate, ZlibDeflate(data, level), data.size(), &out),
                DecodeStatus::kOk);
      EXPECT_TRUE(out == data);
    }
  }
}

// A Deflate64 stream in one block with the fixed codes.
std::vector<uint8_t> FixedBlock(const std::vector<LzOp>& ops, bool deflate64) {
  BitWriter w;
  w.Put(1, 1);  // final
  w.Put(1, 2);  // fixed codes
  auto symbol = [&](uint32_t s) {
    if (s < 144) {
      w.PutMsbFirst(0x30 + s, 8);
    } else if (s < 256) {
      w.PutMsbFirst(0x190 + s - 144, 9);
    } else if (s < 280) {
      w.PutMsbFirst(s - 256, 7);
    } else {
      w.PutMsbFirst(0xc0 + s - 280, 8);
    }
  };
  static const uint16_t kBase[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const uint8_t kExtra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                   2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const uint32_t kDistBase[] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                       49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                       2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
  for (const LzOp& op : ops) {
    if (op.literal) {
      symbol(op.byte);
      continue;
    }
    if (deflate64 && op.length > 258) {
      symbol(285);
      w.Put(op.length - 3, 16);
    } else {
      int i = 27;
      while (op.length < kBase[i]) --i;
      if (!deflate64 && op.length == 258) i = 28;
      symbol(257 + i);
      w.Put(op.length - kBase[i], kExtra[i]);
    }
    int d = 31;
    while (op.distance < kDistBase[d]) --d;
    w.PutMsbFirst(d, 5);
    w.Put(op.distance - kDistBase[d], d < 4 ? 0 : d / 2 - 1);
  }
  symbol(256);
  return w.bytes();
}

std::vector<LzOp> FarReachingOps() {
  std::vector<LzOp> ops;
  std::mt19937 rng(5);
  for (int i = 0; i < 50000; ++i) ops.push_back(Lit(static_cast<uint8_t>(rng())));
  ops.push_back(Match(33000, 300));    // distance code 30, length code 285 with 16 extra bits
  ops.push_back(Match(50000, 65538));  // distance code 31, the longest length
  ops.push_back(Match(65536, 258));    // the farthest distance
  return ops;
}

TEST(Inflate, Deflate64ReachesSixtyFourKilobytesBackAndFar) {
  std::vector<LzOp> ops = FarReachingOps();
  std::vector<uint8_t> expected = ApplyLz(ops);
  std::vector<uint8_t> out;
  EXPECT_EQ(InflateBytes(DeflateVariant::kDeflate64, FixedBlock(ops, true), expected.size(), &out),
            DecodeStatus::kOk);
  EXPECT_TRUE(out == expected);
}

TEST(Inflate, PlainDeflateRefusesTheDeflate64Codes) {
  std::vector<uint8_t> out;
  // Distance code 30 is not Deflate.
  std::vector<LzOp> ops = FarReachingOps();
  ops.resize(50000);
  ops.push_back(Match(33000, 10));
  EXPECT_EQ(InflateBytes(DeflateVariant::kDeflate, FixedBlock(ops, false), 50010, &out),
            DecodeStatus::kDataError);
  // Code 285 is 258 in Deflate, 3 + 16 bits in Deflate64.
  std::vector<LzOp> run = {Lit('z'), Match(1, 258)};
  EXPECT_EQ(InflateBytes(DeflateVariant::kDeflate, FixedBlock(run, false), 259, &out), DecodeStatus::kOk);
  EXPECT_EQ(out, std::vector<uint8_t>(259, 'z'));
}

TEST(Inflate, ChecksTheStreamAgainstTheStatedSize) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> raw = FixedBlock({Lit('a'), Lit('b'), Match(2, 10)}, true);
  EXPECT_EQ(InflateBytes(DeflateVariant::kDeflate64, raw, 12, &out), DecodeStatus::kOk);
  EXPECT_EQ(InflateBytes(DeflateVariant::kDeflate64, raw, 13, &out), DecodeStatus::kDataError);  // ended short
  EXPECT_EQ(InflateBytes(DeflateVariant::kDeflate64, raw, 7, &out), DecodeStatus::kOverSize);
  EXPECT_EQ(out.size(), 7u);
  raw.pop_back();
  EXPECT_EQ(InflateBytes(DeflateVariant::kDeflate64, raw, 12, &out), DecodeStatus::kTruncated);
  // A distance before the start of the data.
  EXPECT_EQ(InflateBytes(DeflateVariant::kDeflate64, FixedBlock({Lit('a'), Match(2, 3)}, true), 4, &out),
            DecodeStatus::kDataError);
  // Block type 3 does not exist.
  EXPECT_EQ(InflateBytes(DeflateVariant::kDeflate64, {0x07, 0x00}, 4, &out), DecodeStatus::kDataError);
  // A stored block whose length check fails.
  EXPECT_EQ(InflateBytes(DeflateVariant::kDeflate64, {0x01, 0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c'}, 3, &out),
            DecodeStatus::kDataError);
  EXPECT_EQ(InflateBytes(DeflateVariant::kDeflate64, {0x01, 0x03, 0x00, 0xfc, 0xff, 'a', 'b', 'c'}, 3, &out),
            DecodeStatus::kOk);
}

}  // namespace
}  // namespace korvelin::decoders
