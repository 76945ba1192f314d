#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "config/run_settings.h"
#include "fileio/dos_services.h"
#include "fileio/result_codes.h"
#include "pipeline/descent_limits.h"
#include "pipeline/nest_stack.h"
#include "platform/clock.h"
#include "tools/tool_context.h"

namespace korvelin {

// What the archive pipeline works with during one run: the settings and the
// work area, the tools' shared state (screen, files, reporter, logs, tagline
// table), the nesting stack and the bounds of the descent.
struct PipelineContext {
  PipelineContext(RunSettings& settings_in, ToolContext& tools_in, DosServices& dos_in, NestStack& nest_in,
                  SwapNotice& swap_notice_in, Clock& clock_in, DescentLimits limits_in = {})
      : settings(settings_in), tools(tools_in), dos(dos_in), nest(nest_in), swap_notice(swap_notice_in),
        clock(clock_in), limits(limits_in) {}

  RunSettings& settings;
  ToolContext& tools;
  DosServices& dos;
  NestStack& nest;
  SwapNotice& swap_notice;
  Clock& clock;
  DescentLimits limits;
  // What the descent into the current top-level archive has used so far.
  DescentTally tally;
  // The result of the last failed archive that could not be given its
  // failure name, or of a top-level specification that ended before its
  // uploads were checked (0: none). The run must end with it, renaming or not.
  int16_t unrenamed_failure = 0;

  FileOps& files() { return tools.files; }
  ErrorReporter& reporter() { return tools.reporter; }
  const WorkArea& work() const { return tools.work; }
  LogHandles& logs() { return tools.logs; }
};

}  // namespace korvelin
