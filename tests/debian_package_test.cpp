// The Debian package scripts/package-deb.sh leaves in dist/: what its control
// data promises, and that the program it holds, unpacked, checks an upload
// with the tools it carries. Skipped when no package has been built
// (scripts/test-all.sh builds one first).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace korvelin {
namespace {

namespace fs = std::filesystem;

// Lists dist/korvelin_*.deb; the error_code form makes a missing dist/ yield an empty list, which
// the test turns into a skip, not a throw.
std::vector<std::string> Packages() {
  std::vector<std::string> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(std::string(KORVELIN_SOURCE_DIR) + "/dist", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("korvelin_", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".deb")
      found.push_back(entry.path().string());
  }
  return found;
}

// Reads one control field with dpkg-deb -f; on failure it returns a bracketed note with the tool's
// output, so an expectation fails showing why instead of matching an empty value.
std::string Field(const std::string& package, const char* field) {
  const auto result = testing::RunProgramToEnd({"/usr/bin/env", "dpkg-deb", "-f", package, field}, {}, "/", "");
  std::string value = result.exit_code == 0 ? result.output : "<dpkg-deb failed: " + result.output + ">";
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

TEST(DebianPackageTest, UnpackedProgramChecksAnUploadWithItsOwnTools) {
  const std::vector<std::string> packages = Packages();
  if (packages.empty()) GTEST_SKIP() << "no package in dist/: run scripts/package-deb.sh";
  // Several packages would leave it unclear which one is checked.
  ASSERT_EQ(packages.size(), 1u) << "one package, not several versions side by side";
  const std::string& package = packages.front();

  EXPECT_EQ(Field(package, "Package"), "korvelin");
  // The file name must match the package's own Version and Architecture fields, e.g. Version 6.6-1
  // and amd64 give korvelin_6.6-1_amd64.deb.
  EXPECT_EQ(fs::path(package).filename().string(),
            "korvelin_" + Field(package, "Version") + "_" + Field(package, "Architecture") + ".deb");
  const std::string depends = Field(package, "Depends");
  EXPECT_NE(depends.find("libzip"), std::string::npos) << depends;
  EXPECT_NE(depends.find("libclamav"), std::string::npos) << depends;
  EXPECT_NE(depends.find("zlib1g"), std::string::npos) << depends;
  EXPECT_NE(Field(package, "Recommends").find("clamav-daemon"), std::string::npos);

  // Unpacked, not installed: the program finds its tools beside itself. Only
  // the temporary directory is mapped, so no other copy of the tools counts.
  testing::TempDir root;
  const auto unpacked = testing::RunProgramToEnd({"/usr/bin/env", "dpkg-deb", "-x", package, root.Host("pkg")}, {},
                                                 root.path(), "");
  ASSERT_EQ(unpacked.exit_code, 0) << unpacked.output;
  // The program, the four DOS tools it runs, and its documentation must all be in the unpacked
  // tree.
  for (const char* file : {"pkg/usr/bin/korvelin", "pkg/usr/lib/korvelin/dosbin/COMMAND.COM",
                           "pkg/usr/lib/korvelin/dosbin/PKUNZIP.EXE", "pkg/usr/lib/korvelin/dosbin/PKZIP.EXE",
                           "pkg/usr/lib/korvelin/dosbin/SCAN.EXE", "pkg/usr/share/doc/korvelin/README.md"})
    EXPECT_TRUE(root.Exists(file)) << file;
  const std::string examples = root.Host("pkg/usr/share/korvelin/examples");
  // The board's set-up comes from the package's own examples: the shared files in BBS, DOOR.SYS in
  // the node's directory.
  root.MakeDir("BBS/NODE1");
  for (const char* name : {"KORVELIN.CFG", "KORVELIN.CMT", "KORVEDEL.LST", "KORVEADD.LST", "BOARD.NFO"})
    fs::copy_file(examples + "/" + name, root.Host(std::string("BBS/") + name));
  fs::copy_file(examples + "/DOOR.SYS", root.Host("BBS/NODE1/DOOR.SYS"));
  // The package's sample script writes the uploads into UP and the signature database the run is
  // pointed at.
  const auto made = testing::RunProgramToEnd({examples + "/make_samples.py", root.Host("UP"), root.Host("SIGS/TEST.NDB")},
                                             {}, root.path(), "");
  ASSERT_EQ(made.exit_code, 0) << made.output;

  // Run from the node's directory, with drive C mapped to the temporary root and PATH holding only
  // the system folders.
  const auto run = testing::RunAsBoard({root.Host("pkg/usr/bin/korvelin"), "/CC:\\BBS\\KORVELIN.CFG", "/UPLOAD",
                                        "C:\\UP\\CLEAN.ZIP"},
                                       {"PATH=/usr/bin:/bin", "KORVELIN_DRIVES=C=" + root.path(),
                                        "KORVELIN_SCAN_DB=" + root.Host("SIGS/TEST.NDB")},
                                       root.Host("BBS/NODE1"), 120000);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  // A passed upload carries the checked line in its archive, and the board's log records the scan
  // as Ok.
  EXPECT_NE(root.ReadFile("UP/CLEAN.ZIP").find("\xFE Virus Checked "), std::string::npos);
  EXPECT_NE(root.ReadFile("BBS/NODE-1.LOG").find("     Scan: CLEAN.ZIP     Ok"), std::string::npos)
      << root.ReadFile("BBS/NODE-1.LOG");
}

}  // namespace
}  // namespace korvelin
