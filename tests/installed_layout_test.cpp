// The installed program, as a sysop gets it from `cmake --install`: installed
// into a temporary prefix, run in a pseudo-terminal as a board runs it on
// uploads, with the example set-up it installs. What it leaves behind is
// read back with independent tools (Python's zipfile), not with our own code.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/pty_harness.h"
#include "tests/support/runs/installation.h"
#include "tests/support/runs/whole_run.h"

namespace korvelin {
namespace {

namespace fs = std::filesystem;

const std::string kBinary = KORVELIN_BINARY_DIR;

using testing::BuiltInstallation;

struct TerminalRun {
  int errorlevel = -1;
  std::vector<testing::TerminalModel> boxes;  // the screen each time a message box showed
  std::string final_screen;
};

class InstalledRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(BuiltInstallation().ok()) << BuiltInstallation().log();
    drives_.dir().MakeDir("C/BBS/NODE1");
    for (const char* name : {"KORVELIN.CFG", "KORVELIN.CMT", "KORVEDEL.LST", "KORVEADD.LST", "BOARD.NFO",
                             "VIRUSULD.CMT", "VIRUSTST.CMT"}) {
      fs::copy_file(BuiltInstallation().Examples() + "/" + name, drives_.dir().Host(std::string("C/BBS/") + name));
    }
    fs::copy_file(BuiltInstallation().Examples() + "/DOOR.SYS", drives_.dir().Host("C/BBS/NODE1/DOOR.SYS"));
    const auto made = testing::RunProgramToEnd(
        {BuiltInstallation().Examples() + "/make_samples.py", drives_.dir().Host("C/UP"),
         drives_.dir().Host("SIGS/TEST.NDB")},
        {}, drives_.dir().path(), "");
    ASSERT_EQ(made.exit_code, 0) << made.output;
  }

  // One call as the board makes it: in the node's directory beside DOOR.SYS.
  // Every message box is snapshotted and closed with Esc.
  TerminalRun Run(std::vector<std::string> args) {
    args.insert(args.begin(), BuiltInstallation().Program());
    testing::PtyOptions options;
    options.argv = args;
    // A drive map of our own, the tools' folder mapped as a drive of its own;
    // a PATH without the tools: the program adds them itself.
    options.environment = run_.Environment(BuiltInstallation().Dosbin(), "/usr/bin:/bin");
    options.environment.push_back("COMSPEC=");
    options.environment.push_back("KORVELIN_SCAN_DB=" + drives_.dir().Host("SIGS/TEST.NDB"));
    options.working_directory = drives_.dir().Host("C/BBS/NODE1");
    std::string error;
    auto terminal = testing::PtyHarness::Start(options, error);
    TerminalRun run;
    if (!terminal) {
      ADD_FAILURE() << error;
      return run;
    }
    const auto box_shown = [](const testing::TerminalModel& s) { return s.Contains("Hit (Esc) within"); };
    while (terminal->WaitFor(box_shown, 60000)) {
      run.boxes.push_back(terminal->screen());
      terminal->Send("\x1b");
      terminal->WaitFor([&](const testing::TerminalModel& s) { return !box_shown(s); }, 10000);
    }
    run.errorlevel = terminal->WaitForExit(60000).value_or(-1);
    run.final_screen = terminal->screen().Dump();
    EXPECT_TRUE(terminal->screen().unknown_sequences().empty());
    return run;
  }

  std::string Read(const std::string& relative) const { return drives_.dir().ReadFile(relative); }
  bool Exists(const std::string& relative) const { return drives_.dir().Exists(relative); }

  // The archive comment and the member names, read by Python's zipfile.
  std::string PythonZip(const std::string& relative, const char* what) const {
    const std::string script = std::string("import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n") +
                               (std::string(what) == "comment"
                                    ? "sys.stdout.buffer.write(z.comment)\n"
                                    : "print(z.testzip() or 'OK')\nprint(' '.join(sorted(z.namelist())))\n");
    const auto result = testing::RunProgramToEnd({"/usr/bin/env", "python3", "-c", script, drives_.dir().Host(relative)},
                                                 {}, drives_.dir().path(), "");
    EXPECT_EQ(result.exit_code, 0) << result.output;
    return result.output;
  }

  bool WorkDirectoryLeft() const { return run_.WorkDirectoryLeft(); }

  testing::WholeRun run_{"C"};
  const testing::TempDrives& drives_ = run_.drives();
};

TEST(InstalledLayoutTest, HoldsTheProgramAndItsToolsAndNothingOfTheBuildTree) {
  ASSERT_TRUE(BuiltInstallation().ok()) << BuiltInstallation().log();
  const std::vector<std::string> files = {BuiltInstallation().Program(), BuiltInstallation().Dosbin() + "/COMMAND.COM",
                                          BuiltInstallation().Dosbin() + "/PKUNZIP.EXE", BuiltInstallation().Dosbin() + "/PKZIP.EXE",
                                          BuiltInstallation().Dosbin() + "/SCAN.EXE", BuiltInstallation().Examples() + "/make_samples.py"};
  for (const std::string& file : files) {
    std::error_code ec;
    const auto status = fs::status(file, ec);
    EXPECT_TRUE(fs::is_regular_file(status)) << file;
    EXPECT_NE(status.permissions() & fs::perms::owner_exec, fs::perms::none) << file;
  }
  // No run path into the build directory: the programs load only system libraries.
  ASSERT_EQ(files.size(), 6u);
  const auto dynamic = testing::RunProgramToEnd({"/usr/bin/env", "sh", "-c", "readelf -d \"$@\" || objdump -p \"$@\"",
                                                 "sh", files[0], files[1], files[2], files[3], files[4]},
                                                {}, "/", "");
  EXPECT_EQ(dynamic.output.find(kBinary), std::string::npos) << dynamic.output;
  EXPECT_EQ(dynamic.output.find("RUNPATH"), std::string::npos) << dynamic.output;
  EXPECT_EQ(dynamic.output.find("RPATH"), std::string::npos) << dynamic.output;
}

TEST_F(InstalledRunTest, BoardUploadChecksEndWithTheirErrorlevelsReportsAndComments) {
  struct Upload {
    const char* name;
    int errorlevel;
    const char* report;  // PCBPASS.TXT or PCBFAIL.TXT
  };
  const Upload uploads[] = {{"CLEAN", 0, "PCBPASS.TXT"},
                            {"NESTED", 0, "PCBPASS.TXT"},
                            {"CORRUPT", 20, "PCBFAIL.TXT"},
                            {"EICAR", 10, "PCBFAIL.TXT"}};
  for (const Upload& upload : uploads) {
    SCOPED_TRACE(upload.name);
    const TerminalRun run = Run({"/CC:\\BBS\\KORVELIN.CFG", "/UPLOAD", std::string("C:\\UP\\") + upload.name + ".ZIP"});
    EXPECT_EQ(run.errorlevel, upload.errorlevel) << run.final_screen;
    EXPECT_NE(run.final_screen.find("Exiting with Errorlevel " + std::to_string(upload.errorlevel) + "."),
              std::string::npos)
        << run.final_screen;
    EXPECT_EQ(run.boxes.size(), upload.errorlevel == 0 ? 0u : 1u) << run.final_screen;
    // Exactly one report file, which the board then takes away.
    const std::string other = std::string(upload.report) == "PCBPASS.TXT" ? "PCBFAIL.TXT" : "PCBPASS.TXT";
    ASSERT_TRUE(Exists(std::string("C/BBS/NODE1/") + upload.report));
    EXPECT_FALSE(Exists("C/BBS/NODE1/" + other));
    const std::string report = Read(std::string("C/BBS/NODE1/") + upload.report);
    EXPECT_NE(report.find("* Korvelin 6.6: "), std::string::npos) << report;
    fs::remove(drives_.dir().Host(std::string("C/BBS/NODE1/") + upload.report));
    EXPECT_TRUE(Exists(std::string("C/UP/") + upload.name + ".ZIP"));  // renaming is off
    EXPECT_FALSE(WorkDirectoryLeft());
    if (upload.errorlevel == 10) {
      ASSERT_EQ(run.boxes.size(), 1u);
      EXPECT_NE(report.find("The upload above carried a virus"), std::string::npos) << report;
      EXPECT_TRUE(run.boxes[0].Contains("One or More Virii Found!")) << run.boxes[0].Dump();
    }
    if (upload.errorlevel == 20) {
      ASSERT_EQ(run.boxes.size(), 1u);
      EXPECT_TRUE(run.boxes[0].Contains("Zip Failed CRC Check!")) << run.boxes[0].Dump();
    }
  }

  // The node's standard log: the caller from DOOR.SYS and every run's lines.
  const std::string log = Read("C/BBS/NODE-1.LOG");
  EXPECT_NE(log.find("(1) (UPLOAD) Activity Summary"), std::string::npos) << log;
  EXPECT_NE(log.find("User Info: JOHN CALLER (14400) SPRINGFIELD, USA"), std::string::npos) << log;
  EXPECT_NE(log.find(">>ERROR: SCAN: One or More Virii Found! (EICAR.ZIP)"), std::string::npos) << log;
  EXPECT_NE(log.find(">>ERROR: TEST: Zip Failed CRC Check! (CORRUPT.ZIP)"), std::string::npos) << log;

  // The passed archives, as another program reads them: whole, the advert
  // gone, the board's file added, the comment with the board's line.
  for (const char* name : {"C/UP/CLEAN.ZIP", "C/UP/NESTED.ZIP"}) {
    SCOPED_TRACE(name);
    const std::string listing = PythonZip(name, "members");
    EXPECT_EQ(listing.rfind("OK\n", 0), 0u) << listing;
    EXPECT_NE(listing.find("BOARD.NFO"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("ADVERT.TXT"), std::string::npos) << listing;
    const std::string comment = PythonZip(name, "comment");
    EXPECT_EQ(comment.rfind("Uploaded to the Example Board - checked on arrival.\r\n", 0), 0u) << comment;
    EXPECT_NE(comment.find("The Example Board, running on Linux"), std::string::npos) << comment;
    EXPECT_NE(comment.find("\xFE Virus Checked "), std::string::npos) << comment;
  }
  EXPECT_NE(PythonZip("C/UP/NESTED.ZIP", "members").find("LEVELS.ZIP"), std::string::npos);
  // The failed ones are left as they came: no comment was written.
  EXPECT_EQ(PythonZip("C/UP/EICAR.ZIP", "comment"), "");
}

TEST_F(InstalledRunTest, ScreenShowsBannerPanelOutputWindowAndMessageBox) {
  const TerminalRun run = Run({"/CC:\\BBS\\KORVELIN.CFG", "/UPLOAD", "C:\\UP\\EICAR.ZIP"});
  EXPECT_EQ(run.errorlevel, 10);
  ASSERT_EQ(run.boxes.size(), 1u) << run.final_screen;
  const testing::TerminalModel& screen = run.boxes[0];
  const std::string dump = screen.Dump();
  std::cout << "[ the screen while the message box shows ]\n" << dump << "\n";
  // The banner: its title on blue, the rules around the magenta band.
  EXPECT_NE(screen.RowText(2).find("Korvelin V6.6"), std::string::npos) << dump;
  EXPECT_EQ(screen.cell(2, 18).attribute, 0x1F);
  EXPECT_EQ(screen.cell(7, 1).character, 220);
  EXPECT_EQ(screen.cell(10, 80).character, 223);
  // The panel in the band: which archive, at which depth, and the command.
  EXPECT_EQ(screen.RowText(8).rfind("Number 1 of 1 \x04 Nest 0 \x04 Swap 0 \x04 FileSpec C:\\UP\\EICAR.ZIP", 0), 0u) << dump;
  EXPECT_EQ(screen.RowText(9).rfind("Command: Scan C:\\Ko", 0), 0u) << dump;
  EXPECT_EQ(screen.cell(8, 1).attribute, 0x5F);
  // The output window: the scanner's lines as they came.
  std::string window;
  for (int row = 11; row <= 15; ++row) window += screen.RowText(row) + "\n";
  EXPECT_NE(window.find("EICAR.COM"), std::string::npos) << dump;
  // The message box: frame black on red, message, detail bar, countdown.
  EXPECT_EQ(screen.cell(16, 11).character, 0xDA);
  EXPECT_EQ(screen.cell(16, 11).attribute, 0x40);
  EXPECT_NE(screen.RowText(18).find("SCAN: One or More Virii Found!"), std::string::npos) << dump;
  EXPECT_EQ(screen.RowText(19).substr(15, 9), "EICAR.ZIP") << dump;
  EXPECT_EQ(screen.cell(19, 16).attribute, 0x70);
  EXPECT_EQ(screen.RowText(20).substr(18, 16), "Hit (Esc) within") << dump;
  // Closed with Esc: the run goes on to its end and its last line.
  EXPECT_NE(run.final_screen.find("Exiting with Errorlevel 10."), std::string::npos) << run.final_screen;
}

TEST_F(InstalledRunTest, SweepWithRenamingGivesFailedArchivesTheirExtensions) {
  std::string config = Read("C/BBS/KORVELIN.CFG");
  const size_t line4 = config.find("\r\nN\r\n", config.find("\r\n250\r\n"));
  ASSERT_NE(line4, std::string::npos);
  config[line4 + 2] = 'Y';
  drives_.dir().WriteFile("C/BBS/RENAME.CFG", config);
  const TerminalRun run = Run({"/CC:\\BBS\\RENAME.CFG", "/TEST", "C:\\UP\\*.ZIP"});
  EXPECT_EQ(run.errorlevel, 0) << run.final_screen;
  EXPECT_EQ(run.boxes.size(), 2u);
  EXPECT_TRUE(Exists("C/UP/CLEAN.ZIP"));
  EXPECT_TRUE(Exists("C/UP/NESTED.ZIP"));
  EXPECT_TRUE(Exists("C/UP/CORRUPT.BAD"));
  EXPECT_TRUE(Exists("C/UP/EICAR.VIR"));
  EXPECT_FALSE(Exists("C/UP/CORRUPT.ZIP"));
  EXPECT_FALSE(Exists("C/UP/EICAR.ZIP"));
  EXPECT_FALSE(WorkDirectoryLeft());
  const std::string log = Read("C/BBS/NODE-1.LOG");
  EXPECT_NE(log.find("(1) (TEST) Activity Summary"), std::string::npos) << log;
}

}  // namespace
}  // namespace korvelin
