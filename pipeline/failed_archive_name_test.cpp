#include "pipeline/failed_archive_name.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/pipeline/pipeline_test_bench.h"

namespace korvelin {
namespace {

TEST(FailedArchiveNameTest, NumbersStayWithinEightCharacters) {
  const struct {
    const char* base;
    int attempt;
    const char* name;
  } cases[] = {
      {"EVIL", 0, "EVIL.VIR"},         {"EVIL", 1, "EVIL1.VIR"},         {"EVIL", 2, "EVIL2.VIR"},
      {"EVIL", 10, "EVIL10.VIR"},      {"LONGNAME", 1, "LONGNAM1.VIR"},  {"LONGNAME", 10, "LONGNA10.VIR"},
      {"LONGNAME", 999, "LONGN999.VIR"}, {"A", 999, "A999.VIR"},         {"A", 12345678, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FailedArchiveName(c.base, "VIR", c.attempt), c.name) << c.base << c.attempt;
}

class RenameFailedArchiveTest : public ::testing::Test {
 protected:
  bool Rename(const std::string& archive, const std::string& base, const std::string& extension = "VIR") {
    return RenameFailedArchive(bench_.files, "C:", "\\UP\\", archive, base, extension);
  }
  bool Exists(const std::string& name) const { return bench_.dir().Exists("C/UP/" + name); }
  std::string Read(const std::string& name) const { return bench_.dir().ReadFile("C/UP/" + name); }
  void Upload(const std::string& name, const std::string& content) const {
    bench_.dir().WriteFile("C/UP/" + name, content);
  }

  testing::PipelineBench bench_;
};

// The same infected upload sent twice: the first failure is never replaced,
// and the second still gets the extension the board looks for.
TEST_F(RenameFailedArchiveTest, ATakenNameGivesTheNextNumber) {
  Upload("EVIL.VIR", "first");
  Upload("EVIL1.VIR", "second");
  Upload("EVIL.ZIP", "third");
  EXPECT_TRUE(Rename("EVIL.ZIP", "EVIL"));
  EXPECT_FALSE(Exists("EVIL.ZIP"));
  EXPECT_EQ(Read("EVIL.VIR"), "first");
  EXPECT_EQ(Read("EVIL1.VIR"), "second");
  EXPECT_EQ(Read("EVIL2.VIR"), "third");
  EXPECT_TRUE(bench_.reporter.notices.empty());

  Upload("LONGNAME.BAD", "old");
  Upload("LONGNAME.ZIP", "new");
  EXPECT_TRUE(Rename("LONGNAME.ZIP", "LONGNAME", "BAD"));
  EXPECT_EQ(Read("LONGNAM1.BAD"), "new");
}

TEST_F(RenameFailedArchiveTest, AnArchiveWithItsFailureNameKeepsIt) {
  Upload("EVIL.VIR", "already");
  EXPECT_TRUE(Rename("EVIL.VIR", "EVIL"));
  EXPECT_EQ(Read("EVIL.VIR"), "already");
  EXPECT_FALSE(Exists("EVIL1.VIR"));
}

// No name left: the archive keeps its own, and the caller is told.
TEST_F(RenameFailedArchiveTest, NoFreeNameIsSaid) {
  Upload("EVIL.ZIP", "upload");
  for (int attempt = 0; attempt < kFailedNameAttempts; ++attempt) Upload(FailedArchiveName("EVIL", "VIR", attempt), "");
  EXPECT_FALSE(Rename("EVIL.ZIP", "EVIL"));
  EXPECT_EQ(Read("EVIL.ZIP"), "upload");
  EXPECT_EQ(bench_.reporter.notices,
            (std::vector<testing::Notice>{{"Unable to Rename File!", "C:\\UP\\EVIL.ZIP -> C:\\UP\\EVIL.VIR", 0, 5}}));
}

}  // namespace
}  // namespace korvelin
