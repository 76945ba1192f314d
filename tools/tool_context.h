#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/error_reporter.h"
#include "fileio/file_ops.h"
#include "fileio/log_handles.h"
#include "fileio/work_paths.h"
#include "platform/console.h"
#include "screen/screen_layout.h"
#include "tools/tagline_table.h"

namespace korvelin {

// What the progress panel and the output filter need to know of the nesting
// state: the caller copies it from the nesting stack before each tool stage.
struct PanelPosition {
  int level_pos = 1;    // LevelPos of the current level
  int level_count = 1;  // LevelCount of the current level
  std::string drive;      // LevelPath drive field of the current level, as stored
  std::string directory;  // LevelPath directory field, as stored
  int level = 1;
  int swap_generation = 1;
  int nest_array_size = 3;
};

// Whether a run's output may put taglines into the table. Which runs may is
// the pipeline's decision: the table can be cleared at the start of every
// top-level archive and fed only by that archive's own unzip runs, so that a
// nested archive's comment or an earlier archive never shows up in another
// archive's tagline history.
enum class TaglineCapture { kStore, kIgnore };

// The time one tool run may take, unless KORVELIN_TOOL_TIMEOUT says otherwise.
inline constexpr int64_t kDefaultToolTimeLimitMs = 600'000;

// The state the tool runner, the three tool stages and the output filter share
// with the rest of the run.
struct ToolContext {
  Console& console;
  FileOps& files;
  ErrorReporter& reporter;
  const WorkArea& work;
  LogHandles& logs;
  // Host path of the command interpreter that runs the batch files
  // (FindInterpreter).
  std::string interpreter_path{};
  // The interpreter's whole environment; nullopt passes ours on.
  std::optional<std::vector<std::string>> interpreter_environment{};
  PanelPosition panel{};

  // The row of the output window (11 to 25) that the next report line uses.
  int16_t ToolOutputRow = layout::kWindowTop;
  // The number the last tool run's ladder left in the errorlevel file.
  int16_t CapturedErrorlevel = 0;
  TaglineTable tagline_table{};
  // How long one tool run may take before it is stopped; 0 for no limit.
  int64_t tool_time_limit_ms = kDefaultToolTimeLimitMs;
};

}  // namespace korvelin
