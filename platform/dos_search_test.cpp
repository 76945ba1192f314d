#include "platform/dos_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace korvelin {
namespace {

std::vector<std::string> Names(const DosHost& host, const std::string& pattern, int attributes = 0) {
  std::vector<std::string> names;
  auto found = FindEntries(host, pattern, attributes);
  if (!found) return {"error " + std::to_string(ToCode(found.error()))};
  for (const auto& entry : *found) names.push_back(entry.name);
  return names;
}

class DosSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"up/new.zip", "up/OLD.ZIP", "up/readme", "up/a.b", "up/LongFileName.zip", "up/file.zipx",
                             "up/two.dots.zip", "up/My File.zip", "up/sub/inner.zip"})
      drives_.dir().WriteFile(std::string("C/") + name, "x");
    ASSERT_EQ(mkfifo(drives_.dir().Host("C/up/pipe.zip").c_str(), 0644), 0);
  }
  testing::TempDrives drives_;
};

TEST_F(DosSearchTest, EightThreeNamesInUpperCaseAndLongNamesUnderAliases) {
  DosHost host = drives_.MakeHost();
  struct Case {
    const char* pattern;
    int attributes;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      // No FIFO; file.zipx, LongFileName.zip, My File.zip and two.dots.zip under their aliases.
      {"C:\\UP\\*.ZIP", 0, {"FIL~PM3S.ZIP", "LON~1L8L.ZIP", "MYF~E1R9.ZIP", "NEW.ZIP", "OLD.ZIP", "TWO~S97K.ZIP"}},
      {"C:\\UP\\*.*", 0, {"A.B", "FIL~PM3S.ZIP", "LON~1L8L.ZIP", "MYF~E1R9.ZIP", "NEW.ZIP", "OLD.ZIP", "README", "TWO~S97K.ZIP"}},
      {"C:\\UP\\*", 0, {"README"}},
      {"C:\\UP\\L*.*", kAttributeDirectory, {"LON~1L8L.ZIP"}},
      {"C:\\UP\\?????.*", kAttributeDirectory, {"A.B", "NEW.ZIP", "OLD.ZIP", "SUB"}},
      {"c:/up/n?w.zip", 0, {"NEW.ZIP"}},
      {"C:\\UP\\NEW.ZIP", 0, {"NEW.ZIP"}},
      {"C:\\UP\\SUB", 0, {"error 2"}},  // a directory is not a plain file
      {"C:\\UP\\SUB", kAttributeDirectory, {"SUB"}},
      {"C:\\UP\\PIPE.ZIP", 0, {"error 2"}},
      {"C:\\UP\\*.ARJ", 0, {"error 2"}},
      {"C:\\NONE\\*.*", 0, {"error 3"}},
      {"C:\\UP\\", 0, {"error 2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Names(host, c.pattern, c.attributes), c.names) << c.pattern;
}

TEST_F(DosSearchTest, NamesDifferingOnlyInCaseShowOnce) {
  drives_.dir().WriteFile("C/case/Dup.zip", "1");
  drives_.dir().WriteFile("C/case/DUP.ZIP", "22");
  DosHost host = drives_.MakeHost();
  auto found = FindEntries(host, "C:\\CASE\\*.*", 0);
  ASSERT_TRUE(found.ok());
  ASSERT_EQ(found->size(), 1u);
  // The one a path resolves to: the exact upper-case spelling.
  EXPECT_EQ(found->front().size_bytes, 2u);
  EXPECT_EQ(found->front().host_path, host.Resolve("C:\\CASE\\DUP.ZIP")->host);
}

// A name with a leading dot is the host's hidden file: a rewrite's temporary
// file among them. It is never listed, whatever the pattern.
TEST_F(DosSearchTest, DotNamesAreNeverListed) {
  for (const char* name : {"C/hide/.NEW.ZIP.ZKT", "C/hide/.ZIP", "C/hide/.A", "C/hide/SHOWN.ZIP"})
    drives_.dir().WriteFile(name, "x");
  DosHost host = drives_.MakeHost();
  EXPECT_EQ(Names(host, "C:\\HIDE\\*.*", kAttributeDirectory), (std::vector<std::string>{"SHOWN.ZIP"}));
  EXPECT_EQ(Names(host, "C:\\HIDE\\*.ZIP"), (std::vector<std::string>{"SHOWN.ZIP"}));
}

}  // namespace
}  // namespace korvelin
