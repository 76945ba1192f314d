// Damaged, truncated and random input: every decoder must end with a verdict,
// never write more than the stated size, and stop when the sink says so.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "outside/decoders/decoders.h"
#include "tests/support/decoders/zip_test_reader.h"
#include "tests/support/shared_corpus.h"

namespace korvelin::decoders {
namespace {

using testing::ReadWholeFile;
using testing::ReadZipMembers;
using testing::ZipMember;

// The archives of other projects' test suites lie in the shared corpus: the
// valid ones under "legacy", the damaged ones under "public".
std::string CorpusFile(std::string_view folder, const std::string& name) {
  const auto dir = ::korvelin::testing::SharedCorpusDir(folder);
  return dir ? *dir + "/" + name : std::string();
}

bool HaveCorpus(std::string_view folder) { return ::korvelin::testing::SharedCorpusDir(folder).has_value(); }
constexpr const char* kNoCorpus = "the shared corpus is not here (KORVELIN_SHARED_CORPUS)";

// Counts what arrives and refuses everything after `limit` bytes.
class LimitedSink final : public ByteSink {
 public:
  explicit LimitedSink(uint64_t limit = UINT64_MAX) : limit_(limit) {}
  bool Write(const uint8_t*, size_t n) override {
    if (refused_) ++writes_after_refusal_;
    received_ += n;
    if (received_ > limit_) refused_ = true;
    return !refused_;
  }
  uint64_t received() const { return received_; }
  int writes_after_refusal() const { return writes_after_refusal_; }

 private:
  uint64_t limit_;
  uint64_t received_ = 0;
  bool refused_ = false;
  int writes_after_refusal_ = 0;
};

// Every compressed member of the test archives (Stored ones left out).
std::vector<ZipMember> CompressedMembers() {
  std::vector<ZipMember> all;
  for (const char* name : {"ZR_SHRNK.ZIP", "ZR_REDUC.ZIP", "ZR_IMPLD.ZIP", "SC_SHRNK.ZIP", "SC_RED1.ZIP",
                           "SC_RED2.ZIP", "SC_RED3.ZIP", "SC_RED4.ZIP", "SC_IMPLD.ZIP", "SC_DEF64.ZIP"}) {
    auto members = ReadZipMembers(ReadWholeFile(CorpusFile("legacy", name)));
    EXPECT_TRUE(members.has_value()) << name;
    if (!members) continue;
    for (ZipMember& m : *members) {
      if (m.method != 0) all.push_back(std::move(m));
    }
  }
  return all;
}

DecodeStatus DecodeRaw(const ZipMember& m, const std::vector<uint8_t>& raw, uint64_t size, LimitedSink& sink) {
  MemorySource source(raw);
  return Decode(m.method, m.flags, source, sink, size);
}

TEST(Hostile, CutStreamsAreNeverTakenForWhole) {
  if (!HaveCorpus("legacy")) GTEST_SKIP() << kNoCorpus;
  for (const ZipMember& m : CompressedMembers()) {
    for (size_t keep : {size_t{0}, size_t{1}, m.raw.size() / 3, m.raw.size() / 2, m.raw.size() - 1}) {
      SCOPED_TRACE(m.name + " cut to " + std::to_string(keep));
      std::vector<uint8_t> cut(m.raw.begin(), m.raw.begin() + static_cast<std::ptrdiff_t>(keep));
      LimitedSink sink;
      DecodeStatus status = DecodeRaw(m, cut, m.uncompressed_size, sink);
      EXPECT_TRUE(status == DecodeStatus::kTruncated || status == DecodeStatus::kDataError)
          << DecodeStatusName(status);
      EXPECT_LE(sink.received(), m.uncompressed_size);
    }
  }
}

TEST(Hostile, FlippedBitsNeverOverrunTheStatedSize) {
  if (!HaveCorpus("legacy")) GTEST_SKIP() << kNoCorpus;
  std::mt19937 rng(11);
  for (const ZipMember& m : CompressedMembers()) {
    for (int round = 0; round < 20; ++round) {
      std::vector<uint8_t> raw = m.raw;
      size_t at = rng() % raw.size();
      raw[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
      SCOPED_TRACE(m.name + " bit flipped at " + std::to_string(at));
      LimitedSink sink;
      (void)DecodeRaw(m, raw, m.uncompressed_size, sink);
      EXPECT_LE(sink.received(), m.uncompressed_size);
    }
  }
}

TEST(Hostile, RandomBytesEndWithAVerdictForEveryMethod) {
  std::mt19937 rng(13);
  struct MethodFlags {
    int method;
    uint16_t flags;
  };
  const MethodFlags kMethods[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {6, 2},
                                  {6, 4}, {6, 6}, {8, 0}, {9, 0}};
  for (const MethodFlags& mf : kMethods) {
    for (size_t len : {size_t{0}, size_t{1}, size_t{3}, size_t{100}, size_t{5000}}) {
      for (uint64_t size : {uint64_t{0}, uint64_t{1}, uint64_t{4000}, uint64_t{1} << 31}) {
        std::vector<uint8_t> raw(len);
        for (auto& b : raw) b = static_cast<uint8_t>(rng());
        SCOPED_TRACE("method " + std::to_string(mf.method) + " flags " + std::to_string(mf.flags) + ", " +
                     std::to_string(len) + " bytes, stated " + std::to_string(size));
        MemorySource source(raw);
        LimitedSink sink;
        DecodeStatus status = Decode(mf.method, mf.flags, source, sink, size);
        EXPECT_LE(sink.received(), size);
        if (size == 0 && mf.method != 8 && mf.method != 9) {
          EXPECT_EQ(status, DecodeStatus::kOk);
        }
        if (size == (uint64_t{1} << 31)) {
          EXPECT_NE(status, DecodeStatus::kOk);
        }
      }
    }
  }
}

TEST(Hostile, TheSinkCanStopEveryDecoder) {
  if (!HaveCorpus("legacy")) GTEST_SKIP() << kNoCorpus;
  for (const ZipMember& m : CompressedMembers()) {
    if (m.uncompressed_size < 20000) continue;
    SCOPED_TRACE(m.name);
    LimitedSink sink(10000);
    MemorySource source(m.raw);
    EXPECT_EQ(Decode(m.method, m.flags, source, sink, m.uncompressed_size), DecodeStatus::kSinkRefused);
    EXPECT_EQ(sink.writes_after_refusal(), 0);
  }
}

TEST(Hostile, AShorterStatedSizeGivesExactlyThatMuch) {
  if (!HaveCorpus("legacy")) GTEST_SKIP() << kNoCorpus;
  for (const ZipMember& m : CompressedMembers()) {
    SCOPED_TRACE(m.name);
    MemorySource full_source(m.raw);
    VectorSink full;
    ASSERT_EQ(Decode(m.method, m.flags, full_source, full, m.uncompressed_size), DecodeStatus::kOk);
    const uint64_t half = m.uncompressed_size / 2;
    MemorySource source(m.raw);
    VectorSink part;
    DecodeStatus status = Decode(m.method, m.flags, source, part, half);
    // The methods without an end marker stop there; Deflate64 knows it had more.
    if (m.method == 9) {
      EXPECT_EQ(status, DecodeStatus::kOverSize);
    } else {
      EXPECT_TRUE(status == DecodeStatus::kOk || status == DecodeStatus::kOverSize);
    }
    ASSERT_EQ(part.bytes().size(), half);
    EXPECT_TRUE(std::equal(part.bytes().begin(), part.bytes().end(), full.bytes().begin()));
  }
}

struct BadArchiveCase {
  const char* archive;
  DecodeStatus expected;
  uint32_t decoded_crc32;  // what the damaged stream decodes to, 0 if it does not
};

std::ostream& operator<<(std::ostream& os, const BadArchiveCase& c) { return os << c.archive; }

class BadArchive : public ::testing::TestWithParam<BadArchiveCase> {};

TEST_P(BadArchive, FailsTheTest) {
  if (!HaveCorpus("public")) GTEST_SKIP() << kNoCorpus;
  auto members = ReadZipMembers(ReadWholeFile(CorpusFile("public", GetParam().archive)));
  ASSERT_TRUE(members.has_value());
  ASSERT_EQ(members->size(), 1u);
  const ZipMember& m = members->front();
  MemorySource source(m.raw);
  Crc32Sink crc;
  EXPECT_EQ(DecodeAndCheck(m.method, m.flags, source, crc, m.uncompressed_size, m.crc32), GetParam().expected);
  EXPECT_LE(crc.size_bytes(), m.uncompressed_size);
  if (GetParam().decoded_crc32 != 0) {
    EXPECT_EQ(crc.crc32(), GetParam().decoded_crc32);
  }
}

INSTANTIATE_TEST_SUITE_P(OneBitFlipped, BadArchive,
                         ::testing::Values(BadArchiveCase{"BADSHRNK.ZIP", DecodeStatus::kCrcMismatch, 0},
                                           BadArchiveCase{"BADREDUC.ZIP", DecodeStatus::kCrcMismatch, 0xc23a4054},
                                           BadArchiveCase{"BADIMPLD.ZIP", DecodeStatus::kOverSize, 0}));

TEST(Hostile, Deflate64FuzzCaseClaimingAGigabyteFailsFast) {
  // The archive's only readable part is its local header; the data follows it.
  if (!HaveCorpus("public")) GTEST_SKIP() << kNoCorpus;
  std::vector<uint8_t> zip = ReadWholeFile(CorpusFile("public", "ZR_D64OB.ZIP"));
  ASSERT_GT(zip.size(), 30u);
  ASSERT_EQ(testing::Le16(zip, 8), 9u);
  size_t data = 30 + testing::Le16(zip, 26) + testing::Le16(zip, 28);
  ASSERT_LT(data, zip.size());
  std::vector<uint8_t> raw(zip.begin() + static_cast<std::ptrdiff_t>(data), zip.end());
  MemorySource source(raw);
  LimitedSink sink;
  DecodeStatus status = Decode(9, 0, source, sink, testing::Le32(zip, 22));
  EXPECT_TRUE(status == DecodeStatus::kDataError || status == DecodeStatus::kTruncated) << DecodeStatusName(status);
  EXPECT_LT(sink.received(), 1u << 20);
}

TEST(Decode, SaysWhichMethodsItDoesNotKnow) {
  for (int method : {7, 10, 12, 14, 18, 19, 95, 96, 97, 98, 99, -1, 65535}) {
    MemorySource source({});
    VectorSink sink;
    EXPECT_FALSE(IsSupportedMethod(method));
    EXPECT_EQ(Decode(method, 0, source, sink, 10), DecodeStatus::kUnsupportedMethod) << method;
  }
}

TEST(Decode, StoredMembersAreCopied) {
  const std::vector<uint8_t> data = {1, 2, 3, 4, 5};
  MemorySource source(data);
  VectorSink sink;
  EXPECT_EQ(DecodeAndCheck(0, 0, source, sink, 5, Crc32(0, data.data(), data.size())), DecodeStatus::kOk);
  EXPECT_EQ(sink.bytes(), data);
  MemorySource short_source(data);
  EXPECT_EQ(Decode(0, 0, short_source, sink, 6), DecodeStatus::kTruncated);
}

}  // namespace
}  // namespace korvelin::decoders
