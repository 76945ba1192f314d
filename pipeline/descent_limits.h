#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fileio/dos_services.h"
#include "platform/host_environment.h"

namespace korvelin {

// Bounds on the descent into one top-level archive, so that an archive that
// holds itself (a zip quine) or a wide nest of archives ends in good time.
// Crossing one fails the top-level archive with result_code::kDescentLimit.
struct DescentLimits {
  // Levels of nesting below the top-level archive (the scanner's usual depth).
  int max_depth = 17;
  // Archives tested and extracted inside one top-level archive. Kept well
  // below the 16-bit count of nest directories.
  int max_archives = 1000;
  // Bytes that all extractions for one top-level archive may leave on disk.
  uint64_t max_extracted_bytes = uint64_t{1} << 30;
};

inline constexpr int kMaxArchivesCeiling = 30000;
inline constexpr int kMaxDepthCeiling = 10000;

// The variables that override the defaults: whole numbers above 0; the byte
// limit may end in K, M or G. A value that is not such a number is ignored.
inline constexpr const char* kNestDepthVariable = "KORVELIN_NEST_DEPTH";
inline constexpr const char* kNestArchivesVariable = "KORVELIN_NEST_ARCHIVES";
inline constexpr const char* kNestBytesVariable = "KORVELIN_NEST_BYTES";

DescentLimits DescentLimitsFrom(const DosEnvironment& environment);

// "123", "64K", "10M", "2G" (any case) as a number of bytes; nullopt for
// anything else, zero included.
std::optional<uint64_t> ParseLimitCount(std::string_view text);

// Two files with equal digests are taken to be the same archive. A false
// match can only fail an archive, never let one through unchecked.
struct ContentDigest {
  uint64_t size_bytes = 0;
  uint64_t fnv = 0;
  uint64_t mix = 0;
  bool operator==(const ContentDigest&) const = default;
};

// The digest of a file's whole content, read through the DOS services;
// nullopt when it cannot be read.
std::optional<ContentDigest> DigestFile(DosServices& dos, std::string_view path);

// The bytes of every file in a directory and its subdirectories.
uint64_t DirectoryBytes(const DosHost& host, std::string_view directory);

// What the descent into the current top-level archive has used.
struct DescentTally {
  int archives = 0;
  uint64_t extracted_bytes = 0;
  // The digests of the archives on the way down, the top-level archive first.
  std::vector<ContentDigest> ancestors;
  void Reset() {
    archives = 0;
    extracted_bytes = 0;
    ancestors.clear();
  }
};

}  // namespace korvelin
