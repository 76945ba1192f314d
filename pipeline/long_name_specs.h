#pragma once

#include <string>
#include <string_view>

#include "fileio/dos_services.h"
#include "fileio/file_ops.h"
#include "fileio/log_handles.h"

namespace korvelin {

// Whether a specification must be turned into its DOS form before it is
// checked: a part that does not fit 8.3 (other than ".", ".." or a wildcard
// pattern at its end), or a '/' separator.
bool NeedsDosForm(std::string_view spec);

// A specification a board gives with long host names, such as
// "C:/srv/bbs/up/cool_demo_2026.zip", in the DOS form the checks work on,
// such as "C:\SRV\BBS\UP\COO~N42Z.ZIP", each entry on the way pinned to its
// host file for the rest of the run. A specification that needs no DOS form, or whose long names name
// nothing, comes back unchanged, so that the usual messages answer it.
std::string SpecInDosForm(DosServices& dos, std::string_view spec);

// For an upload with a long host name, one line of the run's report names
// that host name, so the board can match the report to its file; the screen
// and the logs show the DOS name only.
void ReportHostName(FileOps& files, LogHandles& logs, std::string_view dos_path);

}  // namespace korvelin
