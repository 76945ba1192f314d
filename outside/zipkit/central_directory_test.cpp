#include "outside/zipkit/central_directory.h"

#include <gtest/gtest.h>

#include "tests/support/zipkit/fixtures.h"
#include "tests/support/zipkit/zip_builder.h"

namespace korvelin::zipkit {

void PrintTo(const ZipRefusal& r, std::ostream* os);  // archive_view_test.cpp

namespace {

using testing::MakeFixture;

// Which check refuses each defect, at which entry: a test of one defect must
// not pass on another check that happens to fire first.
struct LayoutCase {
  const char* fixture;
  ZipRefusal read;   // of ReadArchiveLayout
  ZipRefusal check;  // of CheckLocalHeaders, when the layout reads
};

constexpr ZipRefusal kGood{};

std::ostream& operator<<(std::ostream& os, const LayoutCase& c) { return os << c.fixture; }

class LayoutVerdict : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutVerdict, MatchesTheDefect) {
  const LayoutCase& c = GetParam();
  const auto bytes = MakeFixture(c.fixture);
  ASSERT_TRUE(bytes.has_value());
  MemoryRandomAccess file(*bytes);
  auto layout = ReadArchiveLayout(file);
  EXPECT_EQ(layout.error(), c.read);
  if (layout) {
    EXPECT_EQ(CheckLocalHeaders(file, *layout), c.check);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, LayoutVerdict,
    ::testing::Values(
        LayoutCase{"clean", kGood, kGood}, LayoutCase{"empty", kGood, kGood},
        LayoutCase{"duplicate-names", kGood, kGood}, LayoutCase{"sfx-adjusted", kGood, kGood},
        LayoutCase{"sfx-unadjusted", kGood, kGood},
        LayoutCase{"not-a-zip", Refuse(ZipFault::kNotZip, ZipCheck::kNoEndRecord), kGood},
        LayoutCase{"truncated-half", Refuse(ZipFault::kTruncated, ZipCheck::kNoEndRecord), kGood},
        LayoutCase{"truncated-central-directory", Refuse(ZipFault::kTruncated, ZipCheck::kNoEndRecord), kGood},
        // The same local header listed twice.
        LayoutCase{"overlapping-members", kGood, Damaged(ZipCheck::kOverlap, 0)},
        LayoutCase{"overlapping-kernel", kGood, Damaged(ZipCheck::kOverlap, 0)},
        // The first member's local header names another file.
        LayoutCase{"local-header-mismatch", kGood, Damaged(ZipCheck::kLocalHeaderDisagrees, 0)}));

TEST(ArchiveLayout, FindsDataInFrontOfASelfExtractor) {
  for (const char* name : {"sfx-adjusted", "sfx-unadjusted"}) {
    SCOPED_TRACE(name);
    const std::string bytes = *MakeFixture(name);
    MemoryRandomAccess file(bytes);
    auto layout = ReadArchiveLayout(file);
    ASSERT_TRUE(layout.ok());
    EXPECT_EQ(layout->PrefixBytes(), 1024u);
    EXPECT_EQ(layout->base, std::string(name) == "sfx-adjusted" ? 0u : 1024u);
    ASSERT_EQ(layout->entries.size(), 3u);
    EXPECT_EQ(layout->entries[0].local_header_offset, 1024u);
    EXPECT_EQ(layout->comment, "Self-extracting archive\r\n");
  }
}

TEST(ArchiveLayout, KeepsFlagsAndRawNames) {
  const std::string bytes = *MakeFixture("encrypted");
  MemoryRandomAccess file(bytes);
  auto layout = ReadArchiveLayout(file);
  ASSERT_TRUE(layout.ok());
  ASSERT_EQ(layout->entries.size(), 2u);
  EXPECT_FALSE(layout->entries[0].IsEncrypted());
  EXPECT_TRUE(layout->entries[1].IsEncrypted());
  EXPECT_EQ(layout->entries[1].name, "SECRET.TXT");
}

TEST(ArchiveLayout, RefusesAnEntryCountThatHidesEntries) {
  testing::ZipBuilder builder;
  builder.members.resize(2);
  builder.members[0].name = "A.TXT";
  builder.members[1].name = "B.TXT";
  std::string bytes = builder.Build();
  // Say one entry where the directory holds two.
  const size_t record = bytes.size() - kEndRecordBytes;
  bytes[record + 8] = 1;
  bytes[record + 10] = 1;
  MemoryRandomAccess file(bytes);
  EXPECT_EQ(ReadArchiveLayout(file).error(), Damaged(ZipCheck::kEntryCount));
}

TEST(ArchiveLayout, RefusesADirectoryBeyondItsLimits) {
  const std::string bytes = *MakeFixture("clean");
  MemoryRandomAccess file(bytes);
  const ZipRefusal too_large = Refuse(ZipFault::kTooLarge, ZipCheck::kDirectoryTooLarge);
  EXPECT_EQ(ReadArchiveLayout(file, {.max_entries = 2}).error(), too_large);
  EXPECT_EQ(ReadArchiveLayout(file, {.max_entries = 65535, .max_directory_bytes = 64}).error(), too_large);
}

TEST(ArchiveLayout, SurvivesEveryCutOfAnArchive) {
  // Whatever length an upload was cut to, the reader gives a verdict and never
  // reads out of bounds.
  const std::string bytes = *MakeFixture("commented");
  for (size_t keep = 0; keep < bytes.size(); ++keep) {
    const std::string cut = bytes.substr(0, keep);
    MemoryRandomAccess file(cut);
    auto layout = ReadArchiveLayout(file);
    if (layout) (void)CheckLocalHeaders(file, *layout);
  }
}

TEST(ArchiveLayout, SurvivesEveryFlippedByteOfTheDirectory) {
  const std::string original = *MakeFixture("clean");
  MemoryRandomAccess pristine(original);
  auto layout = ReadArchiveLayout(pristine);
  ASSERT_TRUE(layout.ok());
  for (size_t pos = layout->cd_offset; pos < original.size(); ++pos) {
    std::string bytes = original;
    bytes[pos] = static_cast<char>(bytes[pos] ^ 0xFF);
    MemoryRandomAccess file(bytes);
    auto damaged = ReadArchiveLayout(file);
    if (damaged) (void)CheckLocalHeaders(file, *damaged);
  }
}

}  // namespace
}  // namespace korvelin::zipkit
