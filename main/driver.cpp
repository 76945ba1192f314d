#include "main/driver.h"

#include <memory>
#include <optional>

#include "config/configuration_editor.h"
#include "config/configuration_file.h"
#include "fileio/directory_ops.h"
#include "fileio/text_tokens.h"
#include "main/command_line.h"
#include "main/drop_files.h"
#include "main/quick_help.h"
#include "pipeline/archive_pipeline.h"
#include "pipeline/descent_limits.h"
#include "pipeline/nest_stack.h"
#include "platform/key_codes.h"
#include "platform/process_exit.h"
#include "screen/banner.h"
#include "screen/screen_clock.h"
#include "tools/tool_runner.h"

namespace korvelin {
namespace {

[[noreturn]] void Exit(Program& program, int code) { program.messages.ExitWithErrorlevel(code); }

void ParseOrExit(Program& program, std::string_view text) {
  const ParseResult parsed = ParseParameters(text, program.settings);
  // A /D given before the bad option already names the description file.
  program.messages.SetDescriptionFile(program.settings.DescriptionFile);
  if (parsed.ok()) return;
  if (parsed.outcome == ParseResult::Outcome::kHelpRequested) {
    ShowQuickHelp(program.console);
    Exit(program, 100);
  }
  program.messages.ReportError("Incorrect Command Structure!", parsed.bad_token, 1, 10);
  Exit(program, 100);
}

ToolNeeds NeedsOf(const RunSettings& settings) {
  ToolNeeds needs;
  needs.scan = IsYes(settings.ScanArchives);
  needs.unzip = IsYes(settings.TestCrc) || IsYes(settings.DeleteDisclaimers);
  // The add step runs PKZIP too, so it needs the program as much as the others.
  needs.zip = IsYes(settings.InsertComment) || IsYes(settings.DeleteDisclaimers) || IsYes(settings.AddFiles);
  return needs;
}

}  // namespace

void EndStage(Program& program, int run_result) {
  RunSettings& settings = program.settings;
  WorkArea& area = program.area;
  ChangeDriveAndDirectory(program.dos, program.messages, settings.UnzipDrive, "\\");
  ChangeDriveAndDirectory(program.dos, program.messages, area.StartDrive,
                          area.StartDirectory.empty() ? "\\" : area.StartDirectory);
  if (IsYes(settings.ManagePassFailLog)) {
    FinishPassFailLogs(static_cast<int16_t>(run_result), settings, area.ExtendedTempFile, program.logs, program.files);
  }
  program.files.FileDelete(area.ExtendedTempFile);
  DeleteListCopies(program.files, area);
  if (program.dos.DosRemoveDir(area.WorkDirectory) != 0) {
    program.messages.ReportError("Unable to Remove Work Directory!", area.WorkDirectory, 0, 10);
    run_result = 106;
  }
  program.files.FileClose(program.logs.StdLogHandle);
  program.logs.StdLogHandle = 0;
  Exit(program, run_result);
}

int CheckArraySizes(ErrorReporter& reporter, const std::string& nest_array_size,
                    const std::string& wildcard_array_size) {
  auto legal = [](const std::string& text) {
    const int64_t value = NumericValue(text);
    return value > 1 && value <= 999;
  };
  if (!legal(nest_array_size)) {
    reporter.ReportError("Illegal Nest Array Size!", "Size: " + nest_array_size, 1, 10);
    return 110;
  }
  if (!legal(wildcard_array_size)) {
    reporter.ReportError("Illegal Wildcard Array Size!", "Size: " + wildcard_array_size, 1, 10);
    return 110;
  }
  return 0;
}

// The editor needs a terminal to draw on; without one it says so at once
// instead of waiting for keys nobody can see to press.
void ClaimScreenOrExit(Program& program) {
  switch (program.console.ClaimScreen()) {
    case Console::ScreenClaim::kReady:
      return;
    case Console::ScreenClaim::kNoTerminal:
      WriteToStandardError("KORVELIN /CONFIG needs a terminal: standard output is none, and there is no "
                           "controlling terminal.");
      break;
    case Console::ScreenClaim::kCannotDraw:
      WriteToStandardError("KORVELIN /CONFIG needs a terminal that can show a screen; TERM is dumb or not set.");
      break;
  }
  Exit(program, 100);
}

void RunProgram(Program& program, std::string_view command_line) {
  Console& console = program.console;
  RunSettings& settings = program.settings;
  console.SetRepaintKey(keys::kCtrlL);

  console.SetColours(15, 0);
  console.ClearScreen();
  console.GotoRowCol(1, 1);
  console.Print("Initializing, please wait ...");

  ParseOrExit(program, program.environment.Get("KORVELIN").value_or(""));
  ParseOrExit(program, command_line);

  if (settings.EditConfiguration) {
    ClaimScreenOrExit(program);
    ScreenClock clock(console);
    InterpreterEditorLauncher text_editor(console, program.dos.host(), program.environment, program.dosbin_directory);
    ConfigurationEditorContext editor{console, program.files, program.environment, text_editor, clock};
    const int code = ConfigurationEditor(editor, settings);
    // A file made with defaults has switched renaming on, which makes a failed load end with 0.
    program.messages.SetRenameBadArchives(IsYes(settings.RenameBadArchives));
    Exit(program, code);
  }
  if (settings.InputSpecs.empty()) {
    ShowQuickHelp(console);
    Exit(program, 100);
  }

  if (const int code = LoadConfiguration(settings.ConfigFile, settings, program.files, program.environment); code != 0) {
    Exit(program, code);
  }
  program.messages.SetRenameBadArchives(IsYes(settings.RenameBadArchives));
  if (const int code = CheckArraySizes(program.messages, settings.NestArraySize, settings.WildcardArraySize); code != 0) {
    Exit(program, code);
  }
  ReadDropFiles(program.files, settings);
  if (const int code = CreateWorkDirectory(program.dos, program.messages, settings.UnzipDrive, program.area,
                                           program.start_number);
      code != 0) {
    Exit(program, code);
  }
  BuildTempFileNames(program.area);
  SubstituteNodeNumber(settings);
  if (const int code = LocateTools(program.dos, program.messages, program.environment, program.area,
                                   settings.UnzipDrive, NeedsOf(settings));
      code != 0) {
    Exit(program, code);
  }
  OpenLog(LogKind::kStd, settings.StdLogFile, settings.KeepResultLog, program.logs.StdLogHandle, settings,
          program.files, program.clock);
  OpenLog(LogKind::kExt, program.area.ExtendedTempFile, settings.ManagePassFailLog, program.logs.ExtLogHandle,
          settings, program.files, program.clock);
  CopyListFiles(program.files, program.area, settings.DisclaimerList, settings.AddList);
  ShowBanner(console);

  // The arrays of the descent. A run that cannot have them stops here, through
  // the end stage, as the work directory already exists.
  std::unique_ptr<NestStack> nest =
      NestStack::Create(NumericValue(settings.NestArraySize), NumericValue(settings.WildcardArraySize));
  if (!nest) {
    program.messages.ReportError("Insufficient Memory for Arrays!",
                                 "Nest: " + settings.NestArraySize + "  Wildcard: " + settings.WildcardArraySize, 1,
                                 10);
    EndStage(program, 110);
  }
  const int32_t taglines_to_keep = NumericValue(settings.TaglinesToKeep);
  ToolContext tools{console,
                    program.files,
                    program.messages,
                    program.area,
                    program.logs,
                    FindInterpreter(program.environment, program.dos.host(), program.dosbin_directory),
                    std::nullopt,
                    PanelPosition{},
                    11,
                    0,
                    TaglineTable(taglines_to_keep > 0 ? taglines_to_keep : 0)};
  tools.ToolOutputRow = 11;
  ScreenSwapNotice swap_notice(console);
  PipelineContext pipeline(settings, tools, program.dos, *nest, swap_notice, program.clock,
                           DescentLimitsFrom(program.environment));

  int run_result = 0;
  for (const std::string& spec : settings.InputSpecs) {
    nest->Level = 1;
    nest->SwapGeneration = 1;
    run_result = !spec.empty() && spec.front() == '@' ? ProcessListSpec(pipeline, spec) : ProcessArchiveSpec(pipeline, spec);
    nest->ClearNestStack();
  }
  EndStage(program, run_result);
}

}  // namespace korvelin
