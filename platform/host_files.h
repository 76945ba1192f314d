#pragma once

#include <cstdint>
#include <string>

#include "platform/file_status.h"
#include "platform/host_error.h"
#include "platform/host_file.h"
#include "platform/unique_fd.h"

// Files and directories by host path, for the outside programs. Every
// descriptor opened here is closed on exec, so no program we start inherits it.
namespace korvelin {

struct OpenedFile {
  UniqueFd fd;
  FileStatus status;  // of what was opened
};

// Opens a file for reading without ever waiting on a FIFO or a device put in
// its place; only a regular file's descriptor reads as usual afterwards (the
// caller decides what to make of anything else). With FollowLinks::kNo a link
// as the last part is refused (ELOOP).
HostResult<OpenedFile> OpenForReading(const std::string& host_path, FollowLinks links);

// A new file under the path: never an existing one (EEXIST), never through a
// link (ELOOP).
HostResult<UniqueFd> CreateNewFile(const std::string& host_path, FileAccess access, uint32_t mode);

// A new directory (EEXIST when anything has the name).
HostStatus MakeDirectory(const std::string& host_path, uint32_t mode);

// Removes a name that is not a directory.
HostStatus RemoveFile(const std::string& host_path);

// Renames in one step, replacing whatever file the new name had.
HostStatus RenameOver(const std::string& from, const std::string& to);

HostStatus SetFileMode(int fd, uint32_t mode);
HostStatus SetModifiedTime(int fd, HostFileTime time);

// Makes the directory's own changes (a rename into it) survive a crash.
HostStatus SyncDirectory(const std::string& host_dir);

}  // namespace korvelin
