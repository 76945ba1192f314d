#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/run_settings.h"
#include "fileio/dos_services.h"
#include "fileio/file_ops.h"
#include "fileio/work_paths.h"
#include "main/messages.h"
#include "main/run_logs.h"
#include "main/work_area.h"
#include "platform/console.h"
#include "platform/host_environment.h"
#include "platform/run_directory.h"

namespace korvelin {

// Everything one run works with, made by the program's entry and shared by
// the steps of the run.
struct Program {
  Program(Console& console_in, Clock& clock_in, DosServices& dos_in, const DosEnvironment& environment_in,
          Messages& messages_in, FileOps& files_in, LogHandles& logs_in)
      : console(console_in), clock(clock_in), dos(dos_in), environment(environment_in), messages(messages_in),
        files(files_in), logs(logs_in) {}

  Console& console;
  Clock& clock;
  DosServices& dos;
  const DosEnvironment& environment;
  Messages& messages;
  FileOps& files;
  LogHandles& logs;
  RunSettings settings;
  WorkArea area;
  StartNumberSource start_number = DefaultStartNumberSource();
  // Where the bundled outside programs are (the interpreter among them).
  std::string dosbin_directory;
  // Held in the work directory for the run's life, so no later run takes it
  // for a dead run's.
  std::optional<RunDirectoryLock> work_lock;
  // The host's time for the age of dead runs' work directories.
  std::function<int64_t()> now_seconds = HostNowSeconds;
};

// The time a tool run may take, from KORVELIN_TOOL_TIMEOUT in seconds (1 to
// 86400); anything else gives the default of 600 seconds.
int64_t ToolTimeLimitMs(const DosEnvironment& environment);

// 0 when both sizes are legal (2 to 999); otherwise reports and gives 110.
int CheckArraySizes(ErrorReporter& reporter, const std::string& nest_array_size,
                    const std::string& wildcard_array_size);

// The end stage: back to the start directory, the pass and fail files, the
// temporary files and the work directory; then the exit with the run's result
// (106 when the work directory cannot be removed).
[[noreturn]] void EndStage(Program& program, int run_result);

// Runs the program from start-up to its exit; never returns.
[[noreturn]] void RunProgram(Program& program, std::string_view command_line);

}  // namespace korvelin
