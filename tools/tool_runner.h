#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/file_ops.h"
#include "fileio/work_paths.h"
#include "platform/dos_host.h"
#include "platform/host_environment.h"
#include "tools/tool_context.h"

namespace korvelin {


// The batch files of the three tool stages, one text per line (FileWriteLine
// adds the CR LF). Each runs the command and leaves in ErrorlevelFile the
// highest rung of its ladder that the tool's errorlevel reaches.
std::vector<std::string> UnzipBatchLines(std::string_view command, std::string_view extra, const WorkArea& work);
std::vector<std::string> ZipBatchLines(std::string_view command, std::string_view extra, const WorkArea& work);
std::vector<std::string> ScanBatchLines(std::string_view command, const WorkArea& work);

// The mode word right-aligned in 9 characters, then ":" and a blank.
std::string ModeLabel(std::string_view mode);
// The label, the name padded to 13 characters, a blank and "Ok".
std::string SuccessLine(std::string_view mode_label, std::string_view archive_name);

enum class ErrorlevelRead { kRead, kUnreadable, kNoNumber };

// Reads the number at the start of the file into the variable and deletes the
// file. kUnreadable when the file could not be opened or read, kNoNumber when
// its text does not start with a number (an empty file: the ladder could not
// write it, as on a full disk): the variable is then left alone, and the
// caller must not take the run for a pass.
ErrorlevelRead ReadErrorlevel(FileOps& files, std::string_view file, int16_t& variable);

// The texts of the panel's rows 8 and 9 before they are cut to 80 columns.
std::string ProgressPanelRow8(const PanelPosition& panel, std::string_view name);
std::string ProgressPanelRow9(std::string_view command, std::string_view extra);

// Draws rows 8 and 9, and the Working indicator at ToolOutputRow for the PK
// tools; the cursor goes to row 1, column 1.
void ShowProgressPanel(ToolContext& context, std::string_view command, std::string_view name, std::string_view extra);

enum class ToolScreen {
  kCaptured,  // the batch file sends the tool's screen lines to ScreenDumpFile
  kLive,      // the tool writes into the output window as it runs
};

// One tool run as a stage describes it.
struct ToolRun {
  std::string_view mode;          // "Test", "Extract", "Delete", "Add" or "Scan"
  std::string_view command;       // the command text of the batch file
  std::string_view archive_name;  // upper case
  std::string_view extra;         // the extra argument, for the panel
  std::vector<std::string> batch_lines;
  ToolScreen screen = ToolScreen::kCaptured;
  std::string_view taglines_to_keep;
  TaglineCapture taglines = TaglineCapture::kIgnore;
};

// Writes the batch file, runs it through the command interpreter, deletes it,
// and for a captured run filters ScreenDumpFile; a live run is drawn in the
// output window under the banner and panel, which are drawn again afterwards
// (ToolOutputRow 25). Returns 0 when ErrorlevelFile is there to be read, or the
// runner's failure: 107 or 108 when the batch file cannot be created for want
// of a handle or access, -1 for any other failure, "Errorlevel Capture File
// Missing!" included. A tool that could not be run never leaves an errorlevel.
// The interpreter and the tool run in a process group of their own; at the
// tool time limit ("Tool Time Limit Reached!") or when the run is told to stop
// (silently) the whole group is killed and the result is -1: such a tool
// checked nothing.
int16_t RunTool(ToolContext& context, const ToolRun& run);

}  // namespace korvelin
