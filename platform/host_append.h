#pragma once

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace korvelin {

// Opens a file for writing at its end, creating it when it is missing, and never
// empties it: two nodes appending to a shared report file at the same moment
// must not wipe out each other's lines. Holds the same write lock as
// HostOpenFile, so a second writer gets access denied until the first closes.
DosResult<int> HostOpenForAppend(const std::string& host_path);

// The same, but only while no other file exists at veto_host_path, as seen
// once the lock is held (a report may go into the pass file only while there
// is no fail file; one made a moment before must win). When one does, nothing
// is left open, a file this call found empty is removed again, and the result
// is kFileExists.
DosResult<int> HostOpenForAppendUnless(const std::string& host_path, const std::string& veto_host_path);

// The file's length, and making it empty (under the caller's lock).
DosResult<int64_t> HostFileLength(int fd);
DosStatus HostTruncate(int fd);

}  // namespace korvelin
