#pragma once

#include <cstdint>
#include <string>

#include "outside/zipkit/random_access.h"
#include "outside/zipkit/zip_fault.h"

// Finding the end of the directory: the end record, and the ZIP64 end record
// with its locator. Readers that find different end records read different
// archives, so every way in which two readers could part is refused here.
namespace korvelin::zipkit {

struct EndRecords {
  uint64_t eocd_offset = 0;     // the end record
  uint64_t records_start = 0;   // where the end records begin: the ZIP64 record, or the end record
  bool zip64 = false;
  uint64_t zip64_locator_points_at = 0;  // the ZIP64 record's position as its locator states it
  uint64_t entries = 0;
  uint64_t directory_bytes = 0;
  uint64_t directory_offset = 0;  // as stated
  std::string comment;            // the stored bytes
};

// Faults: kNotZip and kTruncated (no end record), kTruncated (a comment that
// runs past the end of the file), kDamaged, kReadError.
ZipResult<EndRecords> ReadEndRecords(const RandomAccess& file);

// Whether an end record at `at` leads to a directory: a central header where
// its offset points, taken as stated or as counting from a prefix.
bool EndRecordLeadsToDirectory(const RandomAccess& file, uint64_t at);

}  // namespace korvelin::zipkit
