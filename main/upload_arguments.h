#pragma once

#include <string>
#include <vector>

#include "fileio/dos_services.h"

namespace korvelin {

// The program's arguments with each upload a board names by its long host
// name put into its DOS form and pinned to that file (SpecInDosForm), while
// the case and the blanks the board gave are still there: "my upload.zip"
// is one upload, never the two names "MY" and "UPLOAD.ZIP", and of two
// uploads differing only in case the one the board named is taken. Options
// and names that need no DOS form stay as they are.
std::vector<std::string> ArgumentsInDosForm(DosServices& dos, std::vector<std::string> arguments);

}  // namespace korvelin
