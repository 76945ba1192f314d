#include "platform/dos_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/dos_search.h"
#include "platform/host_environment.h"
#include "tests/support/temp_dir.h"

namespace korvelin {
namespace {

using testing::TempDrives;

class DosHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.dir().WriteFile("C/bbs/Upload/New.Zip", "PK");
    drives_.dir().WriteFile("C/bbs/readme.txt", "hello");
    drives_.dir().MakeDir("D/work/deep");
  }
  TempDrives drives_{"CD"};
};

TEST_F(DosHostTest, ResolvesWithoutRegardToCase) {
  DosHost host = drives_.MakeHost();
  auto resolved = host.Resolve("C:\\BBS\\UPLOAD\\NEW.ZIP");
  ASSERT_TRUE(resolved.ok());
  EXPECT_TRUE(resolved->exists);
  EXPECT_EQ(resolved->host, drives_.Root('C') + "/bbs/Upload/New.Zip");
}

TEST_F(DosHostTest, PathCases) {
  DosHost host = drives_.MakeHost();
  ASSERT_EQ(host.ChangeDir("C:\\bbs"), DosError::kNone);
  struct Case {
    const char* dos;
    const char* host_relative;  // empty: expect an error
    bool exists;
  };
  const Case cases[] = {
      {"README.TXT", "C/bbs/readme.txt", true},
      {"upload/new.zip", "C/bbs/Upload/New.Zip", true},        // '/' as DOS accepts it
      {"\\BBS\\..\\..\\..\\BBS\\README.TXT", "C/bbs/readme.txt", true},  // '..' stops at the root
      {"..\\..\\..", "C", true},
      {".\\NEWFILE.TXT", "C/bbs/NEWFILE.TXT", false},          // new names keep their spelling
      {"C:README.TXT", "C/bbs/readme.txt", true},              // relative to C:'s own directory
      {"D:DEEP", "D/DEEP", false},                             // D: is still in its root
      {"D:\\WORK\\DEEP", "D/work/deep", true},
      {"NOSUCH\\FILE.TXT", "", false},                         // a missing directory on the way
      {"README.TXT\\X", "", false},                            // a file is no directory
      {"E:\\FILE", "", false},                                 // unmapped drive
      {"", "", false},
  };
  for (const Case& c : cases) {
    auto resolved = host.Resolve(c.dos);
    if (c.host_relative[0] == '\0') {
      EXPECT_FALSE(resolved.ok()) << c.dos;
      if (!resolved.ok()) {
        EXPECT_EQ(resolved.error(), DosError::kPathNotFound) << c.dos;
      }
      continue;
    }
    ASSERT_TRUE(resolved.ok()) << c.dos;
    EXPECT_EQ(resolved->host, drives_.dir().Host(c.host_relative)) << c.dos;
    EXPECT_EQ(resolved->exists, c.exists) << c.dos;
  }
}

TEST_F(DosHostTest, EachDriveKeepsItsOwnCurrentDirectory) {
  DosHost host = drives_.MakeHost();
  EXPECT_EQ(host.CurrentDrive(), 'C');
  ASSERT_EQ(host.ChangeDir("C:\\BBS\\UPLOAD"), DosError::kNone);
  ASSERT_EQ(host.ChangeDir("D:\\WORK"), DosError::kNone);  // changes D: without selecting it
  EXPECT_EQ(host.CurrentDrive(), 'C');
  EXPECT_EQ(host.CurrentDir(), "BBS\\UPLOAD");
  EXPECT_EQ(host.CurrentDir('D'), "WORK");
  ASSERT_EQ(host.SelectDrive('D'), DosError::kNone);
  EXPECT_EQ(host.CurrentDir(), "WORK");
  // The host working directory follows, so a program started now begins there.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(cwd), drives_.Root('D') + "/work");
  EXPECT_EQ(host.SelectDrive('Q'), DosError::kInvalidDrive);
  EXPECT_EQ(host.CurrentDrive(), 'D');
  EXPECT_EQ(host.ChangeDir("\\NOSUCH"), DosError::kPathNotFound);
  EXPECT_EQ(host.CurrentDir(), "WORK");
}

TEST_F(DosHostTest, StartsOnTheDriveHoldingTheWorkingDirectory) {
  DosHost host = drives_.MakeHost(drives_.Root('D') + "/work/deep");
  EXPECT_EQ(host.CurrentDrive(), 'D');
  EXPECT_EQ(host.CurrentDir(), "WORK\\DEEP");
  EXPECT_EQ(host.CurrentDir('C'), "");
}

TEST_F(DosHostTest, NestedDriveRootsPickTheLongestPrefix) {
  std::string error;
  auto map = DriveMap::Parse("C=" + drives_.dir().path() + ";T=" + drives_.Root('D') + "/work", error);
  ASSERT_TRUE(map) << error;
  DosHost host(*map, drives_.Root('D') + "/work/deep");
  EXPECT_EQ(host.CurrentDrive(), 'T');
  EXPECT_EQ(host.CurrentDir(), "DEEP");
  EXPECT_EQ(host.ToDosPath(drives_.Root('D') + "/work/deep"), "T:\\DEEP");
  EXPECT_EQ(host.ToDosPath(drives_.Root('C')), "C:\\C");
  EXPECT_EQ(host.ToDosPath("/somewhere/else"), std::nullopt);
}

TEST(DriveMapTest, MalformedValuesNameTheVariable) {
  testing::TempDir dir;
  const std::string bad[] = {"C", "CC=/", "1=/", "C=relative", "C=/;C=/", "C=" + dir.path() + "/missing", ";;"};
  for (const std::string& value : bad) {
    std::string error;
    EXPECT_FALSE(DriveMap::Parse(value, error)) << value;
    EXPECT_NE(error.find("KORVELIN_DRIVES"), std::string::npos) << value;
  }
  std::string error;
  auto map = DriveMap::Parse(" c=/ ; T=" + dir.path() + "/ ", error);
  ASSERT_TRUE(map) << error;
  EXPECT_EQ(map->Root('C'), "/");
  EXPECT_EQ(map->Root('T'), dir.path());
}

TEST_F(DosHostTest, PathVariableInDosForm) {
  DosHost host = drives_.MakeHost();
  const std::string value = drives_.Root('C') + "/bbs:/not/mapped::" + drives_.Root('D') + "/work";
  EXPECT_EQ(DosPathFromHostPath(host, value), "C:\\BBS;D:\\WORK");
}

// A caller's upload may be a link. One that leads out of every mapped drive
// (or nowhere) is no file: it is neither listed nor opened, created, renamed
// or passed through, so nothing outside the drives is tested or copied back.
TEST_F(DosHostTest, LinksThatLeaveTheDrivesAreNoEntries) {
  drives_.dir().WriteFile("OUTSIDE/secret.zip", "PK\x03\x04 outside");
  drives_.dir().MakeDir("OUTSIDE/dir");
  drives_.dir().WriteFile("D/work/inside.zip", "PK\x03\x04 inside");
  drives_.dir().MakeDir("C/up");
  auto link = [&](const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), drives_.dir().Host("C/up/" + name).c_str()), 0) << name;
  };
  link(drives_.dir().Host("OUTSIDE/secret.zip"), "OUT.ZIP");
  link(drives_.dir().Host("OUTSIDE/dir"), "OUTDIR");
  link(drives_.dir().Host("OUTSIDE/missing.log"), "NOWHERE.LOG");  // a create would land outside
  link(drives_.Root('D') + "/work/inside.zip", "IN.ZIP");           // another drive is fine
  link("../up", "LOOP");
  DosHost host = drives_.MakeHost();

  struct Case {
    const char* dos;
    DosError error;  // kNone: resolves, and exists
  };
  const Case cases[] = {
      {"C:\\UP\\OUT.ZIP", DosError::kAccessDenied},
      {"C:\\UP\\NOWHERE.LOG", DosError::kAccessDenied},
      {"C:\\UP\\OUTDIR\\X.ZIP", DosError::kPathNotFound},
      {"C:\\UP\\OUTDIR", DosError::kAccessDenied},
      {"C:\\UP\\IN.ZIP", DosError::kNone},
      {"C:\\UP\\LOOP\\IN.ZIP", DosError::kNone},
  };
  for (const Case& c : cases) {
    auto resolved = host.Resolve(c.dos);
    EXPECT_EQ(resolved.error(), c.error) << c.dos;
    if (c.error == DosError::kNone && resolved) {
      EXPECT_TRUE(resolved->exists) << c.dos;
    }
  }
  EXPECT_EQ(host.ChangeDir("C:\\UP\\OUTDIR"), DosError::kAccessDenied);

  auto found = FindEntries(host, "C:\\UP\\*.*", kAttributeDirectory);
  ASSERT_TRUE(found.ok());
  std::vector<std::string> names;
  for (const FoundEntry& entry : *found) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"IN.ZIP", "LOOP"}));
}

}  // namespace
}  // namespace korvelin
