#pragma once

#include <cstdint>
#include <string_view>

#include "outside/zipkit/central_directory.h"
#include "outside/zipkit/zip_fault.h"

// The archive comment, written into the end record by us. libzip 1.7.3 refuses
// comments that are not UTF-8, and the comments this system writes are code
// page 437 (the identification line begins FF 08 2A FF): they are stored byte
// for byte as they came.
namespace korvelin::zipkit {

inline constexpr size_t kMaxCommentBytes = 0xFFFF;

// The new archive in `fd` ends at `end` with an end record whose comment is
// empty (as libzip wrote it): sets the comment length and appends the comment.
ZipFault AppendEndRecordComment(int fd, uint64_t end, std::string_view comment);

// Copies the archive in `src_fd` (as `layout` describes it) into `dst_fd` up to
// its end record's comment length, then the new comment. Nothing after the end
// record is kept.
ZipFault CopyWithComment(int src_fd, const ArchiveLayout& layout, int dst_fd, std::string_view comment);

// Copies bytes [from, from + length) of `src_fd` into `dst_fd` at `to`.
// kTruncated when the source ends first, kReadError when it cannot be read.
ZipFault CopyFileRange(int src_fd, uint64_t from, uint64_t length, int dst_fd, uint64_t to);

}  // namespace korvelin::zipkit
