#include "outside/pkunzip/extraction_limit.h"

#include <algorithm>
#include <charconv>

#include "platform/file_status.h"

namespace korvelin::pkunzip {

std::optional<uint64_t> ParseByteCount(std::string_view text) {
  if (text.empty()) return std::nullopt;
  uint64_t unit = 1;
  switch (text.back()) {
    case 'k': case 'K': unit = uint64_t{1} << 10; break;
    case 'm': case 'M': unit = uint64_t{1} << 20; break;
    case 'g': case 'G': unit = uint64_t{1} << 30; break;
    default: break;
  }
  if (unit != 1) text.remove_suffix(1);
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  if (value > UINT64_MAX / unit) return std::nullopt;
  return value * unit;
}

uint64_t ExtractionLimit(uint64_t free_bytes, uint64_t maximum_bytes) {
  const uint64_t usable = free_bytes > kReserveBytes ? free_bytes - kReserveBytes : 0;
  return usable < maximum_bytes ? usable : maximum_bytes;
}

DiskRoom TargetDiskRoom(const std::string& host_dir) {
  DiskRoom room;
  const HostResult<DiskSpace> space = DiskSpaceOf(host_dir);
  if (!space) {
    room.free_files = 0;
    return room;
  }
  room.block_bytes = space->block_bytes;
  room.free_bytes = space->available_blocks * space->block_bytes;
  // Some file systems (btrfs, some network disks) give out inodes as needed
  // and report none at all: for them only the bytes count.
  if (space->total_files != 0) room.free_files = space->available_files;
  return room;
}

ExtractionBounds BoundsFor(const DiskRoom& room, uint64_t maximum_bytes) {
  ExtractionBounds bounds;
  bounds.limit_bytes = ExtractionLimit(room.free_bytes, maximum_bytes);
  bounds.block_bytes = std::max<uint64_t>(room.block_bytes, 1);
  bounds.max_files = kMaximumFiles;
  if (room.free_files) {
    const uint64_t usable = *room.free_files > kReserveFiles ? *room.free_files - kReserveFiles : 0;
    bounds.max_files = std::min(bounds.max_files, usable);
  }
  return bounds;
}

uint64_t ExtractionBudget::BlocksBytes(uint64_t file_bytes) const {
  const uint64_t block = bounds_.block_bytes;
  const uint64_t blocks = file_bytes / block + (file_bytes % block != 0 ? 1 : 0);
  const uint64_t whole = std::max<uint64_t>(blocks, 1);
  return whole > UINT64_MAX / block ? UINT64_MAX : whole * block;
}

ExtractionBudget::Exceeded ExtractionBudget::Check(uint64_t declared_bytes) const {
  if (files_ >= bounds_.max_files) return Exceeded::kFiles;
  if (BlocksBytes(declared_bytes) > remaining()) return Exceeded::kBytes;
  return Exceeded::kNothing;
}

ExtractionBudget::Exceeded ExtractionBudget::StartFile(uint64_t declared_bytes) {
  if (const Exceeded what = Check(declared_bytes); what != Exceeded::kNothing) return what;
  ++files_;
  file_bytes_ = 0;
  file_charged_ = BlocksBytes(0);
  charged_ += file_charged_;
  return Exceeded::kNothing;
}

bool ExtractionBudget::Take(uint64_t n) {
  if (n > UINT64_MAX - file_bytes_) return false;
  const uint64_t needed = BlocksBytes(file_bytes_ + n);
  const uint64_t more = needed - file_charged_;
  if (more > remaining()) return false;
  file_bytes_ += n;
  file_charged_ = needed;
  charged_ += more;
  return true;
}

}  // namespace korvelin::pkunzip
