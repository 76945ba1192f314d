// One reading of an archive: what a directory lists is exactly what every
// reader finds, or the archive is refused, with the check that refused it.
#include <gtest/gtest.h>

#include "outside/zipkit/archive_reader.h"
#include "outside/zipkit/central_directory.h"
#include "outside/zipkit/second_reader.h"
#include "tests/support/zipkit/fixtures.h"

namespace korvelin::zipkit {

void PrintTo(const ZipRefusal& r, std::ostream* os) {
  *os << FaultText(r.fault) << " / " << CheckText(r.check);
  if (r.entry) *os << " / entry " << *r.entry;
}

namespace {

using testing::MakeFixture;

// Everything a test run reads: the directory, the local headers, the second
// reader's view, then every member's data.
ZipRefusal Verdict(const std::string& bytes) {
  MemoryRandomAccess file(bytes);
  auto layout = ReadArchiveLayout(file);
  if (!layout) return layout.error();
  if (const ZipRefusal refusal = CheckLocalHeaders(file, *layout); !refusal.ok()) return refusal;
  if (const ZipRefusal refusal = CheckWithSecondReader(file, *layout); !refusal.ok()) return refusal;
  ArchiveReader reader(file);
  DiscardSink sink;
  for (uint64_t i = 0; i < layout->entries.size(); ++i) {
    if (layout->entries[i].IsDirectory()) continue;
    ZipCheck check = ZipCheck::kUnspecified;
    if (const ZipFault fault = reader.ReadMember(layout->entries[i], sink, &check); fault != ZipFault::kNone)
      return Refuse(fault, check, i);
  }
  return ZipRefusal{};
}

struct ViewCase {
  const char* fixture;
  ZipRefusal expected;
};

std::ostream& operator<<(std::ostream& os, const ViewCase& c) { return os << c.fixture; }

constexpr ZipRefusal kGood{};
ZipRefusal Damage(ZipCheck check) { return Damaged(check); }
ZipRefusal Damage(ZipCheck check, uint64_t entry) { return Damaged(check, entry); }

class ArchiveView : public ::testing::TestWithParam<ViewCase> {};

TEST_P(ArchiveView, RefusesWhatReadersReadDifferently) {
  const ViewCase& c = GetParam();
  const auto bytes = MakeFixture(c.fixture);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(Verdict(*bytes), c.expected);
}

// The findings of the review this gate came from.
INSTANTIATE_TEST_SUITE_P(
    Findings, ArchiveView,
    ::testing::Values(
        // Two end records that lead to two directories: one reader lists one,
        // another the other.
        ViewCase{"two-end-records", Damage(ZipCheck::kSeveralEndRecords)},
        ViewCase{"end-record-in-comment", Damage(ZipCheck::kSeveralEndRecords)},
        // A count of 0 hides nothing only from a reader that trusts the count.
        ViewCase{"empty-end-record-in-comment", Damage(ZipCheck::kSeveralEndRecords)},
        // An end record whose comment runs past the file: cut short, even when
        // an earlier record (of an archive stored in the last member) fits.
        ViewCase{"comment-overruns-file", Refuse(ZipFault::kTruncated, ZipCheck::kEndRecordOverrunsFile)},
        // Local headers that tell another CRC, size or ZIP64 size, or carry a
        // ZIP64 field twice.
        ViewCase{"local-crc-differs", Damage(ZipCheck::kLocalSizesDisagree, 0)},
        ViewCase{"local-size-differs", Damage(ZipCheck::kLocalSizesDisagree, 0)},
        ViewCase{"local-compressed-size-differs", Damage(ZipCheck::kLocalSizesDisagree, 0)},
        ViewCase{"local-zip64-extra-differs", Damage(ZipCheck::kLocalSizesDisagree, 0)},
        ViewCase{"duplicate-local-zip64-extra", Damage(ZipCheck::kDuplicateExtra, 0)},
        ViewCase{"duplicate-central-zip64-extra", Damage(ZipCheck::kDuplicateExtra, 0)},
        // Bytes that only look like a ZIP64 locator leave a good archive good.
        ViewCase{"zip64-locator-in-name", kGood}));

// Where the end of the directory is: one end record, the directory right
// before it, ZIP64 records only where their locator says and agreeing.
INSTANTIATE_TEST_SUITE_P(
    EndOfDirectory, ArchiveView,
    ::testing::Values(ViewCase{"bytes-before-end-record", Damage(ZipCheck::kDirectoryOutOfPlace)},
                      ViewCase{"zip64-escaped", kGood}, ViewCase{"zip64-agrees", kGood},
                      ViewCase{"zip64-disagrees", Damage(ZipCheck::kZip64Disagrees)},
                      ViewCase{"zip64-record-not-before-locator", Damage(ZipCheck::kZip64RecordMisplaced)},
                      ViewCase{"zip64-locator-points-elsewhere", Damage(ZipCheck::kZip64RecordMisplaced)},
                      ViewCase{"zip64-locator-without-record", Damage(ZipCheck::kZip64LocatorWithoutRecord)},
                      ViewCase{"several-disks", Damage(ZipCheck::kMultiDisk)},
                      ViewCase{"ambiguous-shift", Damage(ZipCheck::kAmbiguousShift)},
                      // With no entries there is nothing to shift: the
                      // directory, empty, stands right before the end records.
                      ViewCase{"empty", kGood},
                      ViewCase{"empty-directory-shifted", Damage(ZipCheck::kDirectoryOutOfPlace)},
                      ViewCase{"commented", kGood}, ViewCase{"sfx-adjusted", kGood},
                      ViewCase{"sfx-unadjusted", kGood}));

// How entries are read: local headers, data descriptors and the directory
// agree; members cover every byte from the first to the directory once; the
// program in front holds no member or archive of its own.
INSTANTIATE_TEST_SUITE_P(
    Entries, ArchiveView,
    ::testing::Values(ViewCase{"local-header-mismatch", Damage(ZipCheck::kLocalHeaderDisagrees, 0)},
                      ViewCase{"local-method-differs", Damage(ZipCheck::kLocalHeaderDisagrees, 0)},
                      ViewCase{"local-descriptor-flag-differs", Damage(ZipCheck::kLocalHeaderDisagrees, 0)},
                      ViewCase{"local-utf8-flag-differs", Damage(ZipCheck::kLocalHeaderDisagrees, 0)},
                      ViewCase{"descriptor-signed", kGood}, ViewCase{"descriptor-unsigned", kGood},
                      ViewCase{"descriptor-disagrees", Damage(ZipCheck::kDataDescriptor, 0)},
                      ViewCase{"descriptor-missing", Damage(ZipCheck::kDataDescriptor, 0)},
                      // A reader that walks the local headers must end a stored
                      // member with open sizes where we do.
                      ViewCase{"descriptor-in-stored-data", Damage(ZipCheck::kDataDescriptor, 0)},
                      ViewCase{"descriptor-in-next-member", Damage(ZipCheck::kDataDescriptor, 0)},
                      ViewCase{"stored-sizes-differ", Damage(ZipCheck::kStoredSizes, 0)},
                      ViewCase{"overlapping-members", Damage(ZipCheck::kOverlap, 0)},
                      ViewCase{"overlapping-kernel", Damage(ZipCheck::kOverlap, 0)},
                      ViewCase{"bytes-between-members", Damage(ZipCheck::kUncoveredBytes, 0)},
                      ViewCase{"local-header-after-last-member", Damage(ZipCheck::kUncoveredBytes, 1)},
                      ViewCase{"bytes-before-directory", Damage(ZipCheck::kUncoveredBytes, 0)},
                      ViewCase{"prefix-holds-local-header", Damage(ZipCheck::kHeaderInPrefix)},
                      ViewCase{"prefix-holds-end-record", Damage(ZipCheck::kHeaderInPrefix)},
                      ViewCase{"prefix-header-spans-members", Damage(ZipCheck::kHeaderInPrefix)},
                      ViewCase{"prefix-nameless-header-spans-members", Damage(ZipCheck::kHeaderInPrefix)},
                      // What could not be looked at within the bound is not vouched for.
                      ViewCase{"prefix-stream-inflates-past-bound", Damage(ZipCheck::kHeaderInPrefix)},
                      ViewCase{"prefix-holds-signatures", kGood},
                      ViewCase{"directory-with-data", Damage(ZipCheck::kDirectoryWithData, 1)},
                      ViewCase{"directory-deflated-empty", kGood},
                      ViewCase{"directory-deflated-open", kGood},
                      // A directory's data is no data or an empty final block.
                      ViewCase{"directory-stored-block", Damage(ZipCheck::kDirectoryWithData, 0)},
                      ViewCase{"directory-empty-block-crc", Damage(ZipCheck::kDirectoryWithData, 0)},
                      ViewCase{"directory-deflated-open-no-data", Damage(ZipCheck::kDirectoryWithData, 0)},
                      ViewCase{"stream-ends-early", Damage(ZipCheck::kStreamEndsEarly, 0)},
                      ViewCase{"stream-runs-past", Damage(ZipCheck::kStreamRunsPast, 0)}));

// Where our reading accepts what an independent reader reads otherwise, or
// not at all; and good archives it refuses only in its consistency checks,
// or cannot read at all, which therefore hide nothing.
INSTANTIATE_TEST_SUITE_P(
    SecondReader, ArchiveView,
    ::testing::Values(ViewCase{"end-record-in-last-member", Damage(ZipCheck::kSecondReaderDisagrees)},
                      ViewCase{"signature-record-after-directory", Damage(ZipCheck::kSecondReaderDisagrees)},
                      ViewCase{"duplicate-names", kGood}, ViewCase{"unicode-path-same-name", kGood},
                      ViewCase{"zip64-locator-in-name", kGood}));

// How names and data are taken.
INSTANTIATE_TEST_SUITE_P(
    Names, ArchiveView,
    ::testing::Values(ViewCase{"unicode-path-differs", Damage(ZipCheck::kUnicodePathDiffers, 0)},
                      ViewCase{"local-unicode-path-differs", Damage(ZipCheck::kUnicodePathDiffers, 0)},
                      ViewCase{"unicode-path-same-name", kGood},
                      ViewCase{"name-with-nul", Damage(ZipCheck::kNameHasNul, 0)},
                      ViewCase{"extra-field-overruns", Damage(ZipCheck::kExtraField, 0)},
                      ViewCase{"utf8-names", kGood}, ViewCase{"clean", kGood}));

}  // namespace
}  // namespace korvelin::zipkit
