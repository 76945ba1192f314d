#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvelin::pkunzip {

// How much one extraction may write before it is stopped as a bomb: the free
// space of the target's drive less a reserve, and never more than a maximum
// (KORVELIN_EXTRACT_LIMIT overrides the default maximum). The test stage is
// held to the maximum too: it writes nothing, but a member that would pass
// the extraction's bound must not cost hours of decompression either.
inline constexpr const char* kExtractLimitVariable = "KORVELIN_EXTRACT_LIMIT";
inline constexpr uint64_t kDefaultMaximumBytes = uint64_t{1} << 30;  // 1 GB
inline constexpr uint64_t kReserveBytes = uint64_t{1} << 20;         // 1 MB
// Files (and directories) one extraction may make: no DOS directory listing
// goes further, and each costs the drive an inode.
inline constexpr uint64_t kMaximumFiles = 65535;
// Inodes left for the run's own files (logs, errorlevel file, reports).
inline constexpr uint64_t kReserveFiles = 64;

// "123", "64K", "10M", "2G" (any case); nullopt for anything else.
std::optional<uint64_t> ParseByteCount(std::string_view text);

uint64_t ExtractionLimit(uint64_t free_bytes, uint64_t maximum_bytes);

// What the target's file system has room for.
struct DiskRoom {
  uint64_t free_bytes = 0;
  uint64_t block_bytes = 1;            // the unit a file's space is given in
  std::optional<uint64_t> free_files;  // nullopt: the file system does not count inodes
};

// The room of the file system that holds the directory; nothing when it cannot
// be asked (so nothing is extracted).
DiskRoom TargetDiskRoom(const std::string& host_dir);

struct ExtractionBounds {
  uint64_t limit_bytes = 0;
  uint64_t block_bytes = 1;
  uint64_t max_files = kMaximumFiles;
};

ExtractionBounds BoundsFor(const DiskRoom& room, uint64_t maximum_bytes);

// Counts what an extraction costs the disk against its bounds: every file is
// charged in whole blocks, at least one, however small it is (a thousand
// one-byte files take a thousand blocks), and the files are counted.
class ExtractionBudget {
 public:
  enum class Exceeded { kNothing, kBytes, kFiles };

  explicit ExtractionBudget(const ExtractionBounds& bounds) : bounds_(bounds) {
    if (bounds_.block_bytes == 0) bounds_.block_bytes = 1;
  }
  uint64_t limit_bytes() const { return bounds_.limit_bytes; }
  uint64_t max_files() const { return bounds_.max_files; }
  uint64_t remaining() const { return bounds_.limit_bytes - charged_; }

  // Whether one more file that says it will hold `declared_bytes` would fit.
  Exceeded Check(uint64_t declared_bytes) const;
  // Starts that file (or a directory, declaring 0): refused, and nothing
  // taken, as Check says; otherwise it is counted and its first block taken.
  Exceeded StartFile(uint64_t declared_bytes);

  // Takes n more bytes of the current file; false (and nothing taken) when
  // the blocks they need would pass the limit.
  bool Take(uint64_t n);

 private:
  uint64_t BlocksBytes(uint64_t file_bytes) const;

  ExtractionBounds bounds_;
  uint64_t charged_ = 0;
  uint64_t files_ = 0;
  uint64_t file_bytes_ = 0;    // of the current file
  uint64_t file_charged_ = 0;  // of the current file
};

}  // namespace korvelin::pkunzip
