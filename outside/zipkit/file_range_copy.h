#pragma once

#include <cstdint>

#include "outside/zipkit/zip_fault.h"

// Copying a stretch of one open file into another, for the rewrites that keep
// members and end records byte for byte.
namespace korvelin::zipkit {

// Copies bytes [from, from + length) of `src_fd` into `dst_fd` at `to`.
// kTruncated when the source ends first, kReadError when it cannot be read.
ZipFault CopyFileRange(int src_fd, uint64_t from, uint64_t length, int dst_fd, uint64_t to);

}  // namespace korvelin::zipkit
