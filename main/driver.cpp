#include "main/driver.h"

#include <memory>
#include <optional>

#include "config/configuration_editor.h"
#include "config/configuration_file.h"
#include "fileio/directory_ops.h"
#include "fileio/result_codes.h"
#include "fileio/text_tokens.h"
#include "main/command_line.h"
#include "main/drop_files.h"
#include "main/quick_help.h"
#include "pipeline/archive_pipeline.h"
#include "pipeline/descent_limits.h"
#include "pipeline/nest_stack.h"
#include "platform/key_codes.h"
#include "platform/process_exit.h"
#include "platform/stop_request.h"
#include "platform/text_attribute.h"
#include "platform/text_toolkit.h"
#include "screen/banner.h"
#include "screen/screen_clock.h"
#include "screen/screen_layout.h"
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
    Exit(program, result_code::kHelpOrBadCommandLine);
  }
  program.messages.ReportError("Incorrect Command Structure!", parsed.bad_token, 1, 10);
  Exit(program, result_code::kHelpOrBadCommandLine);
}

ToolNeeds NeedsOf(const RunSettings& settings) {
  ToolNeeds needs;
  needs.scan = IsYes(settings.ScanArchives);
  needs.unzip = IsYes(settings.TestCrc) || IsYes(settings.DeleteDisclaimers);
  // Every archive that passes gets its new comment from PKZIP, whatever the
  // settings: a run without it would fail every clean upload.
  needs.zip = true;
  return needs;
}

// The work directory's lock, taken once the directory is there to stay.
std::optional<RunDirectoryLock> LockWorkDirectory(Program& program) {
  auto resolved = program.dos.host().Resolve(program.area.WorkDirectory);
  if (!resolved || !resolved->exists) return std::nullopt;
  return RunDirectoryLock::Take(resolved->host);
}

}  // namespace

void EndStage(Program& program, int run_result) {
  RunSettings& settings = program.settings;
  WorkArea& area = program.area;
  if (StopRequested()) {
    // Told to stop: whatever the archives came to, the run did not finish.
    program.messages.ReportError("Run Interrupted!", SignalName(StopSignal()), 0, 0);
    run_result = result_code::kRunInterrupted;
  }
  ChangeDriveAndDirectory(program.dos, program.messages, settings.UnzipDrive, "\\");
  ChangeDriveAndDirectory(program.dos, program.messages, area.StartDrive,
                          area.StartDirectory.empty() ? "\\" : area.StartDirectory);
  if (IsYes(settings.ManagePassFailLog)) {
    FinishPassFailLogs(static_cast<int16_t>(run_result), settings, area.ExtendedTempFile, program.logs, program.files);
  }
  program.files.FileDelete(area.ExtendedTempFile);
  DeleteListCopies(program.files, area);
  FinishStandardLog(settings, area.StdLogRecordFile, program.logs, program.files);
  auto remove = [&program, &area] { return program.dos.DosRemoveDir(area.WorkDirectory) == 0; };
  if (!(program.work_lock ? program.work_lock->RemoveDirectoryAndRelease(remove) : remove())) {
    program.messages.ReportError("Unable to Remove Work Directory!", area.WorkDirectory, 0, 10);
    run_result = result_code::kWorkDirectoryNotRemoved;
  }
  program.files.FileClose(program.logs.StdLogHandle);
  program.logs.StdLogHandle = 0;
  Exit(program, run_result);
}

int64_t ToolTimeLimitMs(const DosEnvironment& environment) {
  constexpr int64_t kMostSeconds = 86'400;
  const std::optional<std::string> text = environment.Get("KORVELIN_TOOL_TIMEOUT");
  if (!text) return kDefaultToolTimeLimitMs;
  const std::string trimmed(Trim(*text));
  if (trimmed.empty() || trimmed.size() > 5 || trimmed.find_first_not_of("0123456789") != std::string::npos)
    return kDefaultToolTimeLimitMs;
  const int64_t seconds = std::stoll(trimmed);
  if (seconds < 1 || seconds > kMostSeconds) return kDefaultToolTimeLimitMs;
  return seconds * 1000;
}

int CheckArraySizes(ErrorReporter& reporter, const std::string& nest_array_size,
                    const std::string& wildcard_array_size) {
  auto legal = [](const std::string& text) {
    const int64_t value = NumericValue(text);
    return value > 1 && value <= 999;
  };
  if (!legal(nest_array_size)) {
    reporter.ReportError("Illegal Nest Array Size!", "Size: " + nest_array_size, 1, 10);
    return result_code::kIllegalArraySize;
  }
  if (!legal(wildcard_array_size)) {
    reporter.ReportError("Illegal Wildcard Array Size!", "Size: " + wildcard_array_size, 1, 10);
    return result_code::kIllegalArraySize;
  }
  return 0;
}

namespace {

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
  Exit(program, result_code::kHelpOrBadCommandLine);
}

// The first thing on the screen, before anything is read.
void ShowInitializing(Console& console) {
  console.SetRepaintKey(keys::kCtrlL);
  // Whoever reads our screen may go away; the run still has to end properly.
  IgnoreClosedOutput();
  console.SetColours(colour::kBrightWhite, colour::kBlack);
  console.ClearScreen();
  console.GotoRowCol(1, 1);
  console.Print("Initializing, please wait ...");
}

// /CONFIG: the editor takes over and the program ends with its code.
[[noreturn]] void RunConfigurationEditor(Program& program) {
  RunSettings& settings = program.settings;
  ClaimScreenOrExit(program);
  ScreenClock clock(program.console);
  InterpreterEditorLauncher text_editor(program.console, program.dos.host(), program.environment,
                                        program.dosbin_directory);
  ConfigurationEditorContext editor{program.console, program.files, program.environment, text_editor, clock};
  const int code = ConfigurationEditor(editor, settings);
  // A file made with defaults has switched renaming on, which makes a failed load end with 0.
  program.messages.SetRenameBadArchives(IsYes(settings.RenameBadArchives));
  Exit(program, code);
}

// The start of a run, from the configuration to the banner. A step that
// fails ends the run with its code.
void StartRun(Program& program) {
  RunSettings& settings = program.settings;
  auto exit_on_failure = [&program](int code) {
    if (code != 0) Exit(program, code);
  };
  exit_on_failure(LoadConfiguration(settings.ConfigFile, settings, program.files, program.environment));
  program.messages.SetRenameBadArchives(IsYes(settings.RenameBadArchives));
  exit_on_failure(CheckArraySizes(program.messages, settings.NestArraySize, settings.WildcardArraySize));
  ReadDropFiles(program.files, settings);
  (void)SweepDeadWorkDirectories(program.dos.host(), settings.UnzipDrive, program.now_seconds());
  exit_on_failure(
      CreateWorkDirectory(program.dos, program.messages, settings.UnzipDrive, program.area, program.start_number));
  BuildTempFileNames(program.area);
  SubstituteNodeNumber(settings);
  exit_on_failure(LocateTools(program.dos, program.messages, program.environment, program.area, settings.UnzipDrive,
                              NeedsOf(settings)));
  program.work_lock = LockWorkDirectory(program);
  // The standard log's lines gather in the work directory; the end stage
  // moves them into the log in one short append.
  OpenLog(LogKind::kStd, program.area.StdLogRecordFile, settings.KeepResultLog, program.logs.StdLogHandle, settings,
          program.files, program.clock);
  OpenLog(LogKind::kExt, program.area.ExtendedTempFile, settings.ManagePassFailLog, program.logs.ExtLogHandle,
          settings, program.files, program.clock);
  CopyListFiles(program.files, program.area, settings.DisclaimerList, settings.AddList);
  ShowBanner(program.console);
}

// The arrays of the descent. A run that cannot have them stops here, through
// the end stage, as the work directory already exists.
std::unique_ptr<NestStack> CreateNestStackOrEnd(Program& program) {
  const RunSettings& settings = program.settings;
  std::unique_ptr<NestStack> nest =
      NestStack::Create(NumericValue(settings.NestArraySize), NumericValue(settings.WildcardArraySize));
  if (!nest) {
    program.messages.ReportError("Insufficient Memory for Arrays!",
                                 "Nest: " + settings.NestArraySize + "  Wildcard: " + settings.WildcardArraySize, 1,
                                 10);
    EndStage(program, result_code::kIllegalArraySize);
  }
  return nest;
}

// Every input specification in turn, through the list files or the archive
// pipeline. The run's result is that of the first specification that failed:
// a later one that passes must not make the run look passed.
int ProcessInputSpecs(Program& program) {
  RunSettings& settings = program.settings;
  std::unique_ptr<NestStack> nest = CreateNestStackOrEnd(program);
  const int32_t taglines_to_keep = NumericValue(settings.TaglinesToKeep);
  ToolContext tools{program.console,
                    program.files,
                    program.messages,
                    program.area,
                    program.logs,
                    FindInterpreter(program.environment, program.dos.host(), program.dosbin_directory),
                    std::nullopt,
                    PanelPosition{},
                    layout::kWindowTop,
                    0,
                    TaglineTable(taglines_to_keep > 0 ? taglines_to_keep : 0)};
  tools.tool_time_limit_ms = ToolTimeLimitMs(program.environment);
  ScreenSwapNotice swap_notice(program.console);
  PipelineContext pipeline(settings, tools, program.dos, *nest, swap_notice, program.clock,
                           DescentLimitsFrom(program.environment));

  int run_result = 0;
  for (const std::string& spec : settings.InputSpecs) {
    // Told to stop, a run without renaming ends at once; with renaming on it
    // goes through the remaining archives only to hold them, so that none is
    // left under its own name, which the board would take for a pass.
    if (StopRequested() && !IsYes(settings.RenameBadArchives)) break;
    nest->Level = 1;
    nest->SwapGeneration = 1;
    const bool list_file = !spec.empty() && spec.front() == '@';
    const int spec_result = list_file ? ProcessListSpec(pipeline, spec) : ProcessArchiveSpec(pipeline, spec);
    if (run_result == 0) run_result = spec_result;
    nest->ClearNestStack();
  }
  if (pipeline.unrenamed_failure != 0) {
    // A failed archive still under its own name: the errorlevel and the fail
    // file must say so, renaming or not.
    run_result = pipeline.unrenamed_failure;
    program.messages.SetRenameBadArchives(false);
  }
  return run_result;
}

}  // namespace

void RunProgram(Program& program, std::string_view command_line) {
  ShowInitializing(program.console);
  ParseOrExit(program, program.environment.Get("KORVELIN").value_or(""));
  ParseOrExit(program, command_line);
  if (program.settings.EditConfiguration) RunConfigurationEditor(program);
  if (program.settings.InputSpecs.empty()) {
    ShowQuickHelp(program.console);
    Exit(program, result_code::kHelpOrBadCommandLine);
  }
  // From here a hang-up or a shutdown stops the run through its end stage.
  ArmStopRequests();
  StartRun(program);
  EndStage(program, ProcessInputSpecs(program));
}

}  // namespace korvelin
