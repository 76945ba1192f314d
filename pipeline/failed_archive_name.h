#pragma once

#include <string>
#include <string_view>

#include "fileio/file_ops.h"

namespace korvelin {

// How many names a failed archive tries: its own base name, then numbered ones.
inline constexpr int kFailedNameAttempts = 1000;

// The name a failed top-level archive takes on its attempt: 0 its base name
// and the failure extension (EVIL.VIR); n its base name cut so that the
// number n follows within 8 characters (EVIL1.VIR, EVIL2.VIR, LONGNA10.VIR),
// so that the board still finds the extension it looks for. Empty when the
// attempt gives no name.
std::string FailedArchiveName(std::string_view base_name, std::string_view extension, int attempt);

// Gives the failed archive, in its own directory, the first of those names
// that is free. An earlier failure of the same name (the same upload sent
// twice) is never replaced. False, after "Unable to Rename File!", when no
// name could be taken: the archive then still has its own name.
bool RenameFailedArchive(FileOps& files, std::string_view drive, std::string_view directory,
                         std::string_view archive_name, std::string_view base_name, std::string_view extension);

}  // namespace korvelin
