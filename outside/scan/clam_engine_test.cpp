#include "outside/scan/clam_engine.h"
#include "outside/scan/clamd_protocol.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include <gtest/gtest.h>

#include "tests/support/scan/eicar.h"
#include "tests/support/temp_dir.h"

namespace korvelin::scan {
namespace {

class ClamEngineTest : public ::testing::Test {
 protected:
  ClamEngineTest() { dir_.WriteFile("sigs/TEST.NDB", korvelin::testing::EicarSignatureDatabase()); }

  std::unique_ptr<ScanEngine> Open(const ScanLimits& limits = {}) {
    EngineOpening opening = OpenClamEngine(dir_.Host("sigs/TEST.NDB"), limits);
    EXPECT_TRUE(opening.engine) << opening.error;
    EXPECT_EQ(opening.signature_count, 1u);
    return std::move(opening.engine);
  }

  testing::TempDir dir_;
};

TEST_F(ClamEngineTest, FindsTheTestSignatureAloneAndInsideOtherContent) {
  dir_.WriteFile("files/eicar.com", korvelin::testing::EicarTestText());
  dir_.WriteFile("files/wrapped.bin", std::string(3000, 'a') + korvelin::testing::EicarTestText() + std::string(100, 'z'));
  dir_.WriteFile("files/clean.txt", "Nothing to see here.\r\n");
  dir_.WriteFile("files/empty.txt", "");
  auto engine = Open();
  ASSERT_TRUE(engine);
  struct Case {
    const char* file;
    FileVerdict::Kind kind;
    const char* detail;
  };
  const Case cases[] = {
      // The engine marks names from a database that is not its own.
      {"files/eicar.com", FileVerdict::Kind::kInfected, "Eicar-Test-Signature.UNOFFICIAL"},
      {"files/wrapped.bin", FileVerdict::Kind::kInfected, "Eicar-Test-Signature.UNOFFICIAL"},
      {"files/clean.txt", FileVerdict::Kind::kClean, ""},
      {"files/empty.txt", FileVerdict::Kind::kClean, ""},
  };
  for (const Case& c : cases) {
    const FileVerdict verdict = engine->ScanFile(dir_.Host(c.file));
    EXPECT_EQ(verdict.kind, c.kind) << c.file;
    EXPECT_EQ(verdict.detail, c.detail) << c.file;
  }
}

TEST_F(ClamEngineTest, ContentNotScannedFullyIsSaidSo) {
  dir_.WriteFile("files/big.bin", std::string(64 * 1024, 'b'));
  dir_.WriteFile("files/secret.zip", EncryptedArchiveProbe());  // one stored member marked encrypted
  ScanLimits limits;
  limits.max_file_size_bytes = 4096;
  auto engine = Open(limits);
  ASSERT_TRUE(engine);
  const FileVerdict big = engine->ScanFile(dir_.Host("files/big.bin"));
  EXPECT_EQ(big.kind, FileVerdict::Kind::kNotFullyScanned);
  EXPECT_EQ(big.detail, "larger than the file size limit");
  const FileVerdict secret = engine->ScanFile(dir_.Host("files/secret.zip"));
  EXPECT_EQ(secret.kind, FileVerdict::Kind::kNotFullyScanned);
  EXPECT_EQ(secret.detail, "encrypted content");
}

TEST_F(ClamEngineTest, WhatIsNotARegularFileIsNeverRead) {
  dir_.WriteFile("files/eicar.com", korvelin::testing::EicarTestText());
  ASSERT_EQ(symlink(dir_.Host("files/eicar.com").c_str(), dir_.Host("files/link.com").c_str()), 0);
  ASSERT_EQ(mkfifo(dir_.Host("files/pipe").c_str(), 0644), 0);
  auto engine = Open();
  ASSERT_TRUE(engine);
  struct Case {
    const char* file;
    const char* detail;
  };
  const Case cases[] = {
      {"files/link.com", "a link, not followed"},
      {"files/pipe", "not a regular file"},  // and no hang waiting for a writer
      {"files", "not a regular file"},
      {"files/missing", "No such file or directory"},
  };
  for (const Case& c : cases) {
    const FileVerdict verdict = engine->ScanFile(dir_.Host(c.file));
    EXPECT_EQ(verdict.kind, FileVerdict::Kind::kUnreadable) << c.file;
    EXPECT_EQ(verdict.detail, c.detail) << c.file;
  }
}

TEST_F(ClamEngineTest, AnEngineWithoutSignaturesIsNeverOpened) {
  dir_.MakeDir("empty");
  dir_.WriteFile("broken/BAD.NDB", "this is not a signature line\n");
  dir_.WriteFile("other/NOTES.TXT", "no database here\n");
  for (const char* path : {"empty", "broken/BAD.NDB", "other", "missing"}) {
    EngineOpening opening = OpenClamEngine(dir_.Host(path), ScanLimits{});
    EXPECT_FALSE(opening.engine) << path;
    EXPECT_FALSE(opening.error.empty()) << path;
  }
  EngineOpening whole_folder = OpenClamEngine(dir_.Host("sigs"), ScanLimits{});
  EXPECT_TRUE(whole_folder.engine) << whole_folder.error;
}

}  // namespace
}  // namespace korvelin::scan
