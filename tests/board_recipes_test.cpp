// The README's board recipes, each run as that board runs an upload check:
// the installed program, started in the board's directory with the board's
// arguments and environment, without a terminal and with standard input
// closed, on a clean and on a failing upload. Each board is then asked what
// it would read: the exit code, whether the upload is still there under its
// name, or which of the pass and fail files the run left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fileio/text_tokens.h"
#include "tests/support/runs/installation.h"
#include "tests/support/runs/whole_run.h"
#include "tests/support/program_run.h"
#include "tests/support/temp_dir.h"

namespace korvelin {
namespace {

namespace fs = std::filesystem;

using testing::BuiltInstallation;

// How a board learns the verdict.
enum class Verdict {
  kExitCode,          // non-zero fails the upload (renaming off)
  kUploadStillThere,  // a failed upload no longer has its name (renaming on)
  kPassFailFile,      // PCBPASS.TXT or PCBFAIL.TXT in the node's directory
};

struct BoardCase {
  const char* board;
  // Host directories below the board's own root.
  const char* node_dir;
  const char* upload_dir;
  // The uploads as the board keeps them, and the sample each one is.
  const char* clean_name;
  const char* failing_name;
  const char* failing_sample;
  const char* failed_name;  // the failing upload's name after the check, when renamed
  int failing_errorlevel;
  Verdict verdict;
  // A Linux board passes host paths under the default map C=/ and has a work
  // drive of its own; a DOS board under an emulator passes DOS paths of the
  // drive it shares with the emulator.
  bool dos_board;
  // The board's command line after the program; {cfg} and {upload} are the
  // configuration file and the upload as the board names them. A Linux
  // board's host paths get "C:" before them: a leading '/' would read as an option.
  std::vector<std::string> arguments;
};

const BoardCase kBoards[] = {
    {"synchronet", "node1", "data/dirs/uploads", "cool_demo_2026.zip", "infected_upload.zip", "EICAR.ZIP", nullptr,
     10, Verdict::kExitCode, false, {"/C{cfg}", "/UPLOAD", "/N1", "{upload}"}},
    {"mystic", "temp2", "files/uploads", "Cool Demo 2026.zip", "broken_upload_v2.zip", "CORRUPT.ZIP", nullptr, 20,
     Verdict::kExitCode, false, {"/C{cfg}", "/UPLOAD", "/N2", "{upload}"}},
    {"enigma", "node3", "file_base/uploads", "cool_demo_2026.zip", "infected_upload.zip", "EICAR.ZIP", nullptr, 10,
     Verdict::kExitCode, false, {"/C{cfg}", "/UPLOAD", "/N3", "{upload}"}},
    {"wwiv", "e/4", "dloads/sysop", "cool_demo_2026.zip", "broken_upload_v2.zip", "CORRUPT.ZIP",
     "broken_upload_v2.BAD", 20, Verdict::kUploadStillThere, false, {"/C{cfg}", "/UPLOAD", "/N4", "{upload}"}},
    {"dosboard", "NODE1", "UP", "CLEAN.ZIP", "EICAR.ZIP", "EICAR.ZIP", nullptr, 10, Verdict::kPassFailFile, true,
     {"/C{cfg}", "/UPLOAD", "{upload}"}},
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The example configuration with one line (1-based, the header being line 1) changed.
std::string WithLine(const std::string& config, int line, const std::string& value) {
  size_t start = 0;
  for (int i = 1; i < line; ++i) start = config.find("\r\n", start) + 2;
  const size_t end = config.find("\r\n", start);
  return config.substr(0, start) + value + config.substr(end);
}

// What one board saw of its two uploads.
struct BoardOutcome {
  testing::ProgramResult clean;
  testing::ProgramResult failing;
  bool clean_pass_file = false;
  bool clean_fail_file = false;
  bool failing_pass_file = false;
  bool failing_fail_file = false;
  bool work_left = false;
};

class BoardRecipeTest : public ::testing::Test {
 protected:
  // One board's installation: its directories, the node set-up from the
  // installed examples, the two uploads.
  struct Board {
    const BoardCase* c;
    std::string root;     // host root of the board
    std::string ctrl;     // host directory of the configuration
    std::string work;     // host directory of the work drive's root
    std::string program;  // what the board starts: the program, or the wrapper script
    std::vector<std::string> environment;
    std::string Upload(const char* name) const { return root + "/" + c->upload_dir + "/" + name; }
    std::string Node() const { return root + "/" + c->node_dir; }
  };

  Board SetUpBoard(const BoardCase& c) {
    Board b{&c, root_.Host(c.board), "", "", "", {}};
    const std::string examples = BuiltInstallation().Examples();
    std::string config = ReadFile(examples + "/KORVELIN.CFG");
    std::string add_list = ReadFile(examples + "/KORVEADD.LST");
    std::string drives;
    if (c.dos_board) {
      // The emulator's C: is the board's directory; the same letter maps it
      // here, and the tools' folder is a drive of its own.
      b.ctrl = b.root + "/BBS";
      b.work = b.root;
      drives = "C=" + b.root + ";T=" + BuiltInstallation().Dosbin();
    } else {
      // The default map C=/, so the board's host paths are paths on C:, and
      // a work drive W: for the work directories.
      b.ctrl = b.root + "/ctrl";
      b.work = root_.Host(std::string("work-") + c.board);
      drives = "C=/;W=" + b.work;
      const std::string ctrl_dos = "C:" + b.ctrl + "/";
      ReplaceAll("C:\\BBS\\", ctrl_dos, config);
      ReplaceAll("C:\\BBS\\", ctrl_dos, add_list);
      config = WithLine(config, 2, "W");  // UnzipDrive
    }
    config = WithLine(config, 4, c.verdict == Verdict::kUploadStillThere ? "Y" : "N");  // RenameBadArchives
    config = WithLine(config, 16, "Y");  // ManagePassFailLog: a report per node
    for (const std::string& dir : {b.ctrl, b.work, b.Node(), b.root + "/" + c.upload_dir}) fs::create_directories(dir);
    for (const char* name : {"KORVELIN.CMT", "KORVEDEL.LST", "BOARD.NFO", "VIRUSULD.CMT", "VIRUSTST.CMT"})
      fs::copy_file(examples + "/" + name, b.ctrl + "/" + name);
    WriteFile(b.ctrl + "/KORVELIN.CFG", config);
    WriteFile(b.ctrl + "/KORVEADD.LST", add_list);
    if (c.dos_board) fs::copy_file(examples + "/DOOR.SYS", b.Node() + "/DOOR.SYS");
    fs::copy_file(root_.Host("samples/CLEAN.ZIP"), b.Upload(c.clean_name));
    fs::copy_file(root_.Host(std::string("samples/") + c.failing_sample), b.Upload(c.failing_name));
    const std::string scan_db = root_.Host("SIGS/TEST.NDB");
    b.environment = {"PATH=/usr/bin:/bin", "HOME=" + b.root, "LANG=C.UTF-8"};
    if (c.dos_board) {
      b.program = BuiltInstallation().Program();
      b.environment.push_back("KORVELIN_DRIVES=" + drives);
      b.environment.push_back("KORVELIN_SCAN_DB=" + scan_db);
    } else {
      // The README's wrapper script, with the test's signatures for the daemon.
      b.program = b.root + "/bin/korvelin-upload";
      fs::create_directories(b.root + "/bin");
      WriteFile(b.program, "#!/bin/sh\nexport KORVELIN_DRIVES='" + drives + "'\nexport KORVELIN_SCAN_DB=" + scan_db +
                               "\nexec " + BuiltInstallation().Program() + " \"$@\"\n");
      fs::permissions(b.program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
    return b;
  }

  // The argument list the board passes for one upload.
  static std::vector<std::string> Arguments(const Board& b, const char* upload) {
    const BoardCase& c = *b.c;
    const std::string cfg = c.dos_board ? "C:\\BBS\\KORVELIN.CFG" : "C:" + b.ctrl + "/KORVELIN.CFG";
    const std::string path =
        c.dos_board ? "C:\\" + std::string(c.upload_dir) + "\\" + upload : "C:" + b.Upload(upload);
    std::vector<std::string> args = {b.program};
    for (std::string arg : c.arguments) {
      ReplaceAll("{cfg}", cfg, arg);
      ReplaceAll("{upload}", path, arg);
      args.push_back(arg);
    }
    return args;
  }

  static BoardOutcome RunBoth(const Board& b) {
    BoardOutcome out;
    const std::string pass = b.Node() + "/PCBPASS.TXT";
    const std::string fail = b.Node() + "/PCBFAIL.TXT";
    out.clean = testing::RunAsBoard(Arguments(b, b.c->clean_name), b.environment, b.Node(), 120000);
    out.clean_pass_file = fs::exists(pass);
    out.clean_fail_file = fs::exists(fail);
    // The board reads and removes the report before the next upload.
    fs::remove(pass);
    fs::remove(fail);
    out.failing = testing::RunAsBoard(Arguments(b, b.c->failing_name), b.environment, b.Node(), 120000);
    out.failing_pass_file = fs::exists(pass);
    out.failing_fail_file = fs::exists(fail);
    out.work_left = testing::WorkDirectoryLeftIn(b.work);
    return out;
  }

  void SetUp() override {
    ASSERT_TRUE(BuiltInstallation().ok()) << BuiltInstallation().log();
    const auto made = testing::RunProgramToEnd(
        {BuiltInstallation().Examples() + "/make_samples.py", root_.Host("samples"), root_.Host("SIGS/TEST.NDB")}, {},
        root_.path(), "");
    ASSERT_EQ(made.exit_code, 0) << made.output;
  }

  testing::TempDir root_;
};

TEST_F(BoardRecipeTest, EachBoardReadsTheVerdictItLooksFor) {
  std::vector<Board> boards;
  for (const BoardCase& c : kBoards) boards.push_back(SetUpBoard(c));
  // The boards run side by side: a failing check shows its message for a
  // few seconds, and nobody is there to close it.
  std::vector<BoardOutcome> outcomes(boards.size());
  std::vector<std::thread> runs;
  for (size_t i = 0; i < boards.size(); ++i)
    runs.emplace_back([&boards, &outcomes, i] { outcomes[i] = RunBoth(boards[i]); });
  for (std::thread& run : runs) run.join();

  for (size_t i = 0; i < boards.size(); ++i) {
    const Board& b = boards[i];
    const BoardCase& c = *b.c;
    const BoardOutcome& o = outcomes[i];
    SCOPED_TRACE(c.board);
    // The clean upload passes, whichever way the board asks, and carries the comment.
    EXPECT_EQ(o.clean.exit_code, 0) << o.clean.output;
    EXPECT_NE(ReadFile(b.Upload(c.clean_name)).find("\xFE Virus Checked "), std::string::npos);
    const int failing_exit = c.verdict == Verdict::kUploadStillThere ? 0 : c.failing_errorlevel;
    EXPECT_EQ(o.failing.exit_code, failing_exit) << o.failing.output;
    switch (c.verdict) {
      case Verdict::kExitCode:
        EXPECT_TRUE(fs::exists(b.Upload(c.failing_name)));  // the board removes it itself
        break;
      case Verdict::kUploadStillThere:
        EXPECT_TRUE(fs::exists(b.Upload(c.clean_name)));
        EXPECT_FALSE(fs::exists(b.Upload(c.failing_name)));
        EXPECT_TRUE(fs::exists(b.Upload(c.failed_name)));
        break;
      case Verdict::kPassFailFile:
        EXPECT_TRUE(o.clean_pass_file);
        EXPECT_FALSE(o.clean_fail_file);
        EXPECT_FALSE(o.failing_pass_file);
        EXPECT_TRUE(o.failing_fail_file);
        EXPECT_NE(ReadFile(b.Node() + "/PCBFAIL.TXT").find("One or More Virii Found!"), std::string::npos);
        break;
    }
    // No terminal: plain lines, never screen control sequences.
    EXPECT_EQ(o.clean.output.find('\x1b'), std::string::npos) << o.clean.output;
    EXPECT_EQ(o.failing.output.find('\x1b'), std::string::npos) << o.failing.output;
    EXPECT_FALSE(o.work_left);
  }
}

}  // namespace
}  // namespace korvelin
