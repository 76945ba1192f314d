#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/run_settings.h"
#include "fileio/file_ops.h"
#include "fileio/log_handles.h"
#include "platform/clock.h"

namespace korvelin {

enum class LogKind { kStd, kExt };

// The header a log of the kind gets when it is opened, one text per line:
// the standard log's separator, summary line and (with a caller) user line;
// the extended log's empty line and title.
std::vector<std::string> LogHeader(LogKind kind, const RunSettings& settings, const LocalDateTime& now);

// Opens or creates the log (keep "Y"), or marks it not kept (-1). An existing
// log of MaxStdLogSize kilobytes or more is started afresh. Writes the header
// when the log is open. Failures are reported by the file operations and leave
// the log not open; the run goes on.
void OpenLog(LogKind kind, std::string_view file, std::string_view keep, int16_t& handle, const RunSettings& settings,
             FileOps& files, const Clock& clock);

enum class AppendOutcome { kAppended, kNoSource, kFailed, kVetoed };

// Appends every line of the text file `source` to `target` (created when
// missing, never emptied), each line ended by CR LF without trailing blanks.
// The target is held under the write lock for the whole append, so reports of
// nodes that finish together follow one another whole; while another node
// holds it the "Network Delay Opening File ..." notice is the pause between
// attempts. A source that does not exist appends nothing. Failures are shown
// and reported as kFailed; the run goes on. With `unless_exists`, nothing is
// appended (kVetoed) when a file of that name exists once the target's lock
// is held.
AppendOutcome AppendFile(std::string_view source, std::string_view target, FileOps& files,
                         std::string_view unless_exists = {});

// The standard log is written in two steps, so that nodes sharing one log
// never wait for each other's whole run: during the run its lines go into the
// run's own record file (OpenLog on that file); at the end this moves the
// record into StdLogFile in one append under the log's lock, after starting
// the log afresh when it has reached MaxStdLogSize kilobytes (the limit is
// looked at under the same lock). The log then stays open in StdLogHandle for
// the run's last lines. KeepResultLog other than "Y" leaves it not open (-1).
void FinishStandardLog(const RunSettings& settings, std::string_view record_file, LogHandles& handles,
                       FileOps& files);

// Closes the extended log and moves the run's report into the pass file (a
// passed run while no fail file exists) or the fail file (anything else; a
// pass file still there becomes the fail file first). After a virus the
// configured comment for the run mode follows the report. False when the
// report could not be stored.
bool FinishPassFailLogs(int16_t result, const RunSettings& settings, std::string_view extended_temp_file,
                        LogHandles& handles, FileOps& files);

}  // namespace korvelin
