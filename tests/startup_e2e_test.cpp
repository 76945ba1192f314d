// Whole runs of the program without a terminal: how each way of starting ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/run_settings.h"
#include "tests/support/program_run.h"
#include "tests/support/runs/whole_run.h"

namespace korvelin {
namespace {

using testing::LastLine;

// A single Escape byte, the key the message boxes ask for; runs expected to end in a box get it as
// their input.
const std::string kEsc(1, '\x1b');

// Each test runs the built program to its end with no terminal, from the board directory, and
// judges it by its exit code and the text it wrote.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stand-ins: the start-up only looks for the names on the PATH.
    drives_.dir().WriteFile("C/TOOLS/PKUNZIP.EXE", "");
    // PkzipIsNeededWheneverArchivesAreChecked removes this file again, to see the start-up fail
    // without it.
    drives_.dir().WriteFile("C/TOOLS/PKZIP.EXE", "");
  }

  // The default input of eight Escapes answers several boxes in a row; the built program is put in
  // front as argv[0], and any run still going after 30 seconds is stopped.
  testing::ProgramResult Run(std::vector<std::string> args, const std::string& input = std::string(8, '\x1b'),
                             std::vector<std::string> extra_environment = {}) {
    args.insert(args.begin(), testing::BuiltProgram());
    std::vector<std::string> environment = run_.Environment("", drives_.Root('C') + "/TOOLS");
    // Extra variables come after the run's own ones.
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    return testing::RunProgramToEnd(args, environment, run_.BoardDir(), input, 30000);
  }

  // A configuration in C:\BBS\TEST.CFG with the defaults, renaming off, changed by `edit`.
  template <typename Edit>
  void WriteConfiguration(Edit edit) {
    // Renaming is turned off before `edit` runs, so a test can turn it back on.
    ASSERT_TRUE(run_.Configure([&](RunSettings& settings) {
      settings.RenameBadArchives = "N";
      edit(settings);
    }));
  }

  bool WorkDirectoryLeft() const { return run_.WorkDirectoryLeft(); }

  testing::WholeRun run_{"CD"};
  const testing::TempDrives& drives_ = run_.drives();
};

TEST_F(StartupTest, NoParametersShowTheHelpScreen) {
  // --help and -h ask for it the Linux way, before anything else is looked at.
  const std::vector<std::vector<std::string>> ways = {{}, {"--help"}, {"-h"}, {"/CC:\\NONE.CFG", "-h", "A.ZIP"}};
  for (const auto& args : ways) {
    auto result = Run(args, "");  // no key can ever come: the wait ends at once
    const std::string shown = args.empty() ? "(none)" : args.back();
    EXPECT_EQ(result.exit_code, 100) << shown;
    EXPECT_NE(result.output.find("KORVELIN [Parameters] [@Files.Lst and/or Files.Zip]"), std::string::npos) << shown;
    EXPECT_EQ(LastLine(result.output), "Exiting with Errorlevel 100.") << shown;
    EXPECT_EQ(result.output.find('\x1b'), std::string::npos);  // no escape codes off a terminal
    EXPECT_EQ(result.output.find("Configuration File Missing!"), std::string::npos) << shown;
  }
}

TEST_F(StartupTest, UnknownOptionEndsWithItsBox) {
  auto result = Run({"/X"}, kEsc);
  EXPECT_EQ(result.exit_code, 100);
  // The box shows its message and, on the next line indented by two spaces, the option it did not
  // know.
  EXPECT_NE(result.output.find("Incorrect Command Structure!\n  /X\n"), std::string::npos);
  EXPECT_EQ(LastLine(result.output), "Exiting with Errorlevel 100.");
}

TEST_F(StartupTest, HostileCommandLinesAndDriveMaps) {
  std::vector<std::string> many;
  // 300 archive names with bytes outside ASCII, then an unknown option that carries a one-byte
  // control sequence introducer before "[2J".
  for (int i = 0; i < 300; ++i) many.push_back("C:\\UP\\ARCHIVE" + std::to_string(i) + "\xE9\xFF.ZIP");
  many.push_back("/\x81\x9B[2J");
  auto result = Run(many, kEsc);
  EXPECT_EQ(result.exit_code, 100);
  EXPECT_EQ(result.output.find("\x9B[2J"), std::string::npos);  // outside bytes never reach the terminal raw
  EXPECT_EQ(result.output.find('\x1b'), std::string::npos);

  // A drive mapped to a relative directory is refused with 100, and the message names the
  // variable.
  auto bad_map = Run({"X.ZIP"}, kEsc, {"KORVELIN_DRIVES=C=relative/dir"});
  EXPECT_EQ(bad_map.exit_code, 100);
  EXPECT_NE(bad_map.output.find("KORVELIN_DRIVES"), std::string::npos);
}

// `write_file` false means no configuration is written at all, so `edit` is never called;
// `message` must appear somewhere in the output.
struct StartupCase {
  const char* name;
  void (*edit)(RunSettings&);
  bool write_file;
  const char* message;
  int errorlevel;
};

class StartupFailureTest : public StartupTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupFailureTest, EndsWithItsCodeAndLeavesNothing) {
  const StartupCase& c = GetParam();
  if (c.write_file) WriteConfiguration(c.edit);
  auto result = Run({"/CC:\\BBS\\TEST.CFG", "C:\\UP\\NEW.ZIP"});
  EXPECT_EQ(result.exit_code, c.errorlevel) << result.output;
  EXPECT_NE(result.output.find(c.message), std::string::npos) << result.output;
  EXPECT_EQ(LastLine(result.output), "Exiting with Errorlevel " + std::to_string(c.errorlevel) + ".");
  // Even a start-up that fails must not leave its work directory behind.
  EXPECT_FALSE(WorkDirectoryLeft());
}

void NoEdit(RunSettings&) {}

// SCAN.EXE is on no PATH here, so turning scanning on ends with 114; the array sizes 1 and 1000
// both end with 110.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailureTest,
    ::testing::Values(
        StartupCase{"missing", NoEdit, false, "Configuration File Missing!", 101},
        StartupCase{"nest", [](RunSettings& s) { s.NestArraySize = "1"; }, true, "Illegal Nest Array Size!\n  Size: 1", 110},
        StartupCase{"wild", [](RunSettings& s) { s.WildcardArraySize = "1000"; }, true, "Illegal Wildcard Array Size!", 110},
        StartupCase{"scan", [](RunSettings& s) { s.ScanArchives = "Y"; }, true, "Unable to Locate File in Path!\n  SCAN.EXE", 114}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, OldHeaderIsUnknownFormat) {
  // A header line this program does not accept ends with 113 before any setting is read.
  drives_.dir().WriteFile("C/BBS/TEST.CFG", "Korvelin V5.9\r\nC\r\n");
  auto result = Run({"/CC:\\BBS\\TEST.CFG", "C:\\UP\\NEW.ZIP"});
  EXPECT_EQ(result.exit_code, 113);
  EXPECT_NE(result.output.find("Unknown Configuration File Format!"), std::string::npos);
}

// The configuration saved by a Unix editor: its array sizes are read, so the
// check goes on to its archives instead of ending with 110.
TEST_F(StartupTest, ConfigurationWithUnixLineEnds) {
  WriteConfiguration([](RunSettings&) {});
  std::string text = drives_.dir().ReadFile("C/BBS/TEST.CFG");
  // Each erase takes out the CR and leaves `at` on the LF, so the next search starts there:
  // "A\r\nB\r\n" becomes "A\nB\r\n", then "A\nB\n".
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  drives_.dir().WriteFile("C/BBS/TEST.CFG", text);
  auto result = Run({"/CC:\\BBS\\TEST.CFG", "C:\\UP\\*.ZIP"});
  // C/UP holds no archives, so 104 shows that the configuration was read past its array sizes.
  EXPECT_EQ(result.exit_code, 104) << result.output;
  EXPECT_NE(result.output.find("Invalid Path or No Matching Files!"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("Illegal Nest Array Size!"), std::string::npos);
}

// Without renaming, these two runs would end with 110 and 114; the box is still shown, only the
// errorlevel becomes 0.
TEST_F(StartupTest, RenamingBadArchivesTurnsEveryEndIntoZero) {
  WriteConfiguration([](RunSettings& s) {
    s.RenameBadArchives = "Y";
    s.NestArraySize = "1";
  });
  auto nest = Run({"/CC:\\BBS\\TEST.CFG", "C:\\UP\\NEW.ZIP"});
  EXPECT_EQ(nest.exit_code, 0);
  EXPECT_NE(nest.output.find("Illegal Nest Array Size!"), std::string::npos);
  EXPECT_EQ(LastLine(nest.output), "Exiting with Errorlevel 0.");
  // This overwrites the first configuration, so the nest array size is back to its default.
  WriteConfiguration([](RunSettings& s) {
    s.RenameBadArchives = "Y";
    s.ScanArchives = "Y";
  });
  auto scan = Run({"/CC:\\BBS\\TEST.CFG", "C:\\UP\\NEW.ZIP"});
  EXPECT_EQ(scan.exit_code, 0);
  EXPECT_FALSE(WorkDirectoryLeft());
}

// Every archive that passes gets its new comment from PKZIP, whatever the
// settings: a run that could pass an archive needs the program on the PATH.
TEST_F(StartupTest, PkzipIsNeededWheneverArchivesAreChecked) {
  std::error_code ec;
  // The error_code overload keeps a missing file from throwing.
  std::filesystem::remove(drives_.dir().Host("C/TOOLS/PKZIP.EXE"), ec);
  // Every check is off, and still the run needs PKZIP and ends with 114.
  WriteConfiguration([](RunSettings& s) {
    s.TestCrc = "N";
    s.ScanArchives = "N";
    s.InsertComment = "N";
    s.DeleteDisclaimers = "N";
    s.AddFiles = "N";
  });
  auto result = Run({"/CC:\\BBS\\TEST.CFG", "C:\\UP\\NEW.ZIP"});
  EXPECT_EQ(result.exit_code, 114) << result.output;
  EXPECT_NE(result.output.find("Unable to Locate File in Path!\n  PKZIP.EXE"), std::string::npos) << result.output;
  EXPECT_FALSE(WorkDirectoryLeft());
}

}  // namespace
}  // namespace korvelin
