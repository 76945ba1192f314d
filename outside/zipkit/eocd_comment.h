#pragma once

#include <cstdint>
#include <string_view>

#include "outside/zipkit/central_directory.h"
#include "outside/zipkit/zip_fault.h"

// The archive comment, written into the end record by us, byte for byte as it
// came: the comments this system writes are code page 437 (the
// identification line begins FF 08 2A FF), not UTF-8.
namespace korvelin::zipkit {

inline constexpr size_t kMaxCommentBytes = 0xFFFF;

// Copies the archive in `src_fd` (as `layout` describes it) into `dst_fd` up to
// its end record's comment length, then the new comment. Nothing after the end
// record is kept.
ZipFault CopyWithComment(int src_fd, const ArchiveLayout& layout, int dst_fd, std::string_view comment);

}  // namespace korvelin::zipkit
