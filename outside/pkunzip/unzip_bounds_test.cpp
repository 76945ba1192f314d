// The bounds of the unzip tool, run as the program: the test stage stops a
// member that would decompress beyond the bound before decoding it, and the
// extraction charges the disk's blocks and counts its files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "outside/pkunzip/extraction_limit.h"
#include "tests/support/zipkit/zip_builder.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace korvelin::pkunzip {
namespace {

namespace fs = std::filesystem;
using zipkit::testing::BuilderMember;
using zipkit::testing::ZipBuilder;

const std::string kUnzip = std::string(KORVELIN_DOSBIN_DIR) + "/PKUNZIP.EXE";

BuilderMember Member(std::string name, std::string data, uint16_t method = 8) {
  BuilderMember m;
  m.name = std::move(name);
  m.data = std::move(data);
  m.method = method;
  return m;
}

class UnzipBoundsTest : public ::testing::Test {
 protected:
  void Put(const std::string& name, const ZipBuilder& builder) const {
    drives_.dir().WriteFile("C/" + name, builder.Build());
  }
  testing::ProgramResult Unzip(std::vector<std::string> args, std::vector<std::string> environment = {}) const {
    args.insert(args.begin(), kUnzip);
    environment.push_back("KORVELIN_DRIVES=" + drives_.VariableValue());
    return testing::RunProgramToEnd(args, environment, drives_.Root('C'), "");
  }
  size_t FilesIn(const std::string& relative) const {
    size_t n = 0;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(drives_.dir().Host(relative), ec))
      n += entry.is_regular_file() ? 1 : 0;
    return n;
  }

  testing::TempDrives drives_{"C"};
};

// A few kilobytes that claim gigabytes: the test refuses the member before
// decoding any of it, as the extraction does.
TEST_F(UnzipBoundsTest, TestStopsAMemberThatClaimsMoreThanTheBound) {
  ZipBuilder bomb;
  bomb.members = {Member("README.TXT", "read me\r\n"), Member("HUGE.DAT", std::string(4u << 20, '\0'))};
  bomb.members[1].uncompressed_size = uint64_t{4000} << 20;  // 4,000 MB stated
  Put("BOMB.ZIP", bomb);
  const auto test = Unzip({"/t", "BOMB.ZIP"});
  EXPECT_EQ(test.exit_code, 50) << test.output;
  EXPECT_NE(test.output.find("Testing: README.TXT  OK"), std::string::npos) << test.output;
  EXPECT_NE(test.output.find("PKUNZIP: Output limit of 1073741824 bytes reached at HUGE.DAT; stopped"),
            std::string::npos)
      << test.output;
  EXPECT_EQ(test.output.find("Testing: HUGE.DAT"), std::string::npos) << test.output;
}

// The bound holds for the whole archive, not for each member, and for what
// is really decoded: members that each fit but together do not.
TEST_F(UnzipBoundsTest, TestBoundCountsEveryMemberOfTheArchive) {
  ZipBuilder wide;
  for (int i = 0; i < 3; ++i) wide.members.push_back(Member("PART" + std::to_string(i) + ".DAT", std::string(40000, 'x')));
  Put("WIDE.ZIP", wide);
  const auto bounded = Unzip({"/t", "WIDE.ZIP"}, {"KORVELIN_EXTRACT_LIMIT=100000"});
  EXPECT_EQ(bounded.exit_code, 50) << bounded.output;
  EXPECT_NE(bounded.output.find("Testing: PART1.DAT  OK"), std::string::npos) << bounded.output;
  EXPECT_NE(bounded.output.find("Output limit of 100000 bytes reached at PART2.DAT"), std::string::npos)
      << bounded.output;
  // Within the default bound the same archive tests good.
  const auto plain = Unzip({"/t", "WIDE.ZIP"});
  EXPECT_EQ(plain.exit_code, 0) << plain.output;
}

// Each file costs the drive at least one block: sixteen blocks' worth of limit
// takes sixteen one-byte members, not forty.
TEST_F(UnzipBoundsTest, ExtractionChargesEveryFileAWholeBlock) {
  const uint64_t block = TargetDiskRoom(drives_.Root('C')).block_bytes;
  ZipBuilder tiny;
  for (int i = 0; i < 40; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%02d.TXT", i);
    tiny.members.push_back(Member(name, "x", 0));
  }
  Put("TINY.ZIP", tiny);
  drives_.dir().MakeDir("C/OUT");
  const auto extract =
      Unzip({"/xn", "/ojhsr", "TINY.ZIP", "OUT"}, {"KORVELIN_EXTRACT_LIMIT=" + std::to_string(16 * block)});
  if (block == 1) GTEST_SKIP() << "the file system gives space byte by byte";
  EXPECT_EQ(extract.exit_code, 50) << extract.output;
  EXPECT_NE(extract.output.find("Extraction limit of " + std::to_string(16 * block) + " bytes reached at F16.TXT"),
            std::string::npos)
      << extract.output;
  EXPECT_EQ(FilesIn("C/OUT"), 16u);
}

// Restored directories are charged too, and a member refused after its
// directories were made leaves no file behind.
TEST_F(UnzipBoundsTest, ExtractionChargesTheDirectoriesItMakes) {
  const uint64_t block = TargetDiskRoom(drives_.Root('C')).block_bytes;
  ZipBuilder deep;
  deep.members = {Member("A/B/C/DEEP.TXT", "x", 0)};
  Put("DEEP.ZIP", deep);
  drives_.dir().MakeDir("C/OUT");
  const auto extract = Unzip({"/xd", "DEEP.ZIP", "OUT"}, {"KORVELIN_EXTRACT_LIMIT=" + std::to_string(3 * block)});
  if (block == 1) GTEST_SKIP() << "the file system gives space byte by byte";
  EXPECT_EQ(extract.exit_code, 50) << extract.output;
  EXPECT_NE(extract.output.find("Extraction limit of " + std::to_string(3 * block) + " bytes reached at A\\B\\C\\DEEP.TXT"),
            std::string::npos)
      << extract.output;
  EXPECT_EQ(FilesIn("C/OUT"), 0u);
}

}  // namespace
}  // namespace korvelin::pkunzip
