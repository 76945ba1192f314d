// Every member of the MIT-licensed legacy archives of the shared corpus must
// decode to the CRC-32 of its central directory (values as listed with the
// corpus). Skipped where the corpus is not at hand.

#include <gtest/gtest.h>
#include <zip.h>

#include <string>

#include "outside/decoders/decoders.h"
#include "tests/support/decoders/zip_test_reader.h"
#include "tests/support/shared_corpus.h"

namespace korvelin::decoders {
namespace {

using testing::ReadWholeFile;
using testing::ReadZipMembers;
using testing::ZipMember;

struct CorpusCase {
  const char* archive;
  const char* member;
  int method;
  uint16_t flags;
  uint32_t size;
  uint32_t crc32;
};

std::ostream& operator<<(std::ostream& os, const CorpusCase& c) {
  return os << c.archive << ":" << c.member << " (method " << c.method << ")";
}

// The member whose name is in CP437; found by method, size and CRC instead.
constexpr const char* kCp437Name = "";

const CorpusCase kCorpus[] = {
    {"ZR_SHRNK.ZIP", "FIRST.TXT", 1, 0x0000, 1092, 0x22957a6e},
    {"ZR_REDUC.ZIP", "first.txt", 5, 0x0000, 1092, 0x22957a6e},
    {"ZR_IMPLD.ZIP", "first.txt", 6, 0x0006, 1092, 0x22957a6e},
    {"SC_SHRNK.ZIP", "TECT.TXT", 1, 0x0000, 15498, 0x9bd160fa},
    {"SC_SHRNK.ZIP", "TEST.EXE", 1, 0x0000, 45056, 0xcfb109c8},  // trips other decoders
    {"SC_SHRNK.ZIP", "TEST.JPG", 0, 0x0000, 40372, 0x088814e3},
    {"SC_RED1.ZIP", "TECT.TXT", 1, 0x0000, 15498, 0x9bd160fa},
    {"SC_RED1.ZIP", "TEST.EXE", 2, 0x0000, 45056, 0xcfb109c8},
    {"SC_RED1.ZIP", "TEST.JPG", 2, 0x0000, 40372, 0x088814e3},
    {"SC_RED2.ZIP", "TEST.EXE", 3, 0x0000, 45056, 0xcfb109c8},
    {"SC_RED2.ZIP", "TEST.JPG", 3, 0x0000, 40372, 0x088814e3},
    {"SC_RED3.ZIP", "TEST.EXE", 4, 0x0000, 45056, 0xcfb109c8},
    {"SC_RED3.ZIP", "TEST.JPG", 4, 0x0000, 40372, 0x088814e3},
    {"SC_RED4.ZIP", "TEST.EXE", 5, 0x0000, 45056, 0xcfb109c8},
    {"SC_RED4.ZIP", "TEST.JPG", 5, 0x0000, 40372, 0x088814e3},
    {"SC_IMPLD.ZIP", "EXE/TEST.EXE", 6, 0x0000, 45056, 0xcfb109c8},
    {"SC_IMPLD.ZIP", "JPG/TEST.JPG", 0, 0x0000, 40372, 0x088814e3},
    // CP437 name in the archive; trips other decoders.
    {"SC_IMPLD.ZIP", kCp437Name, 6, 0x0006, 15498, 0x9bd160fa},
    {"SC_DEF64.ZIP", "exe/test.exe", 9, 0x0000, 45056, 0xcfb109c8},
    {"SC_DEF64.ZIP", "jpg/test.jpg", 9, 0x0000, 40372, 0x088814e3},
    {"SC_DEF64.ZIP", kCp437Name, 9, 0x0000, 15498, 0x9bd160fa},
};

constexpr const char* kNoCorpus = "the shared legacy corpus is not here (KORVELIN_SHARED_CORPUS)";

std::string TestData(const std::string& folder, const std::string& name) { return folder + "/" + name; }

class CorpusTest : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusTest, DecodesToTheCentralDirectoryCrc) {
  const CorpusCase& c = GetParam();
  const auto legacy = ::korvelin::testing::SharedCorpusDir("legacy");
  if (!legacy) GTEST_SKIP() << kNoCorpus;
  auto members = ReadZipMembers(ReadWholeFile(TestData(*legacy, c.archive)));
  ASSERT_TRUE(members.has_value());
  const ZipMember* found = nullptr;
  for (const ZipMember& m : *members) {
    bool by_content = *c.member == '\0' && m.method == c.method && m.crc32 == c.crc32;
    if (m.name == c.member || by_content) {
      found = &m;
      break;
    }
  }
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->method, c.method);
  EXPECT_EQ(found->flags & 0x0006, c.flags);
  EXPECT_EQ(found->uncompressed_size, c.size);
  EXPECT_EQ(found->crc32, c.crc32);

  MemorySource source(found->raw);
  VectorSink out;
  EXPECT_EQ(DecodeAndCheck(found->method, found->flags, source, out, found->uncompressed_size, c.crc32),
            DecodeStatus::kOk);
  EXPECT_EQ(out.bytes().size(), c.size);
}

INSTANTIATE_TEST_SUITE_P(Legacy, CorpusTest, ::testing::ValuesIn(kCorpus));

// The way the unzip tool feeds us: libzip's raw read of each member, and the
// general-purpose flags from the central directory, which libzip does not give.
class LibzipRawSource final : public ByteSource {
 public:
  explicit LibzipRawSource(zip_file_t* file) : file_(file) {}
  size_t Read(uint8_t* buf, size_t n) override {
    zip_int64_t got = zip_fread(file_, buf, n);
    return got > 0 ? static_cast<size_t>(got) : 0;
  }

 private:
  zip_file_t* file_;
};

TEST(Corpus, EveryMemberChecksOutThroughLibzipRawReads) {
  const auto legacy = ::korvelin::testing::SharedCorpusDir("legacy");
  if (!legacy) GTEST_SKIP() << kNoCorpus;
  for (const char* name : {"ZR_SHRNK.ZIP", "ZR_REDUC.ZIP", "ZR_IMPLD.ZIP", "SC_SHRNK.ZIP", "SC_RED1.ZIP",
                           "SC_RED2.ZIP", "SC_RED3.ZIP", "SC_RED4.ZIP", "SC_IMPLD.ZIP", "SC_DEF64.ZIP"}) {
    auto members = ReadZipMembers(ReadWholeFile(TestData(*legacy, name)));
    ASSERT_TRUE(members.has_value()) << name;
    int error = 0;
    zip_t* za = zip_open(TestData(*legacy, name).c_str(), ZIP_RDONLY, &error);
    ASSERT_NE(za, nullptr) << name;
    ASSERT_EQ(zip_get_num_entries(za, 0), static_cast<zip_int64_t>(members->size()));
    for (size_t i = 0; i < members->size(); ++i) {
      zip_stat_t st;
      ASSERT_EQ(zip_stat_index(za, i, 0, &st), 0);
      SCOPED_TRACE(std::string(name) + ":" + st.name);
      EXPECT_EQ(st.comp_size, (*members)[i].compressed_size);
      zip_file_t* f = zip_fopen_index(za, i, ZIP_FL_COMPRESSED);
      ASSERT_NE(f, nullptr);
      LibzipRawSource source(f);
      Crc32Sink sink;
      EXPECT_EQ(DecodeAndCheck(st.comp_method, (*members)[i].flags, source, sink, st.size, st.crc),
                DecodeStatus::kOk);
      EXPECT_EQ(sink.size_bytes(), st.size);
      zip_fclose(f);
    }
    zip_discard(za);
  }
}

}  // namespace
}  // namespace korvelin::decoders
