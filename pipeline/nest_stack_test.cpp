// The nesting stack: the swap files byte for byte, paging out and back at any
// depth, the nest directories and the free-space test.
#include "pipeline/nest_stack.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>

#include "pipeline/nest_dirs.h"
#include "tests/support/pipeline/pipeline_test_bench.h"

namespace korvelin {
namespace {

using testing::Notice;
using testing::PipelineBench;
using testing::RecordingSwapNotice;

constexpr char kWild[] = "C:\\KO1\\WildSwap";
constexpr char kPosi[] = "C:\\KO1\\PosiSwap";

// Gives level `level` recognisable content: its archives, count, position and path.
void FillLevel(NestStack& nest, int level, int tag) {
  for (int p = 1; p <= 3; ++p) {
    nest.LevelArchives(level, p).SetName("L" + std::to_string(tag) + "P" + std::to_string(p) + ".ZIP");
    nest.LevelArchives(level, p).size = tag * 1000 + p;
  }
  nest.LevelCount(level) = 3;
  nest.LevelPos(level) = static_cast<int16_t>(1 + tag % 3);
  SplitPath("C:\\KO1\\" + std::string("0000000") + std::to_string(tag % 10) + ".CHK\\L" + std::to_string(tag) + ".ZIP",
            nest.LevelPath(level));
}

// Levels 1 to the current one: what the descent still needs.
std::string Snapshot(const NestStack& nest) {
  std::string out;
  for (int level = 1; level <= nest.Level; ++level) out += nest.WildSwapLine(level) + nest.PosiSwapLine(level);
  return out;
}

TEST(SwapLineTest, LayoutIsByteExact) {
  auto nest = NestStack::Create(2, 2);
  ASSERT_TRUE(nest);
  nest->ClearNestStack();
  nest->LevelArchives(1, 1).SetName("NEWFILE.ZIP");
  nest->LevelArchives(1, 1).size = 12345;
  nest->LevelArchives(1, 2).size = -7;
  nest->LevelCount(1) = 1;
  nest->LevelPos(1) = -2;
  ASSERT_EQ(SplitPath("C:\\UP\\NEW.ZIP", nest->LevelPath(1)), 0);

  EXPECT_EQ(nest->WildSwapLine(1), "\x15\x16NEWFILE.ZIP \x16 12345\x16\x15"
                                   "\x15\x16            \x16-7\x16\x15");
  EXPECT_EQ(nest->PosiSwapLine(1), "\x15 1\x15-2\x15\x16" "C:\x16\\UP\\" + std::string(60, ' ') +
                                       "\x16NEW     \x16ZIP\x16\x15");

  // Read back into another level: the same lines come out again.
  nest->ReadWildSwapLine(2, nest->WildSwapLine(1));
  nest->ReadPosiSwapLine(2, nest->PosiSwapLine(1));
  EXPECT_EQ(nest->WildSwapLine(2), nest->WildSwapLine(1));
  EXPECT_EQ(nest->PosiSwapLine(2), nest->PosiSwapLine(1));
}

TEST(SwapLineTest, DamagedLinesNeverOverrunTheLevel) {
  auto nest = NestStack::Create(2, 2);
  ASSERT_TRUE(nest);
  nest->ClearNestStack();
  for (const std::string& damaged :
       {std::string(), std::string("\x15\x15\x15"), std::string("garbage"), std::string(100000, '\x15'),
        std::string("\x15\x16TOOLONGNAME.ZIPXXXX\x16 99999999999999\x16\x15\x15\x16X\x16\x15\x15\x16Y\x16\x15")}) {
    nest->ReadWildSwapLine(1, damaged);
    nest->ReadPosiSwapLine(1, damaged);
    // Still two records of the fixed layout, whatever came in.
    const std::string line = nest->WildSwapLine(1);
    EXPECT_EQ(line.find("\x15\x16", line.find("\x15\x16", line.find("\x15\x16") + 1) + 1), std::string::npos);
  }
  EXPECT_EQ(nest->LevelArchives(1, 1).Name(), "TOOLONGNAME.");
  EXPECT_EQ(nest->LevelArchives(1, 1).size, 2147483647);
  EXPECT_EQ(nest->LevelArchives(1, 2).Name(), "X");
}

TEST(SwapFileNameTest, ThreeDigitsOrMore) {
  auto nest = NestStack::Create(3, 3);
  ASSERT_TRUE(nest);
  EXPECT_EQ(nest->SwapFileName(kWild), "C:\\KO1\\WildSwap.001");
  nest->SwapGeneration = 42;
  EXPECT_EQ(nest->SwapFileName(kPosi), "C:\\KO1\\PosiSwap.042");
  nest->SwapGeneration = 1234;
  EXPECT_EQ(nest->SwapFileName(kPosi), "C:\\KO1\\PosiSwap.1234");
}

// Descends `depth` levels below the top, filling each, then comes all the way
// back; every level must hold what it held before, and the swap files exist
// exactly while their page is out.
TEST(PushPopTest, PagesGoToDiskAndComeBackUnchanged) {
  for (int depth : {3, 4, 8}) {
    PipelineBench bench(3, 3);
    NestStack& nest = *bench.nest;
    nest.ClearNestStack();
    RecordingSwapNotice notice;
    std::vector<std::string> snapshots;
    FillLevel(nest, 1, 1);
    for (int d = 1; d < depth; ++d) {
      snapshots.push_back(Snapshot(nest));
      PushLevel(nest, bench.files, notice, kWild, kPosi);
      FillLevel(nest, nest.Level, d + 1);
    }
    const int pages = (depth - 1) / 3 + 1;
    EXPECT_EQ(nest.SwapGeneration, pages) << depth;
    EXPECT_EQ(nest.AbsoluteDepth(), depth - 1);
    for (int page = 1; page < pages; ++page) {
      EXPECT_TRUE(bench.dir().Exists("C/KO1/WildSwap.00" + std::to_string(page)));
      EXPECT_TRUE(bench.dir().Exists("C/KO1/PosiSwap.00" + std::to_string(page)));
    }
    for (int d = depth - 1; d >= 1; --d) {
      PopLevel(nest, bench.files, notice, kWild, kPosi);
      EXPECT_EQ(Snapshot(nest), snapshots[static_cast<size_t>(d) - 1]) << "depth " << depth << " back to " << d;
    }
    EXPECT_TRUE(nest.AtTopLevel());
    EXPECT_FALSE(bench.dir().Exists("C/KO1/WildSwap.001"));
    EXPECT_FALSE(bench.dir().Exists("C/KO1/PosiSwap.001"));
    EXPECT_EQ(notice.shown.size(), static_cast<size_t>(2 * (pages - 1)));
    if (pages > 1) {
      EXPECT_EQ(notice.shown.front(), "Swapping Array To Disk ...");
      EXPECT_EQ(notice.shown.back(), "Swapping Array From Disk ...");
    }
    EXPECT_EQ(notice.removed, static_cast<int>(notice.shown.size()));
    EXPECT_TRUE(bench.reporter.notices.empty());
  }
}

TEST(PushPopTest, SwapFileLinesAreThoseOfTheLevels) {
  PipelineBench bench(2, 3);
  NestStack& nest = *bench.nest;
  nest.ClearNestStack();
  RecordingSwapNotice notice;
  FillLevel(nest, 1, 1);
  PushLevel(nest, bench.files, notice, kWild, kPosi);
  FillLevel(nest, 2, 2);
  const std::string wild = nest.WildSwapLine(1) + "\r\n" + nest.WildSwapLine(2) + "\r\n";
  const std::string posi = nest.PosiSwapLine(1) + "\r\n" + nest.PosiSwapLine(2) + "\r\n";
  PushLevel(nest, bench.files, notice, kWild, kPosi);
  EXPECT_EQ(bench.dir().ReadFile("C/KO1/WildSwap.001"), wild);
  EXPECT_EQ(bench.dir().ReadFile("C/KO1/PosiSwap.001"), posi);
  EXPECT_EQ(nest.Level, 1);
  EXPECT_EQ(nest.LevelCount(1), 0);  // the new page starts blank
}

TEST(PushPopTest, MissingOrTruncatedSwapFilesLeaveBlankLevels) {
  PipelineBench bench(2, 3);
  NestStack& nest = *bench.nest;
  nest.ClearNestStack();
  RecordingSwapNotice notice;
  FillLevel(nest, 1, 1);
  PushLevel(nest, bench.files, notice, kWild, kPosi);
  PushLevel(nest, bench.files, notice, kWild, kPosi);
  bench.dir().WriteFile("C/KO1/WildSwap.001", "\x15\x16ONLY.ZIP");  // cut short, no line end
  std::remove(bench.dir().Host("C/KO1/PosiSwap.001").c_str());
  PopLevel(nest, bench.files, notice, kWild, kPosi);
  EXPECT_EQ(nest.Level, 2);
  EXPECT_EQ(nest.SwapGeneration, 1);
  EXPECT_EQ(nest.LevelArchives(1, 1).Name(), "ONLY.ZIP");
  EXPECT_EQ(nest.LevelCount(1), 0);
  EXPECT_FALSE(bench.reporter.notices.empty());  // the missing file was reported by the file layer
}

TEST(NestDirTest, ThreeByOneMakesSevenDirectoriesAllRemoved) {
  PipelineBench bench;
  NestStack& nest = *bench.nest;
  std::string made;
  for (int i = 1; i <= 7; ++i) {
    ASSERT_EQ(MakeNestDir(nest, bench.dos, bench.reporter, "C:\\KO1", made), 0);
    EXPECT_EQ(made, "C:\\KO1\\0000000" + std::to_string(i) + ".Chk");
    bench.dir().WriteFile("C/KO1/0000000" + std::to_string(i) + ".Chk/MEMBER.TXT", "x");
  }
  EXPECT_EQ(nest.NestDirCount, 7);
  // What an extraction can leave that the DOS view alone would not remove.
  bench.dir().WriteFile("C/KO1/00000003.Chk/READONLY.TXT", "r");
  chmod(bench.dir().Host("C/KO1/00000003.Chk/READONLY.TXT").c_str(), 0444);
  bench.dir().WriteFile("C/KO1/00000004.Chk/SUB/DEEP/FILE.TXT", "d");
  chmod(bench.dir().Host("C/KO1/00000004.Chk/SUB/DEEP").c_str(), 0500);
  chmod(bench.dir().Host("C/KO1/00000004.Chk/SUB").c_str(), 0500);
  bench.dir().WriteFile("C/KO1/00000005.Chk/a very long host name.txt", "l");
  RemoveNestDirs(nest, bench.files, "C:\\KO1");
  EXPECT_EQ(nest.NestDirCount, 0);
  for (int i = 1; i <= 7; ++i) EXPECT_FALSE(bench.dir().Exists("C/KO1/0000000" + std::to_string(i) + ".Chk")) << i;
  EXPECT_TRUE(bench.reporter.notices.empty()) << bench.reporter.notices.front();
}

TEST(NestDirTest, CreationFailureIsReported) {
  PipelineBench bench;
  std::string made;
  EXPECT_EQ(MakeNestDir(*bench.nest, bench.dos, bench.reporter, "C:\\MISSING", made), -1);
  EXPECT_EQ(bench.reporter.notices.back(), (Notice{"Unable To Create Directory!", "C:\\MISSING\\00000001.Chk", 0, 10}));
}

TEST(FreeSpaceTest, RequiredSpaceAgainstTheDrive) {
  PipelineBench bench;
  NestStack& nest = *bench.nest;
  nest.ClearNestStack();
  nest.LevelPos(1) = 1;
  nest.LevelArchives(1, 1).SetName("BIG.ZIP");
  std::string drive = "c:";
  EXPECT_EQ(CheckFreeSpace(nest, bench.dos, bench.reporter, drive, "250", 1000), 0);
  EXPECT_EQ(drive, "C:");  // upper-cased in place
  EXPECT_EQ(CheckFreeSpace(nest, bench.dos, bench.reporter, drive, "0", 2000000000), 0);
  EXPECT_TRUE(bench.reporter.notices.empty());
  // More than any drive can report.
  EXPECT_EQ(CheckFreeSpace(nest, bench.dos, bench.reporter, drive, "250", 2000000000), 105);
  EXPECT_EQ(bench.reporter.notices.back(), (Notice{"Insuficient Drive Space Available!", "BIG.ZIP     ", 0, 10}));
  // An unreadable drive counts as a full one.
  std::string unmapped = "Q:";
  EXPECT_EQ(CheckFreeSpace(nest, bench.dos, bench.reporter, unmapped, "250", 0), 105);
}

}  // namespace
}  // namespace korvelin
