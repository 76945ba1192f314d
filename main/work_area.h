#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "fileio/dos_services.h"
#include "fileio/error_reporter.h"
#include "fileio/file_ops.h"
#include "fileio/work_paths.h"
#include "platform/host_environment.h"
#include "platform/run_directory.h"

namespace korvelin {

// Draws the work directory's start number, 0 to 999 999.
using StartNumberSource = std::function<int32_t()>;
// Seeded from the time of day and the process id, so two nodes starting in the
// same second still draw different numbers.
StartNumberSource DefaultStartNumberSource();

// Creates "<UnzipDrive>:\Ko<digits>", a name nothing on the drive has yet, and
// fixes StartDrive and StartDirectory. unzip_drive becomes its "X:" form.
// The creation itself is the test of a free name: a name another node takes
// first just moves the count on. Returns 0, or 103 when no directory can be made.
int CreateWorkDirectory(DosServices& dos, ErrorReporter& reporter, std::string& unzip_drive, WorkArea& area,
                        const StartNumberSource& draw);

void BuildTempFileNames(WorkArea& area);

// What a run makes in its work directory: the files of BuildTempFileNames, the
// list copies, the working list and the swap files by name, and the nest
// directories.
WorkDirectoryShape RunWorkDirectoryShape();

// A work directory untouched this long, and held by no run, is a dead run's.
inline constexpr int64_t kDeadRunAgeSeconds = 10 * 60;

// Removes the work directories that dead runs left in the root of the unzip
// drive (see SweepStaleWorkDirectories); returns how many went.
int SweepDeadWorkDirectories(const DosHost& host, std::string_view unzip_drive, int64_t now_seconds);

// Copies the disclaimer and add lists into the work directory and points the
// settings at the copies ("@<WorkDirectory>\Del.Lst").
void CopyListFiles(FileOps& files, WorkArea& area, std::string& disclaimer_list, std::string& add_list);
void DeleteListCopies(FileOps& files, const WorkArea& area);

// Which outside programs the settings need.
struct ToolNeeds {
  bool scan = false;     // SCAN.EXE
  bool unzip = false;    // PKUNZIP.EXE
  bool zip = false;      // PKZIP.EXE
};

// Looks for the needed programs on the DOS view of PATH. Returns 0 when all are
// there; otherwise reports, removes the work directory and returns 114.
int LocateTools(DosServices& dos, ErrorReporter& reporter, const DosEnvironment& environment, const WorkArea& area,
                const std::string& unzip_drive, const ToolNeeds& needs);

}  // namespace korvelin
