// The unzip tool on archives made with the old methods (Shrink, Reduce,
// Implode, Deflate64): every member tests and extracts byte for byte; damaged
// ones fail without a crash. The archives come from the shared corpus; the
// tests skip where it is not at hand.
#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/shared_corpus.h"
#include "tests/support/temp_dir.h"

namespace korvelin {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoCorpus = "the shared corpus is not here (KORVELIN_SHARED_CORPUS)";
const std::string kUnzip = std::string(KORVELIN_DOSBIN_DIR) + "/PKUNZIP.EXE";

std::vector<uint32_t> CentralDirectoryCrcs(const std::string& path) {
  std::vector<uint32_t> crcs;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return crcs;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t st;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) == 0 && st.size > 0) crcs.push_back(st.crc);
  }
  zip_close(archive);
  std::sort(crcs.begin(), crcs.end());
  return crcs;
}

std::vector<uint32_t> ExtractedCrcs(const std::string& dir) {
  std::vector<uint32_t> crcs;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::string content;
    {
      FILE* f = std::fopen(entry.path().c_str(), "rb");
      if (f == nullptr) continue;
      char buffer[65536];
      size_t got;
      while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, got);
      std::fclose(f);
    }
    if (content.empty()) continue;
    crcs.push_back(static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size()))));
  }
  std::sort(crcs.begin(), crcs.end());
  return crcs;
}

class LegacyMethodsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LegacyMethodsTest, TestsAndExtractsByteExact) {
  const auto legacy = testing::SharedCorpusDir("legacy");
  if (!legacy) GTEST_SKIP() << kNoCorpus;
  testing::TempDrives drives;
  const std::string name = GetParam();
  fs::copy_file(*legacy + "/" + name, drives.Root('C') + "/" + name);
  drives.dir().MakeDir("C/OUT");
  const std::vector<std::string> environment = {"KORVELIN_DRIVES=" + drives.VariableValue()};
  auto test = testing::RunProgramToEnd({kUnzip, "/t", name}, environment, drives.Root('C'), "");
  EXPECT_EQ(test.exit_code, 0) << test.output;
  auto extract = testing::RunProgramToEnd({kUnzip, "/xn", "/ojhsr", name, "OUT"}, environment, drives.Root('C'), "");
  EXPECT_EQ(extract.exit_code, 0) << extract.output;
  const auto expected = CentralDirectoryCrcs(drives.Root('C') + "/" + name);
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(ExtractedCrcs(drives.Root('C') + "/OUT"), expected);
}

INSTANTIATE_TEST_SUITE_P(Corpus, LegacyMethodsTest,
                         ::testing::Values("SC_SHRNK.ZIP", "SC_RED1.ZIP", "SC_RED2.ZIP", "SC_RED3.ZIP", "SC_RED4.ZIP",
                                           "SC_IMPLD.ZIP", "SC_DEF64.ZIP", "ZR_SHRNK.ZIP", "ZR_REDUC.ZIP",
                                           "ZR_IMPLD.ZIP"),
                         [](const auto& info) {
                           std::string n = info.param;
                           return n.substr(0, n.find('.'));
                         });

TEST(LegacyMethodsDamagedTest, FailTheTestWithoutACrash) {
  const auto damaged = testing::SharedCorpusDir("public");
  if (!damaged) GTEST_SKIP() << kNoCorpus;
  for (const char* name : {"BADSHRNK.ZIP", "BADREDUC.ZIP", "BADIMPLD.ZIP", "ZR_D64OB.ZIP"}) {
    testing::TempDrives drives;
    fs::copy_file(*damaged + "/" + name, drives.Root('C') + "/" + name);
    auto test = testing::RunProgramToEnd({kUnzip, "/t", name}, {"KORVELIN_DRIVES=" + drives.VariableValue()},
                                         drives.Root('C'), "");
    EXPECT_TRUE(test.exit_code == 1 || test.exit_code == 3) << name << ": " << test.exit_code << "\n" << test.output;
  }
}

}  // namespace
}  // namespace korvelin
