// The bytes in front of a self-extractor's first member (its program) come
// out of the extraction as a file of their own, so the scan reads them; the
// test still passes a good self-extractor and writes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "outside/pkunzip/unzip_run.h"
#include "tests/support/zipkit/zip_builder.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace korvelin::pkunzip {
namespace {

namespace fs = std::filesystem;
using zipkit::testing::BuilderMember;
using zipkit::testing::ZipBuilder;

const std::string kUnzip = std::string(KORVELIN_DOSBIN_DIR) + "/PKUNZIP.EXE";

BuilderMember Member(std::string name, std::string data) {
  BuilderMember m;
  m.name = std::move(name);
  m.data = std::move(data);
  return m;
}

std::string Program(size_t n) {
  std::string out = "MZ\xEF\x01";
  while (out.size() < n) out += static_cast<char>((out.size() * 13) & 0xFF);
  return out;
}

// The plain files of a directory by name, with their content.
std::map<std::string, std::string> Files(const testing::TempDir& dir, const std::string& relative) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir.Host(relative), ec))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = dir.ReadFile(relative + "/" + entry.path().filename().string());
  return files;
}

struct ProgramCase {
  const char* what;
  std::string prefix;
  bool adjusted;
};

std::ostream& operator<<(std::ostream& os, const ProgramCase& c) { return os << c.what; }

class UnzipProgramPart : public ::testing::TestWithParam<ProgramCase> {
 protected:
  testing::ProgramResult Unzip(std::vector<std::string> args, std::vector<std::string> environment = {}) const {
    args.insert(args.begin(), kUnzip);
    environment.push_back("KORVELIN_DRIVES=" + drives_.VariableValue());
    return testing::RunProgramToEnd(args, environment, drives_.Root('C'), "");
  }
  testing::TempDrives drives_{"C"};
};

TEST_P(UnzipProgramPart, ComesOutAsAFileOfItsOwn) {
  const ProgramCase& c = GetParam();
  ZipBuilder sfx;
  sfx.prefix = c.prefix;
  sfx.adjust_offsets = c.adjusted;
  // A member that takes the program file's name keeps its content under another.
  sfx.members = {Member("README.TXT", "read me\r\n"), Member(kProgramPartName, "a member, not the program"),
                 Member("AD.TXT", "call us\r\n")};
  drives_.dir().WriteFile("C/SETUP.EXE", sfx.Build());
  drives_.dir().MakeDir("C/OUT");

  const auto test = Unzip({"/t", "SETUP.EXE"});
  EXPECT_EQ(test.exit_code, 0) << test.output;
  EXPECT_EQ(Files(drives_.dir(), "C").size(), 1u);  // the test writes nothing

  const auto extract = Unzip({"/xn", "/ojhsr", "SETUP.EXE", "OUT"});
  EXPECT_EQ(extract.exit_code, 0) << extract.output;
  auto files = Files(drives_.dir(), "C/OUT");
  EXPECT_EQ(files["README.TXT"], "read me\r\n");
  EXPECT_EQ(files["AD.TXT"], "call us\r\n");
  if (c.prefix.empty()) {
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(files[kProgramPartName], "a member, not the program");
    return;
  }
  EXPECT_EQ(files.size(), 4u);
  EXPECT_EQ(files[kProgramPartName], c.prefix);
  EXPECT_EQ(files["SFXPRO~1.EXE"], "a member, not the program");
  EXPECT_NE(extract.output.find(std::string("Extracting: ") + kProgramPartName), std::string::npos) << extract.output;
}

INSTANTIATE_TEST_SUITE_P(Archives, UnzipProgramPart,
                         ::testing::Values(ProgramCase{"offsets adjusted", Program(1519), true},
                                           ProgramCase{"offsets unadjusted", Program(3000), false},
                                           ProgramCase{"no program", "", true}),
                         [](const auto& info) { return std::to_string(info.index); });

// The program counts against the extraction limit like any member.
TEST(UnzipProgramPartLimit, AProgramOverTheLimitStopsTheExtraction) {
  testing::TempDrives drives{"C"};
  ZipBuilder sfx;
  sfx.prefix = Program(200000);
  sfx.members = {Member("README.TXT", "read me\r\n")};
  drives.dir().WriteFile("C/SETUP.EXE", sfx.Build());
  drives.dir().MakeDir("C/OUT");
  const auto extract = testing::RunProgramToEnd(
      {kUnzip, "/xn", "/ojhsr", "SETUP.EXE", "OUT"},
      {"KORVELIN_DRIVES=" + drives.VariableValue(), "KORVELIN_EXTRACT_LIMIT=100000"}, drives.Root('C'), "");
  EXPECT_EQ(extract.exit_code, 50) << extract.output;
  EXPECT_NE(extract.output.find(std::string("reached at ") + kProgramPartName), std::string::npos) << extract.output;
  EXPECT_TRUE(Files(drives.dir(), "C/OUT").empty());
}

}  // namespace
}  // namespace korvelin::pkunzip
