#pragma once

#include <string>
#include <string_view>

#include "config/configuration_file.h"
#include "config/run_settings.h"
#include "fileio/file_ops.h"
#include "platform/console.h"
#include "platform/host_environment.h"
#include "screen/screen_clock.h"

namespace korvelin {

// How a start of the outside text editor went.
enum class EditorRun {
  kRan,     // it ran and has ended, however it ended
  kNotRun,  // it could not be started ("Bad command or file name")
};

// Starts the outside text editor with a command line ("C:\QEDIT\Q.EXE
// C:\BBS\KORVELIN.CMT") and returns when it has ended. It has the terminal
// meanwhile.
class TextEditorLauncher {
 public:
  virtual ~TextEditorLauncher() = default;
  virtual EditorRun Run(std::string_view command_line) = 0;
};

// The launcher of the program: the command line goes to the command
// interpreter (the file COMSPEC names when it exists, else the bundled
// COMMAND.COM), which turns the DOS paths into host paths. The terminal is
// handed over in its own modes while the editor runs and taken back
// afterwards; the screen clock goes on counting meanwhile without drawing.
// The interpreter's own failure (errorlevel 127: the program could not be
// started, or died) is kNotRun.
class InterpreterEditorLauncher final : public TextEditorLauncher {
 public:
  InterpreterEditorLauncher(Console& console, const DosHost& host, const DosEnvironment& environment,
                            std::string bundled_directory)
      : console_(console), host_(host), environment_(environment), bundled_directory_(std::move(bundled_directory)) {}
  EditorRun Run(std::string_view command_line) override;

 private:
  std::string InterpreterPath() const;

  Console& console_;
  const DosHost& host_;
  const DosEnvironment& environment_;
  std::string bundled_directory_;
};

// What the configuration editor works with.
struct ConfigurationEditorContext {
  Console& console;
  FileOps& files;  // also the DOS services and the message box (files.reporter())
  const DosEnvironment& environment;
  TextEditorLauncher& text_editor;
  ScreenClock& clock;
};

// The full-screen editor of /CONFIG. Makes sure the file at
// settings.ConfigFile exists (the operator may correct the path or have a
// file with defaults made), loads it into the settings (a TAGLINE value and a
// /S ScanVersion are what it shows and saves) and runs the main menu until
// the operator leaves through the save prompt. Returns the ResultCode to end
// the program with: 0, or the loader's code after its failure was shown. It
// also ends with 0, without saving, when the keyboard's input ends.
[[nodiscard]] ResultCode ConfigurationEditor(ConfigurationEditorContext& context, RunSettings& settings);

enum class EnsureOutcome {
  kReady,      // the path (perhaps corrected) names the file, or defaults were written there
  kCancelled,  // the operator left the prompt: the editor ends with 0
};
// The missing-file prompt; returns at once when the path exists.
EnsureOutcome EnsureConfigurationFile(ConfigurationEditorContext& context, std::string& path, RunSettings& settings);

// The background of every editor screen: the double frame, the date and the
// running clock on row 24.
void DrawEditorBackground(ConfigurationEditorContext& context);

// The three menus. Each returns the exit index that ended it: 0 (Esc),
// 7 (PgUp), 8 (PgDn), or kNoMoreKeys.
int OptionsMenu(ConfigurationEditorContext& context, RunSettings& settings);
int FileLocationMenu(ConfigurationEditorContext& context, RunSettings& settings);
int ToolParametersMenu(ConfigurationEditorContext& context, RunSettings& settings);

enum class SaveOutcome {
  kSaved,        // Y and Enter: written to the path
  kNotSaved,     // N or Q and Enter
  kBackToMenu,   // any other exit key
  kNoMoreKeys,   // the input ended
};
SaveOutcome SavePrompt(ConfigurationEditorContext& context, std::string_view path, const RunSettings& settings);

}  // namespace korvelin
