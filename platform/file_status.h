#pragma once

#include <cstdint>
#include <string>

#include "platform/host_error.h"
#include "platform/host_file.h"

// What the host knows about a file: its kind, size, permissions, times and
// identity.
namespace korvelin {

enum class FileKind { kRegular, kDirectory, kLink, kOther };

struct FileStatus {
  FileKind kind = FileKind::kOther;
  uint64_t size_bytes = 0;
  uint32_t mode = 0;  // the permission bits and set-id bits (07777)
  HostFileTime modified;
  HostFileTime changed;  // when the entry itself last changed (its inode)
  uint64_t device = 0;
  uint64_t inode = 0;

  bool IsRegular() const { return kind == FileKind::kRegular; }
  bool IsDirectory() const { return kind == FileKind::kDirectory; }
  bool IsLink() const { return kind == FileKind::kLink; }
  // Nobody may write it, whoever asks.
  bool IsReadOnly() const { return (mode & 0222) == 0; }
  // The same file on the host, under whatever name.
  bool SameFileAs(const FileStatus& other) const { return device == other.device && inode == other.inode; }
};

// Whether a link as the last part of a path is followed or looked at itself.
enum class FollowLinks { kYes, kNo };

HostResult<FileStatus> StatPath(const std::string& host_path, FollowLinks links);
HostResult<FileStatus> StatOpenFile(int fd);
// An entry of an open directory.
HostResult<FileStatus> StatAt(int dir_fd, const char* name, FollowLinks links);

// The permissions a file we create is meant to have: 0666 less the umask.
uint32_t NewFileMode();

// Room on the file system that holds the path.
struct DiskSpace {
  uint64_t block_bytes = 0;       // the unit of the counts below (never 0)
  uint64_t available_blocks = 0;  // for us, not for the superuser's reserve
  uint64_t total_files = 0;       // 0: files are made as needed and never counted
  uint64_t available_files = 0;
};
HostResult<DiskSpace> DiskSpaceOf(const std::string& host_path);

}  // namespace korvelin
