/*
 * Drives the configuration editor end to end against a temporary C drive, a scripted keyboard and
 * a fixed clock. Each test queues keys and runs ConfigurationEditor until the script runs out,
 * which ends it with 0. It then reads the last screen, the file on disk, the settings, or what the
 * recording reporter and launcher were given. Idle hooks look at the screen while a prompt waits
 * for a key. A test that runs twice on one fixture goes on with the same settings, drive and
 * clock.
 */
#include "config/configuration_editor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fileio/dos_services.h"
#include "platform/key_codes.h"
#include "screen/line_editor.h"
#include "tests/support/fake_reporter.h"
#include "tests/support/temp_dir.h"
#include "platform/text_toolkit.h"

namespace korvelin {
namespace {

using namespace keys;
using testing::Notice;

// Records each command line it is given and returns outcome, so no program is ever started.
class RecordingLauncher final : public TextEditorLauncher {
 public:
  EditorRun Run(std::string_view command_line) override {
    command_lines.emplace_back(command_line);
    return outcome;
  }
  std::vector<std::string> command_lines;
  EditorRun outcome = EditorRun::kRan;
};

// Cell attributes the tests compare against: labels are drawn in kLabel, values and unselected bar
// items in kValue, and the selected bar item in kEditing.
constexpr uint8_t kLabel = 0x03;
constexpr uint8_t kValue = 0x0B;
constexpr uint8_t kEditing = 0x30;

class ConfigurationEditorTest : public ::testing::Test {
 protected:
  // Only the directory is made. No file exists until a test writes one, so the missing-file prompt
  // comes up by default.
  ConfigurationEditorTest() {
    drives_.dir().MakeDir("C/BBS");
    settings_.ConfigFile = "C:\\BBS\\KORV.CFG";
  }

  void Press(const std::vector<int>& keys) {
    for (int key : keys) keys_.Add(key);
  }
  void Type(std::string_view text) { keys_.AddText(text); }

  // A configuration file with the defaults of C:\BBS.
  void WriteDefaults(const std::string& path = "C:\\BBS\\KORV.CFG") {
    // The defaults for drive C: and directory BBS, saved through the same FileOps the editor uses.
    RunSettings defaults = DefaultConfiguration("C:", "BBS");
    ASSERT_TRUE(SaveConfiguration(path, defaults, files_));
  }
  std::string FileText(const std::string& relative = "C/BBS/KORV.CFG") const {
    return drives_.dir().ReadFile(relative);
  }
  // Loads into fresh settings and expects a result code of 0.
  RunSettings Reload(const std::string& path = "C:\\BBS\\KORV.CFG") {
    RunSettings loaded;
    EXPECT_EQ(LoadConfiguration(path, loaded, files_, environment_), 0);
    return loaded;
  }
  ResultCode Run() { return ConfigurationEditor(context_, settings_); }
  // The cells from first to last on a row, both included.
  std::string Text(int row, int first, int last) const { return console_.screen().RowText(row, first, last); }
  // The title row of the last screen, without its centring blanks.
  std::string Title() const {
    return std::string(Trim(Text(2, 2, 79)));
  }

  // Members are built in declaration order. Each later member takes references to earlier ones and
  // context_ gathers them, so this order must stay.
  testing::TempDrives drives_{"C"};
  DosHost host_ = drives_.MakeHost();
  DosServices dos_{host_};
  testing::RecordingReporter reporter_;
  FileOps files_{dos_, reporter_};
  testing::FakeEnvironment environment_;
  // A fixed time, so the date and clock text on row 24 can be compared exactly.
  ManualClock clock_{LocalDateTime{2024, 3, 9, 6, 13, 45, 30}};
  ScriptedKeys keys_{clock_};
  StringOutput output_;
  Console console_{ConsoleMode::kTerminal, output_, keys_, clock_};
  ScreenClock screen_clock_{console_};
  RecordingLauncher launcher_;
  ConfigurationEditorContext context_{console_, files_, environment_, launcher_, screen_clock_};
  RunSettings settings_;
};

// The hook copies the three prompt rows the first time the console idles while waiting for a key,
// which is before Enter is taken; later idles leave the copy alone.
TEST_F(ConfigurationEditorTest, MissingFilePromptCreatesDefaultsOnEnter) {
  auto prompt = std::make_shared<std::vector<std::string>>();
  const int hook = console_.AddIdleHook([this, prompt] {
    if (prompt->empty()) {
      prompt->push_back(Text(18, 14, 67));
      prompt->push_back(Text(19, 14, 60));
      prompt->push_back(Text(20, 14, 67));
    }
  });
  Press({kEnter});
  EXPECT_EQ(Run(), 0);
  console_.RemoveIdleHook(hook);
  ASSERT_EQ(prompt->size(), 3u);
  // 36 characters centred in the 54 cells from column 14 to column 67, with 9 blanks on each side.
  EXPECT_EQ((*prompt)[0], std::string(9, ' ') + "Unable To Access Configuration File!" + std::string(9, ' '));
  EXPECT_EQ((*prompt)[1], "Please Verify Path and Filename (Enter)=Create:");
  // The path field is 54 cells: 15 characters of path followed by 39 blanks.
  EXPECT_EQ((*prompt)[2], "C:\\BBS\\KORV.CFG" + std::string(39, ' '));
  EXPECT_EQ(console_.bells(), 1);

  // The created file must begin with the defaults' first lines; rfind at position 0 checks only
  // the start.
  EXPECT_EQ(FileText().rfind("Korvelin V6.6\r\nC\r\n250\r\nY\r\nHLD\r\n", 0), 0u);
  EXPECT_EQ(settings_.StdLogFile, "C:\\NODE-#.LOG");  // loaded after the create, made in the root
  EXPECT_EQ(Title(), "Korvelin V6.6 Configuration");   // the main menu followed
  EXPECT_TRUE(reporter_.notices.empty());
}

// The path is typed in lower case and comes out upper case because the field is kUpper. That file
// exists, so nothing is created at either path.
TEST_F(ConfigurationEditorTest, CorrectedPathOfAnExistingFileIsLoadedWithoutCreating) {
  WriteDefaults("C:\\BBS\\OTHER.CFG");
  settings_.ConfigFile = "C:\\NOPE.CFG";
  Press({kCtrlHome});
  Type("c:\\bbs\\other.cfg");
  Press({kEnter});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(settings_.ConfigFile, "C:\\BBS\\OTHER.CFG");
  EXPECT_EQ(settings_.ZipAddParams, "/exzk");
  EXPECT_FALSE(drives_.dir().Exists("C/NOPE.CFG"));
  EXPECT_FALSE(drives_.dir().Exists("C/BBS/KORV.CFG"));
}

TEST_F(ConfigurationEditorTest, LeavingTheMissingFilePromptEndsWithZero) {
  Press({kEsc});
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(drives_.dir().Exists("C/BBS/KORV.CFG"));
}

// An empty path never exists, so Enter asks for defaults to be written there, and the loader then
// fails with 101.
TEST_F(ConfigurationEditorTest, EmptyPathEndsThroughTheLoaderWithRenamingOn) {
  settings_.ConfigFile.clear();
  Press({kEnter});
  EXPECT_EQ(Run(), 101);
  EXPECT_EQ(reporter_.Count("Configuration File Missing!"), 1u);
  EXPECT_EQ(settings_.RenameBadArchives, "Y");  // so the errorlevel becomes 0
}

// Checks the main menu screen as the input ends: the frames, the title, the bar items and the
// clock row.
TEST_F(ConfigurationEditorTest, MainMenuScreen) {
  WriteDefaults();
  keys_.AddAt(2500, kDown);  // then the input ends, leaving the main menu on the screen
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Title(), "Korvelin V6.6 Configuration");
  EXPECT_EQ(console_.GetCell(2, 40).attribute, 0x0F);
  EXPECT_EQ(console_.GetCell(1, 1).character, 0xC9);  // the double frame in blue
  EXPECT_EQ(console_.GetCell(1, 1).attribute, 0x01);
  EXPECT_EQ(console_.GetCell(24, 80).character, 0xBC);
  EXPECT_EQ(console_.GetCell(5, 5).character, 0xD6);  // the menu box: double sides
  EXPECT_EQ(console_.GetCell(22, 76).character, 0xBD);
  EXPECT_EQ(console_.GetCell(5, 5).attribute, kLabel);
  EXPECT_EQ(Text(6, 36, 44), "Main Menu");
  EXPECT_EQ(Text(7, 6, 75), std::string(70, '\xC4'));
  EXPECT_EQ(console_.GetCell(7, 5).character, 0xBA);
  EXPECT_NE(Text(22, 6, 75).find("Use arrow keys to move bar, press ENTER to select, ESC to exit"), std::string::npos);
  EXPECT_EQ(console_.GetCell(22, 40).attribute, 0x17);
  EXPECT_EQ(Text(12, 26, 54), "   Options                   ");
  EXPECT_EQ(Text(13, 26, 54), "   File Location             ");
  EXPECT_EQ(Text(14, 26, 54), "   Command Line Parameters   ");
  EXPECT_EQ(console_.GetCell(13, 26).attribute, kEditing);  // the bar moved down before the input ended
  EXPECT_EQ(console_.GetCell(12, 26).attribute, kValue);
  // Date and clock on row 24: the clock starts one second on and counts.
  EXPECT_EQ(Text(24, 5, 14), " 03/09/24 ");
  EXPECT_EQ(Text(24, 65, 76), " 01:45:33pm ");
  EXPECT_EQ(console_.GetCell(24, 66).attribute, 0x0F);
  EXPECT_FALSE(screen_clock_.installed());  // stopped on the way out
}

struct MenuLabel {
  int row;
  int column;
  std::string label;
  std::string value;
};

struct MenuScreenCase {
  const char* name;
  std::vector<int> keys;
  std::string title;
  std::vector<MenuLabel> labels;
};

class MenuScreens : public ConfigurationEditorTest, public ::testing::WithParamInterface<MenuScreenCase> {};

// Each case picks one menu from the main menu and lists every label with the default value it
// should show.
const MenuScreenCase kMenuScreens[] = {
    {"Options",
     {kEnter},
     "Options Menu",
     {
         {5, 5, "Unzip/Temp Files Drive  : ", "C"},
         {6, 5, "Req Xtract Space (%Zip) : ", "250"},
         {8, 5, "Rename Bad/Virused Zips : ", "Y"},
         {9, 5, "Held Archive Rename Ext : ", "HLD"},
         {11, 5, "Test Archive CRC        : ", "Y"},
         {12, 5, "Corrupt Zip Rename Ext  : ", "BAD"},
         {14, 5, "Scan Archives for Virii : ", "N"},
         {15, 5, "Virused Zip Rename Ext  : ", "VIR"},
         {16, 5, "McAfee Assoc. SCAN Ver  : ", "0.0V00"},
         {18, 5, "Number Taglines to Keep : ", "10"},
         {5, 40, "Insert Archive Comment  : ", "N"},
         {6, 40, "Delete Disclaimer(s)    : ", "N"},
         {7, 40, "Add File(s) to Archive  : ", "N"},
         {9, 40, "Manage Pass/Fail Log    : ", "N"},
         {10, 40, "Keep Result/Error Log   : ", "Y"},
         {11, 40, "Max. Standard Log Size  : ", "80"},
         {13, 40, "Nested Zip Array Size   : ", "3"},
         {14, 40, "Zip Wildcard Array Size : ", "60"},
     }},
    {"FileLocation",
     {kDown, kEnter},
     "File Location Menu",
     {
         {5, 5, "Ascii Editor            : ", "C:\\QEDIT\\Q.EXE"},
         {7, 5, "Standard Log File       : ", "C:\\BBS\\NODE-#.LOG"},
         {8, 5, "Extended Pass Log File  : ", "PCBPASS.TXT"},
         {9, 5, "Extended Fail Log File  : ", "PCBFAIL.TXT"},
         {11, 5, "Virus Comment (Test)    : ", "C:\\BBS\\VIRUSTST.CMT"},
         {12, 5, "Virus Comment (Upload)  : ", "C:\\BBS\\VIRUSULD.CMT"},
         {14, 5, "Archive Comment File    : ", "C:\\BBS\\KORVELIN.CMT"},
         {16, 5, "Disclaimer(s) Del List  : ", "C:\\BBS\\KORVEDEL.LST"},
         {17, 5, "Add File(s) List        : ", "C:\\BBS\\KORVEADD.LST"},
     }},
    {"ToolParameters",
     {kDown, kDown, kEnter},
     "Command Line Parameters Menu",
     {
         {5, 5, "Pkzip Del Disclaimer(s) : ", "/dk"},
         {6, 5, "Pkzip Add Files/Comment : ", "/exzk"},
         {8, 5, "Pkunzip Test Archive    : ", "/t"},
         {9, 5, "Pkunzip Extract Files   : ", "/xn /ojhsr"},
         {11, 5, "McAfee Associates SCAN  : ", "/a /nobreak /nomem /nopause /sub"},
     }},
};

TEST_P(MenuScreens, LabelsAndValuesWhereTheyBelong) {
  const MenuScreenCase& c = GetParam();
  WriteDefaults();
  Press(c.keys);
  EXPECT_EQ(Run(), 0);  // the input ends in the menu's first field
  EXPECT_EQ(Title(), c.title);
  for (const MenuLabel& l : c.labels) {
    // Values start 26 columns after their labels, 5 to 31 and 40 to 66, as in the field tables.
    const int value_column = l.column + 26;
    EXPECT_EQ(Text(l.row, l.column, value_column - 1), l.label) << l.label;
    EXPECT_EQ(console_.GetCell(l.row, l.column).attribute, kLabel) << l.label;
    EXPECT_EQ(Text(l.row, value_column, value_column + static_cast<int>(l.value.size()) - 1), l.value) << l.label;
    // The cell after the value must be blank, so that no longer or older text follows it.
    EXPECT_EQ(console_.GetCell(l.row, value_column + static_cast<int>(l.value.size())).character, ' ') << l.label;
  }
  // The first field is the one being edited; the others show in light cyan.
  EXPECT_EQ(console_.GetCell(c.labels[0].row, c.labels[0].column + 26).attribute, kValue);
  EXPECT_EQ(console_.GetCell(c.labels[1].row, c.labels[1].column + 26).attribute, kValue);
}

INSTANTIATE_TEST_SUITE_P(Menus, MenuScreens, ::testing::ValuesIn(kMenuScreens),
                         [](const auto& info) { return std::string(info.param.name); });

// TAGLINE from the environment replaces the file's tagline, and a ScanVersion already set, as from
// /S, is kept over the file's value.
TEST_F(ConfigurationEditorTest, TaglineSitsBelowItsLabelAndTagLineEnvironmentWins) {
  WriteDefaults();
  environment_.values["TAGLINE"] = "The Board's Own Line";
  settings_.ScanVersion = "9.9V99";  // from /S
  Press({kEnter});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Text(19, 5, 27), "Identification Tagline?");
  EXPECT_EQ(Text(20, 5, 24), "The Board's Own Line");
  EXPECT_EQ(Text(16, 31, 36), "9.9V99");
}

// Enter opens Options and d goes in the drive field. Up moves to the last field, where Ctrl+Home
// and 99 replace the value. Esc leaves the menu, Esc on the main menu opens the save prompt, and
// Enter takes its Y.
TEST_F(ConfigurationEditorTest, EditedValueIsSavedWithYAndEnter) {
  WriteDefaults();
  // Options: drive D; Up from the first field wraps to the wildcard array size.
  Press({kEnter});
  Type("d");
  Press({kUp, kCtrlHome});
  Type("99");
  Press({kEsc, kEsc, kEnter});
  EXPECT_EQ(Run(), 0);
  const RunSettings saved = Reload();
  EXPECT_EQ(saved.UnzipDrive, "D");
  EXPECT_EQ(saved.WildcardArraySize, "99");
  EXPECT_EQ(saved.ExtractSpacePercent, "250");
  EXPECT_FALSE(screen_clock_.installed());
}

TEST_F(ConfigurationEditorTest, SavePromptAnswersThatDoNotSave) {
  // Lower-case n and q count as N and Q because the answer field is upper-cased. Each pass writes
  // the defaults again, and a remaining() of 0 shows every queued key was used.
  for (const char* answer : {"n", "q", "N"}) {
    WriteDefaults();
    const std::string before = FileText();
    Press({kEnter});
    Type("d");
    Press({kEsc, kEsc});
    Type(answer);
    Press({kEnter});
    EXPECT_EQ(Run(), 0) << answer;
    EXPECT_EQ(FileText(), before) << answer;
    EXPECT_EQ(keys_.remaining(), 0u);
  }
}

// Enter, e, Esc and Esc reach the save prompt. Esc goes back to the main menu with the edit kept,
// the next Esc opens the prompt again, and Enter saves.
TEST_F(ConfigurationEditorTest, SavePromptLayoutAndEscBackToTheMainMenuKeepsEdits) {
  WriteDefaults();
  auto prompt = std::make_shared<std::string>();
  Press({kEnter});
  Type("e");
  Press({kEsc, kEsc});
  // While the prompt waits: look at it.
  console_.AddIdleHook([this, prompt] {
    // Matches the prompt without its answer cell, then keeps the 58 cells from column 12 to column
    // 69: 38 characters with 10 blanks on each side.
    if (prompt->empty() && Text(18, 22, 58) == "Save Configuration File (Y/N/Q/Esc)? ") *prompt = Text(18, 12, 69);
  });
  Press({kEsc, kEsc, kEnter});  // back to the main menu, the save prompt again, Y
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(*prompt, std::string(10, ' ') + "Save Configuration File (Y/N/Q/Esc)? Y" + std::string(10, ' '));
  EXPECT_EQ(Reload().UnzipDrive, "E");
}

// The cases run one after another on one fixture against the same file. Each ends when its keys
// run out, in the menu that its title names.
TEST_F(ConfigurationEditorTest, PgUpAndPgDnMoveRoundTheMenusInARing) {
  struct Case {
    std::vector<int> keys;
    std::string title;
  };
  const Case cases[] = {
      {{kEnter, kPgDn}, "File Location Menu"},
      {{kEnter, kPgDn, kPgDn}, "Command Line Parameters Menu"},
      {{kDown, kDown, kEnter, kPgDn}, "Options Menu"},
      {{kEnter, kPgUp}, "Command Line Parameters Menu"},
      {{kDown, kEnter, kPgUp}, "Options Menu"},
      {{kDown, kEnter, kEsc}, "Korvelin V6.6 Configuration"},
  };
  WriteDefaults();
  for (const Case& c : cases) {
    Press(c.keys);
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Title(), c.title);
  }
}

// The editor's file is made so its path exists. Six Downs from field 1 reach field 7, where F2
// starts the editor. F2 keeps the index, so five Ups then reach field 2, where F2 only redraws the
// menu.
TEST_F(ConfigurationEditorTest, F2StartsTheTextEditorOnTheCommentAndListFiles) {
  WriteDefaults();
  drives_.dir().WriteFile("C/QEDIT/Q.EXE", "");
  Press({kDown, kEnter});
  Press({kDown, kDown, kDown, kDown, kDown, kDown, F(2)});  // Archive Comment File
  Press({kUp, kUp, kUp, kUp, kUp, F(2)});                   // Standard Log File: only redrawn
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(launcher_.command_lines, (std::vector<std::string>{"C:\\QEDIT\\Q.EXE C:\\BBS\\KORVELIN.CMT"}));
  EXPECT_EQ(Title(), "File Location Menu");
  EXPECT_TRUE(reporter_.notices.empty());
}

// Without the editor file, F2 reports the missing path and stays on field 5, so the x lands in
// that field's first cell, over the drive letter.
TEST_F(ConfigurationEditorTest, F2WithoutTheEditorReportsAndStays) {
  WriteDefaults();
  Press({kDown, kEnter, kDown, kDown, kDown, kDown, F(2), 'x'});
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(launcher_.command_lines.empty());
  EXPECT_EQ(reporter_.notices, (std::vector<Notice>{{"Unable to Locate Editor!", "C:\\QEDIT\\Q.EXE", 1, 5}}));
  EXPECT_EQ(settings_.VirusCommentTest, "X:\\BBS\\VIRUSTST.CMT");  // the same field was edited again
}

// An editor that is there but cannot be run: the interpreter's words would
// vanish with the menu drawn again, so a box says it.
TEST_F(ConfigurationEditorTest, F2WithAnEditorThatCannotRunReportsAndStays) {
  // The launcher answers kNotRun, which brings up the second box; the recorded command line shows
  // the launcher was still called.
  WriteDefaults();
  drives_.dir().WriteFile("C/QEDIT/Q.EXE", "");
  launcher_.outcome = EditorRun::kNotRun;
  Press({kDown, kEnter, kDown, kDown, kDown, kDown, F(2), 'x'});
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(launcher_.command_lines, (std::vector<std::string>{"C:\\QEDIT\\Q.EXE C:\\BBS\\VIRUSTST.CMT"}));
  EXPECT_EQ(reporter_.notices, (std::vector<Notice>{{"Unable to Run Editor!", "C:\\QEDIT\\Q.EXE", 1, 5}}));
  EXPECT_EQ(settings_.VirusCommentTest, "X:\\BBS\\VIRUSTST.CMT");  // the same field was edited again
  EXPECT_EQ(Title(), "File Location Menu");
}

// Field 5 shows the F2 hint. After moving up to field 4, whose hint mode clears it, row 22 is
// blank; the second run reloads the same file on the same fixture.
TEST_F(ConfigurationEditorTest, F2HintFollowsTheFields) {
  WriteDefaults();
  Press({kDown, kEnter, kDown, kDown, kDown, kDown});  // on field 5
  EXPECT_EQ(Run(), 0);
  EXPECT_NE(Text(22, 12, 69).find("Press F2 to Edit File"), std::string::npos);
  EXPECT_EQ(console_.GetCell(22, 12).attribute, 0x1F);

  Press({kDown, kEnter, kDown, kDown, kDown, kDown, kUp});  // back on field 4
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Text(22, 2, 79), std::string(78, ' '));
}

TEST_F(ConfigurationEditorTest, LongValueShownInFullThenCutInItsField) {
  // In the first run, the input ends on field 3, before field 4 is entered, so the 7-character
  // value is still whole on screen and in settings. In the second run, passing field 4 cuts it to
  // its 3 cells and redraws the menu.
  RunSettings s = DefaultConfiguration("C:", "BBS");
  s.HeldExtension = "HOLDING";
  ASSERT_TRUE(SaveConfiguration("C:\\BBS\\KORV.CFG", s, files_));
  Press({kEnter, kDown, kDown});  // the input ends in field 3
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(Text(9, 31, 37), "HOLDING");
  EXPECT_EQ(settings_.HeldExtension, "HOLDING");
  Press({kEnter, kDown, kDown, kDown, kDown});  // through field 4 to field 5
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(settings_.HeldExtension, "HOL");
  EXPECT_EQ(Text(9, 31, 37), "HOL    ") << "no old tail after the field";
}

// A path running on past the right edge overwrote the frame and the next
// row; once its field is reached, the frame and that row are whole again.
TEST_F(ConfigurationEditorTest, LongValueOverTheFrameIsGoneOnceCut) {
  // The path is 73 characters long, and its 47-cell field keeps the drive, the backslash and 44
  // E's.
  RunSettings s = DefaultConfiguration("C:", "BBS");
  s.EditorPath = "C:\\" + std::string(70, 'E');
  ASSERT_TRUE(SaveConfiguration("C:\\BBS\\KORV.CFG", s, files_));
  Press({kDown, kEnter});  // the input ends in field 1 of the File Location menu
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(settings_.EditorPath, "C:\\" + std::string(44, 'E'));
  EXPECT_EQ(console_.GetCell(5, 80).character, 0xBA);  // the double frame
  EXPECT_EQ(console_.GetCell(6, 1).character, 0xBA);
  EXPECT_EQ(Text(6, 3, 78), std::string(76, ' '));
  EXPECT_EQ(Text(5, 78, 78), " ");  // the field ends at column 77
}

TEST_F(ConfigurationEditorTest, EndOfInputEndsWithoutSaving) {
  // The input ends while a field is being edited: nothing is written, and the clock is stopped all
  // the same.
  WriteDefaults();
  const std::string before = FileText();
  Press({kEnter});
  Type("d");
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(FileText(), before);
  EXPECT_FALSE(screen_clock_.installed());
}

}  // namespace
}  // namespace korvelin
