/*
 * Runs an external archive or scan tool through the command interpreter, using a batch file it
 * generates, and tells whether a usable errorlevel came back. The batch builders produce ladders
 * of "If ErrorLevel" lines, and each ladder writes the highest rung it reaches into
 * ErrorlevelFile. RunTool first writes those lines to BatchFile and clears result files left by
 * earlier runs. It then draws the progress panel and spawns the interpreter in a process group of
 * its own. A live run streams the tool's output into the output window; a captured run keeps the
 * interpreter's stray output and filters ScreenDumpFile. When RunTool returns 0, the caller reads
 * the rung with ReadErrorlevel, which deletes the file; ToolOutputRow, the console window and the
 * panel position in ToolContext are shared between calls.
 */
#include "tools/tool_runner.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

#include "fileio/result_codes.h"
#include "fileio/text_tokens.h"
#include "platform/process_output.h"
#include "platform/stop_request.h"
#include "platform/text_attribute.h"
#include "platform/text_toolkit.h"
#include "screen/banner.h"
#include "screen/screen_layout.h"
#include "screen/word_wrap.h"
#include "tools/tool_output_filter.h"

namespace korvelin {
namespace {

using layout::kIndicatorColumn;
using layout::kScreenColumns;
using layout::kWindowBottom;
using layout::kWindowTop;

// Goes between the fields of panel row 8; the panel test builds the same three-byte string to
// compare rows.
constexpr char kSeparator[] = " \x04 ";
// What the interpreter itself may say around a captured run ("Bad command or
// file name"); more is not a message but a runaway.
constexpr size_t kMaxStrayOutput = 2048;

// Only pads and never cuts: Padded("9", 2) is "9 ", and a text longer than the width comes back
// whole.
std::string Padded(std::string_view text, size_t width) {
  std::string out(text);
  if (out.size() < width) out.resize(width, ' ');
  return out;
}

// Keeps the last count characters of the text. A count of zero or less gives an empty string, and
// a count at or above the length gives the whole text. The panel rows use it to fill exactly up to
// column 80.
std::string Rightmost(std::string_view text, int64_t count) {
  if (count <= 0) return {};
  if (static_cast<size_t>(count) >= text.size()) return std::string(text);
  return std::string(text.substr(text.size() - static_cast<size_t>(count)));
}

// The tool's screen output is redirected to ScreenDumpFile. With an empty extra, two blanks stand
// before ">", as the byte-exact unzip test expects.
std::string CommandLine(std::string_view command, std::string_view extra, const WorkArea& work) {
  return " " + std::string(command) + " " + std::string(extra) + " >" + work.ScreenDumpFile;
}

// The PK ladders: each rung echoes its number padded to three characters, then
// jumps past the lower rungs; the last rung always holds.
std::vector<std::string> PkBatchLines(std::string_view command, std::string_view extra, const WorkArea& work,
                                      std::initializer_list<int> rungs) {
  // The rungs must come in descending order, because "If ErrorLevel n" holds for any errorlevel of
  // n or more; the first rung that holds is the highest one reached.
  std::vector<std::string> lines = {"@Echo Off", CommandLine(command, extra, work)};
  for (int rung : rungs) {
    // Padding to two characters gives single-digit rungs a trailing blank, so both lines read "If
    // ErrorLevel 9  Echo 9  >...", exactly as the tests compare them.
    const std::string number = Padded(std::to_string(rung), 2);
    lines.push_back(" If ErrorLevel " + number + " Echo " + number + " >" + work.ErrorlevelFile);
    // Rung 0 gets no Goto because both callers put it last, and every errorlevel reaches it, so it
    // always writes its number.
    if (rung != 0) lines.push_back(" If ErrorLevel " + number + " Goto End");
  }
  lines.push_back(":End");
  return lines;
}

// The leading number of the text, rounded; none when the text does not
// start with one.
std::optional<int16_t> LeadingNumber(std::string_view text) {
  // Skips leading blanks only, then takes an optional sign, digits and an optional fraction.
  // Anything after that span, such as a trailing blank or CR LF, is ignored.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const size_t start = i;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  }
  // Rejects a span with no digits at all: "", "-", "." and "abc" all give none, so text that is
  // not a number can never read as 0.
  if (i == digits || (i == digits + 1 && text[digits] == '.')) return std::nullopt;
  // strtod sees only the scanned span, so "1.6\r\n" parses as 1.6.
  const double value = std::strtod(std::string(text.substr(start, i - start)).c_str(), nullptr);
  // std::round rounds halves away from zero, so 1.6 becomes 2 and -2.5 becomes -3.
  const double rounded = std::round(value);
  // Values beyond the int16_t range are clamped instead of wrapping.
  if (rounded > INT16_MAX) return INT16_MAX;
  if (rounded < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(rounded);
}

std::string TimeLimitDetail(int64_t limit_ms) {
  // Whole seconds are shown as seconds, so 60000 gives "Time Limit: 60 Seconds"; 300 gives "Time
  // Limit: 300 ms".
  if (limit_ms % 1000 == 0) return "Time Limit: " + std::to_string(limit_ms / 1000) + " Seconds";
  return "Time Limit: " + std::to_string(limit_ms) + " ms";
}

// What the interpreter wrote itself during a captured run goes into the
// output window below the report, as it would have appeared on the screen.
void ShowStrayOutput(ToolContext& context, std::string_view text) {
  // Nothing is drawn and ToolOutputRow stays as it is when the interpreter said nothing.
  if (text.empty()) return;
  Console& console = context.console;
  Console::Batch batch(console);
  // Limits printing to the output window rows so the banner and panel above it cannot scroll. The
  // full-screen window is restored at the end.
  console.SetWindowRows(kWindowTop, kWindowBottom);
  console.SetColours(colour::kLightGrey, colour::kBlack);
  console.GotoRowCol(context.ToolOutputRow, 1);
  console.Print(text);
  // Closes a partial last line so that the next output starts at column 1. For example, one line
  // printed at row 11 leaves ToolOutputRow at 12.
  if (console.CursorColumn() != 1) console.LineEnd();
  context.ToolOutputRow = static_cast<int16_t>(console.CursorRow());
  console.SetWindow(1, 1, TextScreen::kRows, TextScreen::kColumns);
}

// Runs the interpreter with "/C BatchFile" in the host's current directory, with stdin set to
// null. Each output chunk goes to on_output, and the console idles between polls at
// kIdleIntervalMs. The returned outcome's cut tells whether the run was stopped.
SpawnOutcome RunInterpreter(ToolContext& context, std::string_view archive_name,
                            const std::function<void(std::string_view)>& on_output) {
  SpawnRequest request;
  request.program = context.interpreter_path;
  request.arguments = {"/C", context.work.BatchFile};
  const DosHost& host = context.files.dos().host();
  request.working_directory = host.CurrentHostDir();
  // The tool works on the same file as we do: the upload pinned in the
  // directory it starts in.
  request.environment =
      EnvironmentWith(context.interpreter_environment, DosPins::kVariable, host.PinsForChildren(archive_name));
  // The interpreter and the tool it starts are stopped together, at the time
  // limit or when the run is told to stop.
  request.own_process_group = true;
  ProcessLimits limits;
  limits.time_limit_ms = context.tool_time_limit_ms;
  // Polled during the run, so a stop request raised from any idle hook or signal ends the whole
  // process group.
  limits.stop_requested = [] { return StopRequested(); };
  Console& console = context.console;
  // The tools never wait for an answer: a board runs unattended.
  return RunProcessWithOutput(std::move(request), ChildInput::kNull, on_output, [&console] { console.Idle(); },
                              static_cast<int>(Console::kIdleIntervalMs), limits);
}

}  // namespace

std::vector<std::string> UnzipBatchLines(std::string_view command, std::string_view extra, const WorkArea& work) {
  // Exit codes between rungs fall to the rung below: 3 is captured as 2, 49 as 11 and 200 as 51.
  return PkBatchLines(command, extra, work, {51, 50, 11, 10, 9, 4, 2, 1, 0});
}

std::vector<std::string> ZipBatchLines(std::string_view command, std::string_view extra, const WorkArea& work) {
  // Exit codes 8 and 9 are both captured as 4, and 20 is captured as 17.
  return PkBatchLines(command, extra, work, {17, 16, 15, 14, 13, 12, 4, 2, 1, 0});
}

// Scan's output is not redirected, and its ladder has only the rungs 2, 1 and 0, so an exit of 3
// or 5 is captured as 2.
std::vector<std::string> ScanBatchLines(std::string_view command, const WorkArea& work) {
  const std::string& file = work.ErrorlevelFile;
  return {"@Echo Off",
          " " + std::string(command),
          " If Errorlevel 2 Echo 2 >" + file,
          " If Errorlevel 2 Goto End",
          " If Errorlevel 1 Echo 1 >" + file,
          " If Errorlevel 1 Goto End",
          " If Errorlevel 0 Echo 0 >" + file,
          ":End"};
}

std::string ModeLabel(std::string_view mode) {
  std::string label;
  // A mode of nine characters or more gets no padding and is not cut: "Extract" becomes "
  // Extract: ".
  if (mode.size() < 9) label.assign(9 - mode.size(), ' ');
  label += mode;
  label += ": ";
  return label;
}

std::string SuccessLine(std::string_view mode_label, std::string_view archive_name) {
  // "ARCHIVE.ZIP" has 11 characters, so it is padded by two blanks, and " Ok" adds a third. A name
  // longer than 13 characters is not cut.
  return std::string(mode_label) + Padded(archive_name, 13) + " Ok";
}

ErrorlevelRead ReadErrorlevel(FileOps& files, std::string_view file, int16_t& variable) {
  int16_t handle = 0;
  std::string text;
  // Three bytes hold any rung with its blank, such as "51 ", and also a signed or fractional text
  // like "1.6" or "-3 ".
  int32_t read_length = 3;
  files.FileOpen(file, 0, handle);
  files.FileReadBlock(file, handle, text, read_length);
  // The handle still being positive after the open and the read is what counts as a successful
  // read.
  const bool read = handle > 0;
  files.FileClose(handle);
  // The file is deleted on every path, so its number cannot pass for the next run's result.
  files.FileDelete(file);
  if (!read) return ErrorlevelRead::kUnreadable;
  const std::optional<int16_t> number = LeadingNumber(text);
  if (!number) return ErrorlevelRead::kNoNumber;
  variable = *number;
  return ErrorlevelRead::kRead;
}

std::string ProgressPanelRow8(const PanelPosition& panel, std::string_view name) {
  // Depth counts levels across swap generations. At level 2, swap generation 2 and nest array size
  // 3, it is (2 - 1) + 3 * (2 - 1) = 4, which shows as "Nest 4" and "Swap 1".
  const int64_t depth =
      (static_cast<int64_t>(panel.level) - 1) + static_cast<int64_t>(panel.nest_array_size) * (panel.swap_generation - 1);
  std::string row = "Number" + BasicNumber(panel.level_pos) + " of" + BasicNumber(panel.level_count) + kSeparator +
                    "Nest" + BasicNumber(depth) + kSeparator + "Swap" +
                    BasicNumber(static_cast<int64_t>(panel.swap_generation) - 1) + kSeparator + "FileSpec ";
  // The drive and directory fields may carry trailing padding, which must not appear in the file
  // spec.
  std::string full_name(Trim(panel.drive, TrimEnds::kTrailing));
  full_name += Trim(panel.directory, TrimEnds::kTrailing);
  full_name += name;
  // If the row is too long, it keeps a two-character drive, "\...", and the tail of the full name
  // up to exactly 80 columns. For example, a 46-character prefix plus "C:\..." makes 52, so the
  // last 28 characters of the name fill the row.
  if (row.size() + full_name.size() > static_cast<size_t>(kScreenColumns)) {
    std::string drive_field = panel.drive.substr(0, 2);
    drive_field.resize(2, ' ');
    row += drive_field + "\\...";
    row += Rightmost(full_name, kScreenColumns - static_cast<int64_t>(row.size()));
  } else {
    row += full_name;
  }
  return row;
}

std::string ProgressPanelRow9(std::string_view command, std::string_view extra) {
  // The command is cut to 65 characters. With an empty extra, the row still ends in a blank.
  std::string row = "Command: " + std::string(command.substr(0, 65));
  // An extra that does not fit keeps its first 4 characters, then "...", then its end up to column
  // 80. After a 65-character command the row is already 82 long, so Rightmost adds nothing and the
  // drawing cuts the row.
  if (row.size() + 1 + extra.size() > static_cast<size_t>(kScreenColumns)) {
    row += " " + std::string(extra.substr(0, 4)) + "...";
    row += Rightmost(extra, kScreenColumns - static_cast<int64_t>(row.size()));
  } else {
    row += " " + std::string(extra);
  }
  return row;
}

void ShowProgressPanel(ToolContext& context, std::string_view command, std::string_view name, std::string_view extra) {
  Console& console = context.console;
  Console::Batch batch(console);
  const uint8_t panel = ColourAttribute(colour::kBrightWhite, colour::kMagenta);
  const std::pair<int, std::string> rows[] = {{layout::kPanelRow, ProgressPanelRow8(context.panel, name)},
                                              {layout::kPanelCommandRow, ProgressPanelRow9(command, extra)}};
  for (const auto& [row, text] : rows) {
    // Fills the whole row with blanks in the panel colours first, so text from an earlier, longer
    // panel does not remain.
    console.FillCells(row, 1, kScreenColumns, ' ', panel);
    // Row 9 can run past 80 columns, as explained above, so it is cut here.
    console.PutText(row, 1, std::string_view(text).substr(0, kScreenColumns), panel);
  }
  // Compares without regard to case, so "pkzip" shows the indicator too, while a scan command
  // never does.
  if (UpperCase(command.substr(0, 2)) == "PK") {
    // Clamps ToolOutputRow into the output window, so the indicator is never drawn over the banner
    // or panel.
    if (context.ToolOutputRow < kWindowTop) context.ToolOutputRow = kWindowTop;
    if (context.ToolOutputRow > kWindowBottom) context.ToolOutputRow = kWindowBottom;
    constexpr std::string_view kWorking = "Working";
    console.PutText(context.ToolOutputRow, kIndicatorColumn, kWorking,
                    ColourAttribute(colour::kLightGrey + colour::kBlink, colour::kBlack));
    console.PutText(context.ToolOutputRow, kIndicatorColumn + static_cast<int>(kWorking.size()), " ...",
                    ColourAttribute(colour::kLightGrey, colour::kBlack));
  }
  // Leaves the cursor at the top left, as the header promises; the panel test checks this.
  console.GotoRowCol(1, 1);
}

int16_t RunTool(ToolContext& context, const ToolRun& run) {
  FileOps& files = context.files;
  const WorkArea& work = context.work;
  Console& console = context.console;
  // A run told to stop starts no more tools; the end stage says why.
  if (StopRequested()) return result_code::kNotChecked;

  int16_t handle = 0;
  files.FileCreate(work.BatchFile, 0, handle);
  // Only these two create failures get result codes of their own; any other non-positive handle
  // means the run was not checked.
  if (handle == handle_code::kNoFreeHandle) return result_code::kNoFreeHandle;
  if (handle == handle_code::kAccessDenied) return result_code::kAccessDenied;
  if (handle <= 0) return result_code::kNotChecked;
  for (const std::string& line : run.batch_lines) files.FileWriteLine(0, handle, line);
  files.FileClose(handle);
  // A handle that is negative after the writes and the close means the batch file was not written
  // whole. It is removed and the tool is not run.
  if (handle < 0) {
    files.FileDelete(work.BatchFile);
    return result_code::kNotChecked;
  }
  // What an earlier run left behind must not pass for this run's result.
  files.FileDelete(work.ErrorlevelFile);
  // Only a captured run redirects into ScreenDumpFile, so only a captured run clears it before the
  // tool starts.
  if (run.screen == ToolScreen::kCaptured) files.FileDelete(work.ScreenDumpFile);
  // DosPathExists returns 0 when the path is there. If the file survived the delete, whatever the
  // tool leaves in it could not be told apart from the old contents.
  if (files.dos().DosPathExists(work.ErrorlevelFile) == 0) {
    files.FileDelete(work.BatchFile);
    return result_code::kNotChecked;
  }

  ShowProgressPanel(context, run.command, run.archive_name, run.extra);
  SpawnOutcome::Cut cut = SpawnOutcome::Cut::kNone;
  // A live run writes directly into the cleared output window.
  if (run.screen == ToolScreen::kLive) {
    {
      Console::Batch batch(console);
      console.SetWindowRows(kWindowTop, kWindowBottom);
      console.SetColours(colour::kLightGrey, colour::kBlack);
      console.ClearWindow();
    }
    // The bytes land in the window as the tool writes them, drawn as glyphs,
    // its long lines broken between words.
    WordWrapPrinter printer(console);
    cut = RunInterpreter(context, run.archive_name, [&printer](std::string_view bytes) { printer.Print(bytes); }).cut;
    // Flushes the line still waiting in the printer before the screen is redrawn.
    printer.Finish();
    files.FileDelete(work.BatchFile);
    {
      Console::Batch batch(console);
      console.SetWindow(1, 1, TextScreen::kRows, TextScreen::kColumns);
      // The tool's output may have overwritten the banner and panel, so both are drawn again.
      // ToolOutputRow is set to the window bottom.
      ShowBanner(console);
      ShowProgressPanel(context, run.command, run.archive_name, run.extra);
      context.ToolOutputRow = kWindowBottom;
    }
  } else {
    std::string stray;
    cut = RunInterpreter(context, run.archive_name, [&stray](std::string_view bytes) {
            // Keeps only the first kMaxStrayOutput bytes, so a runaway stream cannot grow the
            // buffer without limit.
            if (stray.size() < kMaxStrayOutput) stray.append(bytes.substr(0, kMaxStrayOutput - stray.size()));
          }).cut;
    files.FileDelete(work.BatchFile);
    // A stopped tool's dump and stray output are not shown; they are discarded below.
    if (cut == SpawnOutcome::Cut::kNone) {
      FilterToolOutput(context, run.mode, run.archive_name, run.taglines_to_keep, run.taglines);
      // The interpreter's own words appear below the filtered report.
      ShowStrayOutput(context, stray);
    }
  }

  if (cut != SpawnOutcome::Cut::kNone) {
    // A tool stopped before its end checked nothing, whatever it left.
    files.FileDelete(work.ScreenDumpFile);
    files.FileDelete(work.ErrorlevelFile);
    // A stop request is not reported here, only the time limit.
    if (cut == SpawnOutcome::Cut::kTimeLimit)
      context.reporter.ReportError("Tool Time Limit Reached!", TimeLimitDetail(context.tool_time_limit_ms), 0, 5);
    return result_code::kNotChecked;
  }

  // How the interpreter ended says nothing: only a ladder that ran to its end
  // leaves the file, and a tool that could not start or died leaves none.
  if (files.dos().DosPathExists(work.ErrorlevelFile) != 0) {
    context.reporter.ReportError("Errorlevel Capture File Missing!", work.ErrorlevelFile, 0, 5);
    return result_code::kNotChecked;
  }
  // Zero tells the caller that ErrorlevelFile is there for ReadErrorlevel to read.
  return 0;
}

}  // namespace korvelin
