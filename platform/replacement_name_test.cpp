#include "platform/replacement_name.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/dos_name.h"
#include "tests/support/temp_dir.h"

namespace korvelin {
namespace {

TEST(ReplacementNameTest, ADotInFrontAndTheOriginalsName) {
  EXPECT_EQ(ReplacementFileName("NEW.ZIP"), ".NEW.ZIP.ZKT");
  EXPECT_FALSE(FitsEightThree(ReplacementFileName("NEW.ZIP")));
  // Host names end at 255 bytes; a long name keeps its start and a mark of the
  // whole, so two long names still get two names.
  const std::string long_a = std::string(250, 'a') + "1.zip";
  const std::string long_b = std::string(250, 'a') + "2.zip";
  EXPECT_EQ(ReplacementFileName(long_a).size(), 255u);
  EXPECT_EQ(ReplacementFileName(long_a).front(), '.');
  EXPECT_NE(ReplacementFileName(long_a), ReplacementFileName(long_b));
}

TEST(ReplacementNameTest, OnlyWhatNoLiveRewriteHoldsIsRemoved) {
  testing::TempDir dir;
  dir.WriteFile("UP/NEW.ZIP", "PK");
  dir.WriteFile("UP/.NEW.ZIP.ZKT", "half written");
  const int held = open(dir.Host("UP/.NEW.ZIP.ZKT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_TRUE(LockReplacementFile(held));
  RemoveLeftoverReplacement(dir.Host("UP/NEW.ZIP"));
  EXPECT_TRUE(dir.Exists("UP/.NEW.ZIP.ZKT"));  // a rewrite still at work keeps it
  close(held);
  RemoveLeftoverReplacement(dir.Host("UP/NEW.ZIP"));
  EXPECT_FALSE(dir.Exists("UP/.NEW.ZIP.ZKT"));
  EXPECT_EQ(dir.ReadFile("UP/NEW.ZIP"), "PK");

  // A link of that name goes, never what it points at; a directory stays.
  dir.WriteFile("ELSEWHERE.TXT", "keep");
  ASSERT_EQ(symlink(dir.Host("ELSEWHERE.TXT").c_str(), dir.Host("UP/.NEW.ZIP.ZKT").c_str()), 0);
  EXPECT_TRUE(RemoveUnheldReplacement(dir.Host("UP/.NEW.ZIP.ZKT")));
  EXPECT_FALSE(dir.Exists("UP/.NEW.ZIP.ZKT"));
  EXPECT_EQ(dir.ReadFile("ELSEWHERE.TXT"), "keep");
  dir.MakeDir("UP/.NEW.ZIP.ZKT");
  EXPECT_FALSE(RemoveUnheldReplacement(dir.Host("UP/.NEW.ZIP.ZKT")));
  EXPECT_TRUE(dir.Exists("UP/.NEW.ZIP.ZKT"));
}

}  // namespace
}  // namespace korvelin
