/*
 * Runs the full-screen configuration editor: a prompt for a missing file that can create defaults,
 * a main bar menu, three field menus and a save prompt, all drawn on one shared background with a
 * running clock. Each field menu is a table of MenuField entries that RunMenu walks with
 * EditField. The edits change the RunSettings strings in place through member pointers, so nothing
 * reaches the file until SavePrompt writes it. RunEditor first makes sure the file exists and
 * loads it, then loops over the main menu, and PgUp and PgDn pass straight between the field
 * menus. F2 in the file menu gives the terminal to an outside editor through the launcher, and
 * ConfigurationEditor wraps RunEditor so the clock is stopped on every way out.
 */
#include "config/configuration_editor.h"


#include <algorithm>
#include <span>
#include <vector>

#include "fileio/dos_text.h"
#include "platform/process_spawn.h"
#include "platform/process_wait.h"
#include "platform/text_toolkit.h"
#include "platform/version.h"
#include "screen/banner.h"
#include "screen/bar_menu.h"
#include "screen/line_editor.h"
#include "screen/screen_toolkit.h"

namespace korvelin {
namespace {

using colour::kBlack;
using colour::kBlue;
using colour::kBrightCyan;
using colour::kBrightWhite;
using colour::kCyan;
using colour::kLightGrey;

// Row and column of the running clock; DrawEditorBackground blanks the cells around it and starts
// it there.
constexpr int kClockRow = 24;
constexpr int kClockColumn = 66;
// The last row a menu value may run on to: the clock's row stays free.
constexpr int kLastValueRow = 23;

// The character class of a field; CharacterSet turns it into the string of keys EditField will
// accept.
enum class Characters { kText, kLetters, kDigits, kYesNo };

// Text fields accept the double quote as well as TextCharacters(). The empty string after the
// switch is reached only for a value outside the enum.
std::string CharacterSet(Characters characters) {
  switch (characters) {
    case Characters::kText:
      return TextCharacters() + '"';
    case Characters::kLetters:
      return std::string(kLetterCharacters);
    case Characters::kDigits:
      return std::string(kDigitCharacters);
    case Characters::kYesNo:
      return std::string(kYesNoCharacters);
  }
  return {};
}

// One editable setting: where its label goes, which RunSettings string it edits (as a member
// pointer), and where its value is drawn and edited and how many cells wide it is. It also gives
// the accepted keys, the case handling and the F2 hint mode. Label and value positions are
// separate, so a value can sit on the row below its label, as the tagline does.
struct MenuField {
  int label_row;
  int label_column;
  std::string_view label;
  SettingField setting;
  int row;  // of the value
  int column;
  int width;
  Characters characters;
  CaseMode case_mode;
  HintMode hint;
};

// A menu to run: its centred title, its fields in the order RunMenu's 1-based index counts through
// them, and whether F2 starts the outside editor.
struct MenuLayout {
  std::string_view title;
  std::span<const MenuField> fields;
  bool starts_text_editor;  // F2 acts: the File Location menu
};

using R = RunSettings;
constexpr auto kUpper = CaseMode::kUpper;
constexpr auto kKeep = CaseMode::kKeep;
constexpr auto kNoHint = HintMode::kLeave;

// The fields are listed left column first and then right column, and this order is the order that
// index walks. The tagline is the one value placed a row below its label, at column 5 with 63
// cells.
constexpr MenuField kOptionsFields[] = {
    {5, 5, "Unzip/Temp Files Drive  : ", &R::UnzipDrive, 5, 31, 1, Characters::kLetters, kUpper, kNoHint},
    {6, 5, "Req Xtract Space (%Zip) : ", &R::ExtractSpacePercent, 6, 31, 3, Characters::kDigits, kUpper, kNoHint},
    {8, 5, "Rename Bad/Virused Zips : ", &R::RenameBadArchives, 8, 31, 1, Characters::kYesNo, kUpper, kNoHint},
    {9, 5, "Held Archive Rename Ext : ", &R::HeldExtension, 9, 31, 3, Characters::kText, kUpper, kNoHint},
    {11, 5, "Test Archive CRC        : ", &R::TestCrc, 11, 31, 1, Characters::kYesNo, kUpper, kNoHint},
    {12, 5, "Corrupt Zip Rename Ext  : ", &R::CorruptExtension, 12, 31, 3, Characters::kText, kUpper, kNoHint},
    {14, 5, "Scan Archives for Virii : ", &R::ScanArchives, 14, 31, 1, Characters::kYesNo, kUpper, kNoHint},
    {15, 5, "Virused Zip Rename Ext  : ", &R::VirusExtension, 15, 31, 3, Characters::kText, kUpper, kNoHint},
    {16, 5, "McAfee Assoc. SCAN Ver  : ", &R::ScanVersion, 16, 31, 6, Characters::kText, kUpper, kNoHint},
    {18, 5, "Number Taglines to Keep : ", &R::TaglinesToKeep, 18, 31, 2, Characters::kDigits, kUpper, kNoHint},
    {19, 5, "Identification Tagline?", &R::IdentificationTagline, 20, 5, 63, Characters::kText, kKeep, kNoHint},
    {5, 40, "Insert Archive Comment  : ", &R::InsertComment, 5, 66, 1, Characters::kYesNo, kUpper, kNoHint},
    {6, 40, "Delete Disclaimer(s)    : ", &R::DeleteDisclaimers, 6, 66, 1, Characters::kYesNo, kUpper, kNoHint},
    {7, 40, "Add File(s) to Archive  : ", &R::AddFiles, 7, 66, 1, Characters::kYesNo, kUpper, kNoHint},
    {9, 40, "Manage Pass/Fail Log    : ", &R::ManagePassFailLog, 9, 66, 1, Characters::kYesNo, kUpper, kNoHint},
    {10, 40, "Keep Result/Error Log   : ", &R::KeepResultLog, 10, 66, 1, Characters::kYesNo, kUpper, kNoHint},
    {11, 40, "Max. Standard Log Size  : ", &R::MaxStdLogSize, 11, 66, 3, Characters::kDigits, kUpper, kNoHint},
    {13, 40, "Nested Zip Array Size   : ", &R::NestArraySize, 13, 66, 3, Characters::kDigits, kUpper, kNoHint},
    {14, 40, "Zip Wildcard Array Size : ", &R::WildcardArraySize, 14, 66, 3, Characters::kDigits, kUpper, kNoHint},
};

// Every file field puts its value at column 31 with 47 cells, so the field's last cell is column
// 77. It also keeps the value upper case; only the label, the setting and the hint differ.
constexpr MenuField FileField(int row, std::string_view label, SettingField setting, HintMode hint) {
  return {row, 5, label, setting, row, 31, 47, Characters::kText, CaseMode::kUpper, hint};
}

// 1-based index of the first field that F2 opens in the editor: the fields from here on name
// comment and list files.
constexpr int kFirstEditableFile = 5;
constexpr MenuField kFileLocationFields[] = {
    FileField(5, "Ascii Editor            : ", &R::EditorPath, HintMode::kClear),
    FileField(7, "Standard Log File       : ", &R::StdLogFile, kNoHint),
    FileField(8, "Extended Pass Log File  : ", &R::PassLogFile, kNoHint),
    FileField(9, "Extended Fail Log File  : ", &R::FailLogFile, HintMode::kClear),
    FileField(11, "Virus Comment (Test)    : ", &R::VirusCommentTest, HintMode::kShowF2),
    FileField(12, "Virus Comment (Upload)  : ", &R::VirusCommentUpload, HintMode::kShowF2),
    FileField(14, "Archive Comment File    : ", &R::CommentFile, HintMode::kShowF2),
    FileField(16, "Disclaimer(s) Del List  : ", &R::DisclaimerList, HintMode::kShowF2),
    FileField(17, "Add File(s) List        : ", &R::AddList, HintMode::kShowF2),
};

// Like FileField, but the case is kept, because tool switches may be lower case.
constexpr MenuField ToolField(int row, std::string_view label, SettingField setting) {
  return {row, 5, label, setting, row, 31, 47, Characters::kText, CaseMode::kKeep, kNoHint};
}

constexpr MenuField kToolParameterFields[] = {
    ToolField(5, "Pkzip Del Disclaimer(s) : ", &R::ZipDeleteParams),
    ToolField(6, "Pkzip Add Files/Comment : ", &R::ZipAddParams),
    ToolField(8, "Pkunzip Test Archive    : ", &R::UnzipTestParams),
    ToolField(9, "Pkunzip Extract Files   : ", &R::UnzipExtractParams),
    ToolField(11, "McAfee Associates SCAN  : ", &R::ScanParams),
};

// Built once and returned by reference. Each item is padded to one width, so the bar covers the
// same cells on every row.
const std::vector<std::string>& MainMenuItems() {
  static const std::vector<std::string> items = {
      "   Options                   ",
      "   File Location             ",
      "   Command Line Parameters   ",
  };
  return items;
}

// Sets the colours and the cursor row before PrintCentred, which centres the text between the
// margins on that row.
void PrintCentredAt(Console& console, int row, int margin, int foreground, int background, std::string_view text) {
  console.SetColours(foreground, background);
  console.GotoRowCol(row, margin);
  PrintCentred(console, margin, text);
}

// Draws a whole menu screen: the background, the title on row 2, then every label and every value
// as it now stands in settings. The whole redraw runs inside one Console::Batch.
void DrawMenu(ConfigurationEditorContext& context, const RunSettings& settings, const MenuLayout& menu) {
  Console& console = context.console;
  Console::Batch batch(console);
  DrawEditorBackground(context);
  PrintCentredAt(console, 2, 2, kBrightWhite, kBlack, menu.title);
  const uint8_t label_attribute = TextAttribute(kCyan, kBlack);
  const uint8_t value_attribute = TextAttribute(kBrightCyan, kBlack);
  for (const MenuField& field : menu.fields) {
    console.PutText(field.label_row, field.label_column, field.label, label_attribute);
    // Shown in full, as a hand-written file may have it, but never over the
    // clock's row: the field cuts it to its width once it is edited.
    const std::string& value = settings.*field.setting;
    // Counts the cells from the value's start to the end of kLastValueRow, running on across rows.
    // With 80 columns, a value at row 20, column 5 gets 3*80 + 76 = 316 cells.
    const size_t room = static_cast<size_t>((kLastValueRow - field.row) * TextScreen::kColumns +
                                            (TextScreen::kColumns - field.column + 1));
    console.PutText(field.row, field.column, std::string_view(value).substr(0, room), value_attribute);
  }
  // Leaves the colours at light grey on black for the output that follows.
  console.SetColours(kLightGrey, kBlack);
}

// Runs one field menu until an exit key leaves it, editing settings in place. index is 1-based and
// starts on the first field. EditField returns the key that ended each edit, and NextFieldIndex
// turns that key into the next index within count. The menu returns the exit index that left it.
int RunMenu(ConfigurationEditorContext& context, RunSettings& settings, const MenuLayout& menu) {
  Console& console = context.console;
  DrawMenu(context, settings, menu);
  const int count = static_cast<int>(menu.fields.size());
  int index = 1;
  for (;;) {
    const MenuField& field = menu.fields[static_cast<size_t>(index - 1)];
    std::string& value = settings.*field.setting;
    // Example: a held extension of HOLDING in a 3-cell field becomes HOL, and any trailing blanks
    // left in the cut part are trimmed too.
    if (value.size() > static_cast<size_t>(field.width)) {
      // A value from a hand-written file ran on past its field, over the
      // frame and the rows below. The field cuts it now: the menu is drawn
      // again, so no old tail is left on the screen.
      const std::string_view shown = std::string_view(value).substr(0, static_cast<size_t>(field.width));
      value = std::string(Trim(shown, TrimEnds::kTrailing));
      DrawMenu(context, settings, menu);
    }
    const int exit_index = EditField(console, field.row, field.column, field.width, field.case_mode, field.hint,
                                     value, CharacterSet(field.characters));
    // Esc, PgUp, PgDn and the end of input leave the menu for RunEditor to act on; every other
    // exit moves between fields.
    switch (exit_index) {
      case kNoMoreKeys:
      case kExitEsc:
      case kExitPgUp:
      case kExitPgDn:
        return exit_index;
      default:
        break;
    }
    // In menus without starts_text_editor, F2 does nothing special and goes on to NextFieldIndex
    // like any other key. In the file menu, the command line is the editor path, one blank and the
    // field's value.
    if (exit_index == kExitF2 && menu.starts_text_editor) {
      // A nonzero result means the editor's path is not found. This check runs on any field, so
      // the box can also come up on fields 1 to 4.
      if (context.files.dos().DosPathExists(settings.EditorPath) != 0) {
        context.files.reporter().ReportError("Unable to Locate Editor!", settings.EditorPath, 1, 5);
      } else {
        // Only the comment and list files (fields 5 to 9) are edited; the
        // other fields just get the menu drawn afresh.
        if (index >= kFirstEditableFile &&
            context.text_editor.Run(settings.EditorPath + " " + settings.*field.setting) == EditorRun::kNotRun) {
          // What the interpreter said is gone with the screen drawn back: the box keeps it in sight.
          context.files.reporter().ReportError("Unable to Run Editor!", settings.EditorPath, 1, 5);
        }
        // The menu is redrawn whether or not the editor ran, because the editor had the whole
        // terminal.
        DrawMenu(context, settings, menu);
      }
    }
    // Also reached after F2, so the exit key decides the next field in every case.
    NextFieldIndex(exit_index, index, count);
  }
}

}  // namespace

// Runs the command line as the /C argument of the command interpreter, in the host's current
// directory. The terminal is released before the start and taken back afterwards, whether or not
// the process started. The IgnoreTerminalInterrupts guard lasts until the function returns.
EditorRun InterpreterEditorLauncher::Run(std::string_view command_line) {
  SpawnRequest request;
  request.program = InterpreterPath();
  request.arguments = {"/C", std::string(command_line)};
  request.working_directory = host_.CurrentHostDir();
  // The editor gets the terminal the menus are drawn on, also when that is
  // not our standard input and output.
  if (const int terminal = console_.TerminalForOutsidePrograms(); terminal >= 0) {
    request.stdin_fd = terminal;
    request.stdout_fd = terminal;
    request.stderr_fd = terminal;
  }
  console_.ReleaseTerminal();
  IgnoreTerminalInterrupts interrupts_go_to_the_editor;
  int start_errno = 0;
  std::optional<SpawnOutcome> outcome;
  if (const std::optional<StartedProcess> started = StartProcess(request, start_errno)) {
    // The clock keeps counting meanwhile. No time limit: the editor is the
    // sysop's, for as long as the sysop likes.
    ChildWatch watch;
    // Console::Idle is called every kIdleIntervalMs while the child runs.
    watch.on_idle = [this] { console_.Idle(); };
    watch.idle_interval_ms = static_cast<int>(Console::kIdleIntervalMs);
    outcome = WaitForChild(*started, watch);
  }
  console_.ReacquireTerminal();
  // kRan needs a process that started, gave an outcome, exited, and returned a status other than
  // kCommandNotCarriedOut. Anything else is kNotRun.
  return outcome && outcome->Exited() && outcome->exit_status != kCommandNotCarriedOut ? EditorRun::kRan
                                                                                         : EditorRun::kNotRun;
}

// The interpreter is looked up afresh on each call, from the environment, the host and the bundled
// directory.
std::string InterpreterEditorLauncher::InterpreterPath() const {
  return FindInterpreter(environment_, host_, bundled_directory_);
}

// Clears the screen and draws the shared frame, then the date at column 5 of the clock row and the
// clock itself. Every menu screen, the main one included, starts with this.
void DrawEditorBackground(ConfigurationEditorContext& context) {
  Console& console = context.console;
  Console::Batch batch(console);
  console.SetColours(kLightGrey, kBlack);
  console.ClearScreen();
  DrawBox(console, 1, 1, 24, 80, 2, TextAttribute(kBlue, kBlack), 0);
  // Black on black: the inner frame is never seen, it only clears the inside.
  DrawBox(console, 2, 2, 23, 79, 1, TextAttribute(kBlack, kBlack), 0);
  const uint8_t white = TextAttribute(kBrightWhite, kBlack);
  console.PutText(kClockRow, 5, " " + DateText("U", console.clock().Now()) + " ", white);
  // Blanks 12 cells from column 65 in the same attribute, one on each side of the clock's text,
  // which starts at kClockColumn.
  console.FillCells(kClockRow, 65, 12, ' ', white);
  // Gives the clock its place and attribute on each background draw.
  context.clock(kClockRow, kClockColumn, white, 0, 1);
}

// Returns at once when the path exists. Otherwise it beeps, shows a box and lets the operator edit
// the path in place, in 54 upper-case cells. Only Enter goes on: a path that now exists is used as
// it is, and a path that is still missing gets defaults written there. kReady follows the create
// call whatever it did, and a file that is still missing shows up in LoadConfiguration.
EnsureOutcome EnsureConfigurationFile(ConfigurationEditorContext& context, std::string& path, RunSettings& settings) {
  DosServices& dos = context.files.dos();
  if (dos.DosPathExists(path) == 0) return EnsureOutcome::kReady;
  Console& console = context.console;
  {
    Console::Batch batch(console);
    console.Beep();
    DrawBox(console, 16, 11, 22, 70, 1, TextAttribute(kCyan, kBlue), 0);
    PrintCentredAt(console, 18, 14, kBrightWhite, kBlue, "Unable To Access Configuration File!");
    console.PutText(19, 14, "Please Verify Path and Filename (Enter)=Create:", TextAttribute(kLightGrey, kBlue));
  }
  const int exit_index = EditField(console, 20, 14, 54, CaseMode::kUpper, HintMode::kLeave, path,
                                   CharacterSet(Characters::kText));
  if (exit_index != kExitEnter) return EnsureOutcome::kCancelled;
  if (dos.DosPathExists(path) != 0) CreateDefaultConfiguration(path, settings, context.files);
  return EnsureOutcome::kReady;
}

int OptionsMenu(ConfigurationEditorContext& context, RunSettings& settings) {
  return RunMenu(context, settings, MenuLayout{"Options Menu", kOptionsFields, false});
}

int FileLocationMenu(ConfigurationEditorContext& context, RunSettings& settings) {
  return RunMenu(context, settings, MenuLayout{"File Location Menu", kFileLocationFields, true});
}

int ToolParametersMenu(ConfigurationEditorContext& context, RunSettings& settings) {
  return RunMenu(context, settings, MenuLayout{"Command Line Parameters Menu", kToolParameterFields, false});
}

SaveOutcome SavePrompt(ConfigurationEditorContext& context, std::string_view path, const RunSettings& settings) {
  Console& console = context.console;
  // Stops the clock before the box covers the screen; drawing the main menu's background starts
  // the clock again.
  context.clock(0, 0, 0, 0, 0);
  {
    Console::Batch batch(console);
    DrawBox(console, 16, 11, 20, 70, 1, TextAttribute(kCyan, kBlue), 0);
    PrintCentredAt(console, 18, 12, kBrightWhite, kBlue, "Save Configuration File (Y/N/Q/Esc)? Y");
  }
  // The answer starts as Y, so Enter alone saves. The one-cell field takes only
  // kSaveAnswerCharacters, turned to upper case.
  std::string answer = "Y";
  const int exit_index = EditField(console, 18, 59, 1, CaseMode::kUpper, HintMode::kLeave, answer,
                                   kSaveAnswerCharacters);
  if (exit_index == kNoMoreKeys) return SaveOutcome::kNoMoreKeys;
  if (exit_index != kExitEnter) return SaveOutcome::kBackToMenu;
  if (answer == "Y") {
    SaveConfiguration(path, settings, context.files);
    return SaveOutcome::kSaved;
  }
  if (answer == "N" || answer == "Q") return SaveOutcome::kNotSaved;
  return SaveOutcome::kBackToMenu;  // the answer was blanked
}

namespace {

// Makes sure the file exists and loads it, then loops: draw the main menu, take a BarMenu choice,
// and either open the save prompt (choice 0) or run field menus. A cancelled file prompt ends with
// 0, and a loader failure returns the loader's code.
ResultCode RunEditor(ConfigurationEditorContext& context, RunSettings& settings) {
  if (EnsureConfigurationFile(context, settings.ConfigFile, settings) == EnsureOutcome::kCancelled) return 0;
  if (const ResultCode code = LoadConfiguration(settings.ConfigFile, settings, context.files, context.environment);
      code != 0) {
    return code;
  }

  Console& console = context.console;
  using Menu = int (*)(ConfigurationEditorContext&, RunSettings&);
  // Indexed by choice - 1, so BarMenu's choices 1 to 3 follow the order of the items.
  constexpr Menu kMenus[] = {OptionsMenu, FileLocationMenu, ToolParametersMenu};
  constexpr int kMenuCount = 3;
  for (;;) {
    {
      Console::Batch batch(console);
      DrawEditorBackground(context);
      PrintCentredAt(console, 2, 2, kBrightWhite, kBlack,
                     std::string(kConfigurationHeader) + std::string(kProgramVersion) + " Configuration");
      PrintCentredAt(console, 3, 2, kLightGrey, kBlack, "Changes are kept until you leave the Main Menu and save them");
      DrawBox(console, 5, 5, 22, 76, 3, TextAttribute(kCyan, kBlack), 0);
      PrintCentredAt(console, 6, 6, kBrightWhite, kBlack, "Main Menu");
      console.FillCells(7, 6, 70, 0xC4, TextAttribute(kCyan, kBlack));
      PrintCentredAt(console, 22, 6, kLightGrey, kBlue,
                     "Use arrow keys to move bar, press ENTER to select, ESC to exit");
    }
    // A choice of 0 leaves the main menu for the save prompt; kNoMoreKeys ends without saving.
    int choice = BarMenu(console, MainMenuItems(), 12, TextAttribute(kBrightCyan, kBlack), 0,
                         TextAttribute(kCyan, kBlack), 0);
    if (choice == kNoMoreKeys) return 0;
    if (choice == 0) {
      switch (SavePrompt(context, settings.ConfigFile, settings)) {
        case SaveOutcome::kSaved:
        case SaveOutcome::kNotSaved:
        case SaveOutcome::kNoMoreKeys:
          return 0;
        case SaveOutcome::kBackToMenu:
          // Goes back to the top of the loop, so the main menu is drawn afresh over the prompt
          // box.
          continue;
      }
    }
    // PgUp and PgDn move round the three menus in a ring without passing the main menu. Any other
    // exit, such as Esc, sets choice to 0, and the main menu is drawn again. Example: PgUp in menu
    // 1 opens menu 3, and PgDn in menu 3 opens menu 1.
    while (choice != 0) {
      const int ended_by = kMenus[choice - 1](context, settings);
      if (ended_by == kNoMoreKeys) return 0;
      if (ended_by == kExitPgUp) {
        choice = choice == 1 ? kMenuCount : choice - 1;
      } else if (ended_by == kExitPgDn) {
        choice = choice == kMenuCount ? 1 : choice + 1;
      } else {
        choice = 0;
      }
    }
  }
}

}  // namespace

// Every return of RunEditor, the loader's error code included, passes through the clock stop
// below.
ResultCode ConfigurationEditor(ConfigurationEditorContext& context, RunSettings& settings) {
  const ResultCode code = RunEditor(context, settings);
  // Whichever way the editor ends, the clock must not draw over the last screen.
  context.clock(0, 0, 0, 0, 0);
  return code;
}

}  // namespace korvelin
