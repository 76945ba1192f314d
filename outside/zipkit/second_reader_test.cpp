// The second reader: an archive whose reading we doctor must no longer agree
// with it, field by field; good archives, real ones among them, agree.
#include "outside/zipkit/second_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/zipkit/fixtures.h"
#include "tests/support/zipkit/zip_builder.h"

namespace korvelin::zipkit {

void PrintTo(const ZipRefusal& r, std::ostream* os);  // archive_view_test.cpp

namespace {

using testing::BuildWithLibzip;
using testing::MakeFixture;

// As another program wrote it: one member deflated, one stored.
std::string RealArchive() {
  return BuildWithLibzip({{"README.TXT", "Read me first\r\n"}, {"DOCS/GUIDE.TXT", "guide text\r\n", false}});
}

ZipRefusal CheckedLayout(const std::string& bytes, const std::function<void(ArchiveLayout&)>& doctor) {
  MemoryRandomAccess file(bytes);
  auto layout = ReadArchiveLayout(file);
  EXPECT_TRUE(layout.ok());
  if (!layout) return layout.error();
  EXPECT_TRUE(CheckLocalHeaders(file, *layout).ok());
  doctor(*layout);
  return CheckWithSecondReader(file, *layout);
}

struct DoctorCase {
  const char* what;
  std::function<void(ArchiveLayout&)> doctor;
  ZipRefusal expected;
};

std::ostream& operator<<(std::ostream& os, const DoctorCase& c) { return os << c.what; }

class DoctoredLayout : public ::testing::TestWithParam<DoctorCase> {};

TEST_P(DoctoredLayout, DisagreesWhereTheReadingsPart) {
  const DoctorCase& c = GetParam();
  EXPECT_EQ(CheckedLayout(RealArchive(), c.doctor), c.expected);
}

ZipRefusal At(uint64_t entry) { return Damaged(ZipCheck::kSecondReaderDisagrees, entry); }

INSTANTIATE_TEST_SUITE_P(
    Fields, DoctoredLayout,
    ::testing::Values(
        DoctorCase{"as read", [](ArchiveLayout&) {}, ZipRefusal{}},
        DoctorCase{"a name", [](ArchiveLayout& l) { l.entries[1].name = "DOCS/EICAR.COM"; }, At(1)},
        DoctorCase{"a name cut short", [](ArchiveLayout& l) { l.entries[0].name.pop_back(); }, At(0)},
        DoctorCase{"the size", [](ArchiveLayout& l) { l.entries[0].uncompressed_size += 1; }, At(0)},
        DoctorCase{"the compressed size", [](ArchiveLayout& l) { l.entries[1].compressed_size -= 1; }, At(1)},
        DoctorCase{"the CRC", [](ArchiveLayout& l) { l.entries[1].crc32 ^= 1; }, At(1)},
        DoctorCase{"the method", [](ArchiveLayout& l) { l.entries[0].method = kMethodStored; }, At(0)},
        DoctorCase{"encryption", [](ArchiveLayout& l) { l.entries[1].gp_flags |= kFlagEncrypted; }, At(1)},
        DoctorCase{"an entry fewer", [](ArchiveLayout& l) { l.entries.pop_back(); },
                   Damaged(ZipCheck::kSecondReaderDisagrees)},
        DoctorCase{"offsets counting from elsewhere", [](ArchiveLayout& l) { l.base = 1; },
                   Damaged(ZipCheck::kSecondReaderDisagrees)},
        DoctorCase{"an end record past the file", [](ArchiveLayout& l) { l.comment = "past the end"; },
                   Damaged(ZipCheck::kSecondReaderDisagrees)}));

// Bytes that merely look like a ZIP64 locator at the end of the last name
// make the second reader refuse the whole archive; it is still asked, those
// bytes served otherwise, and must still agree, the last name included.
TEST(SecondReader, StillComparesPastBytesThatLookLikeALocator) {
  const auto bytes = MakeFixture("zip64-locator-in-name");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(CheckedLayout(*bytes, [](ArchiveLayout&) {}), ZipRefusal{});
  EXPECT_EQ(CheckedLayout(*bytes, [](ArchiveLayout& l) { l.entries[0].uncompressed_size += 1; }), At(0));
  EXPECT_EQ(CheckedLayout(*bytes, [](ArchiveLayout& l) { l.entries[1].crc32 ^= 1; }), At(1));
  EXPECT_EQ(CheckedLayout(*bytes, [](ArchiveLayout& l) { l.entries[1].name.back() ^= 1; }), At(1));
}

// Reads fail from the first byte on: a read error, never taken for damage.
class FailingFile final : public RandomAccess {
 public:
  explicit FailingFile(uint64_t size_bytes) : size_(size_bytes) {}
  uint64_t size() const override { return size_; }
  bool ReadAt(uint64_t, void*, size_t) const override { return false; }

 private:
  uint64_t size_;
};

TEST(SecondReader, AReadErrorIsNoVerdict) {
  const std::string bytes = RealArchive();
  MemoryRandomAccess file(bytes);
  auto layout = ReadArchiveLayout(file);
  ASSERT_TRUE(layout.ok());
  EXPECT_EQ(CheckWithSecondReader(FailingFile(bytes.size()), *layout).fault, ZipFault::kReadError);
}

// Good shapes, each read through both readers: data in front with and without
// adjusted offsets (the second reader reads from where the offsets count),
// bytes after the end record, a comment, ZIP64, data descriptors, an AES
// member (its method and CRC hidden in its own field), many members.
TEST(SecondReader, AgreesOnGoodArchives) {
  for (const char* name : {"clean", "sfx-adjusted", "sfx-unadjusted", "commented", "zip64-escaped", "zip64-agrees",
                           "descriptor-signed", "descriptor-unsigned", "encrypted", "aes-encrypted", "utf8-names",
                           "many-members", "nested-3", "directories-only"}) {
    SCOPED_TRACE(name);
    const auto bytes = MakeFixture(name);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(CheckedLayout(*bytes, [](ArchiveLayout&) {}), ZipRefusal{});
  }
  testing::ZipBuilder trailing;
  trailing.members.resize(1);
  trailing.members[0].name = "README.TXT";
  trailing.members[0].data = "Read me first\r\n";
  trailing.after_end_record = "bytes a transfer added";
  EXPECT_EQ(CheckedLayout(trailing.Build(), [](ArchiveLayout&) {}), ZipRefusal{});
}

}  // namespace
}  // namespace korvelin::zipkit
