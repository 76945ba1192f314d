#include "outside/pkunzip/extraction_limit.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace korvelin::pkunzip {
namespace {

using Exceeded = ExtractionBudget::Exceeded;

ExtractionBounds Bounds(uint64_t limit_bytes, uint64_t block_bytes, uint64_t max_files = kMaximumFiles) {
  ExtractionBounds bounds;
  bounds.limit_bytes = limit_bytes;
  bounds.block_bytes = block_bytes;
  bounds.max_files = max_files;
  return bounds;
}

TEST(ExtractionBudget, TakesNothingThatWouldPassTheLimit) {
  ExtractionBudget budget(Bounds(10, 1));
  ASSERT_EQ(budget.StartFile(10), Exceeded::kNothing);  // one byte: its first block
  EXPECT_TRUE(budget.Take(6));
  EXPECT_FALSE(budget.Take(5));
  EXPECT_TRUE(budget.Take(4));
  EXPECT_EQ(budget.remaining(), 0u);
  EXPECT_FALSE(budget.Take(1));
}

// What the disk spends, not what the members hold: 3,000 one-byte files take
// 3,000 blocks.
TEST(ExtractionBudget, ChargesEveryFileWholeBlocksAtLeastOne) {
  ExtractionBudget budget(Bounds(4 * 4096, 4096));
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(budget.StartFile(1), Exceeded::kNothing) << i;
    ASSERT_TRUE(budget.Take(1));
  }
  EXPECT_EQ(budget.remaining(), 0u);
  EXPECT_EQ(budget.StartFile(0), Exceeded::kBytes);  // even an empty file costs a block

  ExtractionBudget growing(Bounds(3 * 4096, 4096));
  ASSERT_EQ(growing.StartFile(0), Exceeded::kNothing);
  EXPECT_TRUE(growing.Take(4096));  // still the first block
  EXPECT_EQ(growing.remaining(), 2 * 4096u);
  EXPECT_TRUE(growing.Take(1));  // the second one
  EXPECT_EQ(growing.remaining(), 4096u);
  EXPECT_FALSE(growing.Take(8192));  // would need a fourth block: nothing taken
  EXPECT_TRUE(growing.Take(8191));
  EXPECT_EQ(growing.remaining(), 0u);
}

TEST(ExtractionBudget, RefusesAFileWhoseDeclaredSizeWouldNotFit) {
  ExtractionBudget budget(Bounds(3 * 4096, 4096));
  EXPECT_EQ(budget.Check(3 * 4096 + 1), Exceeded::kBytes);  // three blocks and a bit
  EXPECT_EQ(budget.StartFile(3 * 4096 + 1), Exceeded::kBytes);
  EXPECT_EQ(budget.remaining(), 3 * 4096u);  // a refusal takes nothing
  EXPECT_EQ(budget.StartFile(3 * 4096), Exceeded::kNothing);
}

TEST(ExtractionBudget, CountsFilesAgainstTheirBound) {
  ExtractionBudget budget(Bounds(1u << 20, 512, 3));
  for (int i = 0; i < 3; ++i) ASSERT_EQ(budget.StartFile(0), Exceeded::kNothing);
  EXPECT_EQ(budget.Check(0), Exceeded::kFiles);
  EXPECT_EQ(budget.StartFile(0), Exceeded::kFiles);
}

struct BoundsCase {
  const char* what;
  DiskRoom room;
  uint64_t maximum_bytes;
  uint64_t limit_bytes;
  uint64_t block_bytes;
  uint64_t max_files;
};

std::ostream& operator<<(std::ostream& os, const BoundsCase& c) { return os << c.what; }

class ExtractionBoundsFor : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(ExtractionBoundsFor, TheTargetDisk) {
  const BoundsCase& c = GetParam();
  const ExtractionBounds bounds = BoundsFor(c.room, c.maximum_bytes);
  EXPECT_EQ(bounds.limit_bytes, c.limit_bytes);
  EXPECT_EQ(bounds.block_bytes, c.block_bytes);
  EXPECT_EQ(bounds.max_files, c.max_files);
}

constexpr uint64_t kGig = uint64_t{1} << 30;

INSTANTIATE_TEST_SUITE_P(
    Rooms, ExtractionBoundsFor,
    ::testing::Values(
        BoundsCase{"a roomy disk", {10 * kGig, 4096, 5000000}, kGig, kGig, 4096, kMaximumFiles},
        BoundsCase{"few inodes left", {10 * kGig, 4096, 1000}, kGig, kGig, 4096, 1000 - kReserveFiles},
        BoundsCase{"inodes all but gone", {10 * kGig, 4096, 10}, kGig, kGig, 4096, 0},
        BoundsCase{"no inode count kept", {10 * kGig, 4096, std::nullopt}, kGig, kGig, 4096, kMaximumFiles},
        BoundsCase{"little space", {kReserveBytes + 8192, 1024, 100000}, kGig, 8192, 1024, kMaximumFiles},
        BoundsCase{"no block size", {10 * kGig, 0, 100000}, 5000, 5000, 1, kMaximumFiles}));

TEST(TargetDiskRoom, ReadsTheFileSystemOfADirectory) {
  testing::TempDir dir;
  const DiskRoom room = TargetDiskRoom(dir.path());
  EXPECT_GE(room.block_bytes, 1u);
  EXPECT_GT(room.free_bytes, 0u);
  // Nothing can be asked of a directory that is not there: nothing fits.
  const DiskRoom missing = TargetDiskRoom(dir.Host("NOT/THERE"));
  EXPECT_EQ(missing.free_bytes, 0u);
  EXPECT_EQ(BoundsFor(missing, kGig).max_files, 0u);
}

}  // namespace
}  // namespace korvelin::pkunzip
