// Long host names through the DOS host: paths name them by their aliases or as
// they are, a board's long path comes back in DOS form, and what a run has
// pinned holds against files another node adds, in the run and in the
// programs it starts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_alias.h"
#include "platform/dos_host.h"
#include "platform/dos_search.h"
#include "tests/support/temp_dir.h"

namespace korvelin {
namespace {

const std::string kUpload = "cool_demo_2026.zip";
const std::string kAlias = DosAliasCandidate(kUpload, 0);
const std::string kDirAlias = DosAliasCandidate("Long Uploads", 0);

class LongNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.dir().WriteFile("C/up/" + kUpload, "the upload");
    drives_.dir().WriteFile("C/up/NEW.ZIP", "eight three");
    drives_.dir().WriteFile("C/up/.hidden_long_name.zip", "hidden");
    drives_.dir().WriteFile("C/Long Uploads/other_long_upload.zip", "in a long directory");
  }
  std::string Host(const std::string& relative) const { return drives_.dir().Host(relative); }
  std::vector<std::string> Names(const DosHost& host, const std::string& pattern) const {
    std::vector<std::string> names;
    auto found = FindEntries(host, pattern, 0);
    if (found)
      for (const FoundEntry& entry : *found) names.push_back(entry.name + "=" + entry.host_path.substr(Host("C").size()));
    return names;
  }
  testing::TempDrives drives_{"C"};
};

TEST_F(LongNamesTest, PathsNameLongFilesByAliasOrAsTheyAre) {
  DosHost host = drives_.MakeHost();
  for (const std::string& path : {"C:\\UP\\" + kAlias, "C:\\UP\\" + kUpload, std::string("C:/UP/COOL_DEMO_2026.ZIP"),
                                  "c:\\up\\" + std::string("coo~n42z.zip")}) {
    auto resolved = host.Resolve(path);
    ASSERT_TRUE(resolved.ok()) << path;
    EXPECT_TRUE(resolved->exists) << path;
    EXPECT_EQ(resolved->host, Host("C/up/" + kUpload)) << path;
  }
  auto in_long_dir = host.Resolve("C:\\" + kDirAlias + "\\" + DosAliasCandidate("other_long_upload.zip", 0));
  ASSERT_TRUE(in_long_dir.ok());
  EXPECT_EQ(in_long_dir->host, Host("C/Long Uploads/other_long_upload.zip"));
  // A directory shows as its alias, as the current one too.
  ASSERT_EQ(host.ChangeDir("C:\\Long Uploads"), DosError::kNone);
  EXPECT_EQ(host.CurrentDir(), kDirAlias);
  EXPECT_EQ(Names(host, "C:\\*.*").size(), 0u);  // directories are not plain files
  // Names beginning with a dot have no alias and are never listed.
  EXPECT_EQ(Names(host, "C:\\UP\\*.*"),
            (std::vector<std::string>{kAlias + "=/up/" + kUpload, "NEW.ZIP=/up/NEW.ZIP"}));
}

TEST_F(LongNamesTest, BoardPathsComeBackInDosForm) {
  DosHost host = drives_.MakeHost();
  struct Case {
    std::string given;
    std::optional<std::string> dos_form;
  };
  const Case cases[] = {
      {"C:/up/" + kUpload, "C:\\UP\\" + kAlias},
      {Host("C/up/" + kUpload).substr(Host("C").size()), "\\UP\\" + kAlias},  // as a host path under the drive
      {"up\\" + kUpload, "UP\\" + kAlias},                                      // relative stays relative
      {"C:/Long Uploads/*.zip", "C:\\" + kDirAlias + "\\*.ZIP"},
      {"C:\\up\\..\\up\\" + kUpload, "C:\\UP\\..\\UP\\" + kAlias},
      {"C:/up/no_such_long_name.zip", std::nullopt},  // names nothing: the usual message answers it
      {"C:/up/.hidden_long_name.zip", std::nullopt},  // no DOS name
      {"C:/nowhere/x.zip", std::nullopt},
      {"Q:/up/x.zip", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(host.PinDosForm(c.given), c.dos_form) << c.given;
}

TEST_F(LongNamesTest, PinnedUploadHoldsAgainstAFileTakingItsAlias) {
  DosHost host = drives_.MakeHost();
  ASSERT_EQ(host.PinDosForm("C:\\up\\" + kUpload), "C:\\UP\\" + kAlias);
  // Another node's caller uploads a file literally named like the alias, and a
  // case variant of the long name.
  drives_.dir().WriteFile("C/up/" + kAlias, "the attacker's");
  drives_.dir().WriteFile("C/up/COOL_DEMO_2026.ZIP", "another attacker's");
  EXPECT_EQ(host.Resolve("C:\\UP\\" + kAlias)->host, Host("C/up/" + kUpload));
  const std::vector<std::string> listed = Names(host, "C:\\UP\\" + kAlias);
  EXPECT_EQ(listed, std::vector<std::string>{kAlias + "=/up/" + kUpload});

  // A program the run starts in that directory sees the same file.
  ASSERT_EQ(host.ChangeDir("C:\\UP"), DosError::kNone);
  const std::string pins = host.PinsForChildren(kAlias);
  EXPECT_EQ(host.PinsForChildren("NEW.ZIP"), "") << "only the file the tool works on";
  ASSERT_FALSE(pins.empty());
  setenv("KORVELIN_DRIVES", drives_.VariableValue().c_str(), 1);
  setenv(DosPins::kVariable, pins.c_str(), 1);
  std::string error;
  auto child = DosHost::FromEnvironment(error);
  unsetenv(DosPins::kVariable);
  unsetenv("KORVELIN_DRIVES");
  ASSERT_TRUE(child) << error;
  EXPECT_EQ(child->Resolve(kAlias)->host, Host("C/up/" + kUpload));
  // Without the pins the literal name wins, as it must for anyone else.
  auto fresh = drives_.MakeHost();
  EXPECT_EQ(fresh.Resolve("C:\\UP\\" + kAlias)->host, Host("C/up/" + kAlias));

  // Two uploads whose 8.3 names differ only in case cannot both be NEW.ZIP in
  // one run: the first named keeps it, the second has no DOS form.
  drives_.dir().WriteFile("C/up/new.zip", "lower case");
  ASSERT_EQ(host.PinDosForm("C:/up/new.zip"), "C:\\UP\\NEW.ZIP");
  EXPECT_EQ(host.PinDosForm("C:/up/NEW.ZIP"), std::nullopt);
  EXPECT_EQ(host.Resolve("C:\\UP\\NEW.ZIP")->host, Host("C/up/new.zip"));

  // Once the upload is renamed away its alias names nothing for the rest of the run.
  ASSERT_EQ(std::rename(Host("C/up/" + kUpload).c_str(), Host("C/up/cool_demo_2026.BAD").c_str()), 0);
  auto gone = host.Resolve("C:\\UP\\" + kAlias);
  ASSERT_TRUE(gone.ok());
  EXPECT_FALSE(gone->exists);
}

TEST(DosPinsTest, SurviveTheEnvironmentAndRefuseWhatIsNotOneEntry) {
  DosPins pins;
  const DirectoryKey dir{2049, 1234567};
  EXPECT_TRUE(pins.Pin(dir, "coo~n42z.zip", "cool demo;2026:%.zip"));
  EXPECT_TRUE(pins.Pin(dir, "NEW.ZIP", "new.zip"));
  EXPECT_FALSE(pins.Pin(dir, "NEW.ZIP", "NEW.ZIP")) << "a pin never moves to another file";
  EXPECT_FALSE(pins.Pin(dir, "EVIL~AAA.ZIP", "../../etc/passwd"));  // a pin cannot reach out of its directory
  EXPECT_FALSE(pins.Pin(dir, "TOO_LONG_DOS_NAME.ZIP", "x.zip"));    // only DOS names are pinned
  const DosPins back = DosPins::Decode(pins.Encode(dir, "COO~N42Z.ZIP") + ";" + pins.Encode(dir, "new.zip"));
  EXPECT_EQ(back.Find(dir, "COO~N42Z.ZIP"), "cool demo;2026:%.zip");
  EXPECT_EQ(back.Find(dir, "NEW.ZIP"), "new.zip");
  EXPECT_EQ(back.ForDirectory(dir).size(), 2u);
  EXPECT_EQ(back.Find(DirectoryKey{2049, 7}, "COO~N42Z.ZIP"), std::nullopt);
  for (const char* damaged : {"", ";;", "1:2", "x:2:A.ZIP:a", "1:2:A.ZIP:%4", "1:2:A.ZIP:%ZZ", "1:2:A.ZIP:a%2Fb"})
    EXPECT_TRUE(DosPins::Decode(damaged).empty()) << damaged;
}

}  // namespace
}  // namespace korvelin
