// Specifications into archive lists: the name checks, the signatures, files
// that are not archives at the top level, and the array limit.
#include "pipeline/input_expansion.h"

#include <gtest/gtest.h>

#include "fileio/text_tokens.h"
#include "tests/support/pipeline/pipeline_test_bench.h"
#include "tests/support/pipeline/zip_test_bytes.h"

namespace korvelin {
namespace {

using testing::Notice;
using testing::PipelineBench;

const std::string kZip("PK\x03\x04rest of an archive", 22);
const std::string kSfx("MZ\xEF\x01stub", 8);

struct SpecCase {
  const char* spec;
  const char* current;  // current directory before the call, DOS form without drive
  int result;
  const char* drive;
  const char* directory;
};

std::ostream& operator<<(std::ostream& out, const SpecCase& c) { return out << c.spec << " in " << c.current; }

class CheckSpecNameTest : public ::testing::TestWithParam<SpecCase> {};

TEST_P(CheckSpecNameTest, CompletesDriveAndDirectory) {
  const SpecCase& c = GetParam();
  PipelineBench bench;
  bench.dir().MakeDir("C/UP/SUB");
  bench.dir().MakeDir("C/BBS");
  ASSERT_EQ(bench.dos.DosChangeDir(c.current), 0);
  std::string drive;
  std::string directory;
  EXPECT_EQ(CheckSpecName(*bench.nest, bench.dos, bench.reporter, c.spec, drive, directory), c.result);
  if (c.result != 0) {
    EXPECT_EQ(bench.reporter.notices.back(), (Notice{"FileSpec Name Longer Than 8 Characters!", c.spec, 0, 10}));
    return;
  }
  EXPECT_EQ(drive, c.drive);
  EXPECT_EQ(directory, c.directory);
  EXPECT_EQ(bench.nest->LevelPath(1).Drive(), c.drive);
  EXPECT_EQ(bench.nest->LevelPath(1).Directory(), c.directory);
  // The directory is current now.
  EXPECT_EQ("\\" + bench.dos.DosCurrentDir() + (bench.dos.DosCurrentDir().empty() ? "" : "\\"), UpperCase(c.directory));
}

const std::string kLongDir = "\\" + std::string(31, 'A') + "\\" + std::string(31, 'B') + "\\";  // 65

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckSpecNameTest,
    ::testing::Values(SpecCase{"C:\\UP\\NEW.ZIP", "\\BBS", 0, "C:", "\\UP\\"},
                      SpecCase{"NEW.ZIP", "\\UP", 0, "C:", "\\UP\\"},
                      SpecCase{"*.ZIP", "\\", 0, "C:", "\\"},
                      SpecCase{"c:\\up\\new.zip", "\\", 0, "C:", "\\up\\"},
                      // Relative directories lie below the current one.
                      SpecCase{"SUB\\NEW.ZIP", "\\UP", 0, "C:", "\\UP\\SUB\\"},
                      SpecCase{"C:SUB\\*.*", "\\UP", 0, "C:", "\\UP\\SUB\\"},
                      SpecCase{"..\\BBS\\X.ZIP", "\\UP", 0, "C:", "\\BBS\\"},
                      SpecCase{"..\\..\\..\\X.ZIP", "\\UP\\SUB", 0, "C:", "\\"},
                      SpecCase{"C:\\UP\\NINECHARS", "\\", -1, "", ""},
                      SpecCase{"C:\\UP\\NEW.ZIPX", "\\", -1, "", ""},
                      SpecCase{"C:\\UP\\", "\\", -1, "", ""},
                      SpecCase{"", "\\", -1, "", ""}));

TEST(CheckSpecNameLengthTest, DirectoryOverSixtyFourIsRefused) {
  PipelineBench bench;
  // Seven levels of eight characters: 63 with their backslashes, each part a
  // real 8.3 name (a long name would show as its short alias).
  std::string deep = "\\";
  std::string host = "C";
  for (int level = 0; level < 7; ++level) {
    deep += std::string(8, static_cast<char>('A' + level)) + "\\";
    host += "/" + std::string(8, static_cast<char>('A' + level));
  }
  bench.dir().MakeDir(host + "/SUB");
  ASSERT_EQ(bench.dos.DosChangeDir(deep), 0);
  std::string drive;
  std::string directory;
  // Fits as written, but not once the current directory is put before it.
  EXPECT_EQ(CheckSpecName(*bench.nest, bench.dos, bench.reporter, "SUB\\X.ZIP", drive, directory), -1)
      << directory << " " << bench.dos.host().CurrentDir('C');
  EXPECT_EQ(CheckSpecName(*bench.nest, bench.dos, bench.reporter, kLongDir + "X.ZIP", drive, directory), -1);
  EXPECT_EQ(bench.reporter.Count("FileSpec Name Longer Than 8 Characters!"), 2u);
}

TEST(CheckArchiveNameTest, SplitsOrRefuses) {
  PipelineBench bench;
  EXPECT_EQ(CheckArchiveName(*bench.nest, bench.reporter, "C:\\UP\\NEW.ZIP   "), 0);
  EXPECT_EQ(bench.nest->LevelPath(1).BaseName(), "NEW");
  EXPECT_EQ(bench.nest->LevelPath(1).Extension(), "ZIP");
  EXPECT_EQ(CheckArchiveName(*bench.nest, bench.reporter, "C:\\UP\\NEWFILE99.ZIP"), -1);
  EXPECT_EQ(bench.reporter.notices.back(),
            (Notice{"Archive Name Longer Than 8 Characters!", "C:\\UP\\NEWFILE99.ZIP", 0, 10}));
}

class ExpandSpecTest : public ::testing::Test {
 protected:
  int Expand(std::string_view spec, std::string_view rename = "N", ListMode mode = ListMode::kOff,
             std::string_view wildcard = "60") {
    std::string drive;
    std::string directory;
    if (CheckSpecName(*bench.nest, bench.dos, bench.reporter, spec, drive, directory) != 0) return -1;
    return ExpandSpec(*bench.nest, bench.files, spec, mode, drive, directory, {rename, wildcard, "HLD"}, count);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (int p = 1; p <= count; ++p) out.push_back(bench.nest->LevelArchives(bench.nest->Level, p).Name());
    return out;
  }
  PipelineBench bench{3, 60};
  int16_t count = 0;
};

TEST_F(ExpandSpecTest, KeepsArchivesBySignature) {
  testing::StoredZipShape sfx;
  sfx.prefix = kSfx;
  bench.dir().WriteFile("C/UP/A.ZIP", kZip);  // a local header: an archive, damaged or not
  bench.dir().WriteFile("C/UP/B.EXE", testing::StoredZip(sfx));
  bench.dir().WriteFile("C/UP/C.TXT", "PK\x03");  // too short
  bench.dir().WriteFile("C/UP/D.EXE", "MZ\x90\x00");
  bench.dir().WriteFile("C/UP/NOEXT", kZip);
  bench.dir().WriteFile("C/UP/E.ZIP", "");
  bench.dir().WriteFile("C/UP/F.EXE", kSfx);  // begins like a self-extractor, holds no directory
  bench.nest->Level = 2;  // a nested level: the others pass silently
  EXPECT_EQ(Expand("C:\\UP\\*.*"), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"A.ZIP", "B.EXE"}));
  EXPECT_EQ(bench.nest->LevelArchives(2, 1).size, static_cast<int32_t>(kZip.size()));
  EXPECT_TRUE(bench.reporter.notices.empty());
  // An upload itself is taken by its first four bytes alone: its test says the rest.
  bench.nest->Level = 1;
  EXPECT_EQ(Expand("C:\\UP\\F.EXE"), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"F.EXE"}));
}

TEST_F(ExpandSpecTest, TopLevelReportsWhatIsNotAnArchive) {
  bench.dir().WriteFile("C/UP/ARJ.ZIP", "\x60\xEA arj header");
  bench.dir().WriteFile("C/UP/EMPTY.ZIP", "");
  bench.dir().WriteFile("C/UP/GOOD.ZIP", kZip);
  bench.dir().WriteFile("C/UP/NEWFILE", kZip);
  EXPECT_EQ(Expand("C:\\UP\\ARJ.ZIP"), 111);
  EXPECT_EQ(bench.reporter.notices.back(), (Notice{"Illegal Compression Method Used!", "ARJ.ZIP", 0, 5}));
  EXPECT_EQ(Expand("C:\\UP\\EMPTY.ZIP"), 112);
  EXPECT_EQ(bench.reporter.notices.back(), (Notice{"Zero Byte File!", "EMPTY.ZIP", 0, 5}));
  EXPECT_EQ(Expand("C:\\UP\\NEWFILE"), 111);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(bench.dir().Exists("C/UP/ARJ.ZIP"));  // nothing renamed with "N"

  // With renaming they get the held extension and the expansion goes on.
  EXPECT_EQ(Expand("C:\\UP\\*.*", "Y"), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"GOOD.ZIP"}));
  EXPECT_TRUE(bench.dir().Exists("C/UP/ARJ.HLD"));
  EXPECT_TRUE(bench.dir().Exists("C/UP/EMPTY.HLD"));
  EXPECT_TRUE(bench.dir().Exists("C/UP/NEWFILE.HLD"));
}

TEST_F(ExpandSpecTest, NothingMatching) {
  bench.dir().MakeDir("C/UP");
  EXPECT_EQ(Expand("C:\\UP\\*.ZIP", "N"), 104);
  EXPECT_EQ(bench.reporter.notices.back(), (Notice{"Invalid Path or No Matching Files!", "C:\\UP\\*.ZIP", 0, 5}));
  EXPECT_EQ(Expand("C:\\UP\\*.ZIP", "Y"), 0);
  EXPECT_EQ(Expand("C:\\UP\\*.ZIP", "?"), 2);  // the search's own code
  bench.nest->Level = 2;
  EXPECT_EQ(Expand("C:\\UP\\*.ZIP", "N"), 20);
}

TEST_F(ExpandSpecTest, WildcardArrayHoldsOneLessThanItsSize) {
  for (int i = 0; i < 60; ++i) bench.dir().WriteFile("C/UP/A" + std::to_string(100 + i) + ".ZIP", kZip);
  EXPECT_EQ(Expand("C:\\UP\\*.ZIP"), 200);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(bench.reporter.notices.back(), (Notice{"Too Many Files for Wildcard Array!", "Array Size: 60", 0, 10}));
  EXPECT_EQ(Expand("C:\\UP\\A1[0-5]*.ZIP"), 104);  // no such pattern in DOS
  std::remove(bench.dir().Host("C/UP/A159.ZIP").c_str());
  EXPECT_EQ(Expand("C:\\UP\\*.ZIP"), 0);
  EXPECT_EQ(count, 59);
}

TEST_F(ExpandSpecTest, ListModeTakesEveryFile) {
  bench.dir().WriteFile("C/BBS/UPLOADS.LST", "NEW.ZIP\r\n");
  bench.dir().WriteFile("C/BBS/OTHER.LST", "");
  EXPECT_EQ(Expand("C:\\BBS\\*.LST", "N", ListMode::kOn), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"OTHER.LST", "UPLOADS.LST"}));
  EXPECT_TRUE(bench.reporter.notices.empty());
}

TEST_F(ExpandSpecTest, RelativeDirectoryIsSearchedWhereItIsRead) {
  bench.dir().WriteFile("C/UP/SUB/NEW.ZIP", kZip);
  bench.dir().WriteFile("C/SUB/NEW.ZIP", "not an archive");  // what a root-relative reading would find
  ASSERT_EQ(bench.dos.DosChangeDir("\\UP"), 0);
  EXPECT_EQ(Expand("SUB\\NEW.ZIP"), 0);
  EXPECT_EQ(Names(), (std::vector<std::string>{"NEW.ZIP"}));
}

}  // namespace
}  // namespace korvelin
