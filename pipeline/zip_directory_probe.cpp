#include "pipeline/zip_directory_probe.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace korvelin {
namespace {

constexpr size_t kEndRecordBytes = 22;
constexpr size_t kLocatorBytes = 20;
constexpr size_t kMaxComment = 0xFFFF;
// Every end record the readers look for lies in this much of the file's end.
constexpr size_t kTailBytes = kEndRecordBytes + kMaxComment + kLocatorBytes;
constexpr size_t kBlockBytes = 65536;

uint32_t Le(std::string_view bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

bool IsSignature(std::string_view bytes, size_t at, char third, char fourth) {
  return at + 4 <= bytes.size() && bytes[at] == 'P' && bytes[at + 1] == 'K' && bytes[at + 2] == third &&
         bytes[at + 3] == fourth;
}

class SequentialFile {
 public:
  SequentialFile(DosServices& dos, std::string_view path) : dos_(dos) {
    opened_ = dos_.DosOpen(std::string(path) + '\0', 0, handle_) == 0;
  }
  ~SequentialFile() {
    if (opened_) (void)dos_.DosClose(handle_);
  }
  SequentialFile(const SequentialFile&) = delete;
  SequentialFile& operator=(const SequentialFile&) = delete;

  bool opened() const { return opened_; }
  // The next block; empty at the end; nullopt on a read error.
  std::optional<std::string_view> Next() {
    int32_t got = 0;
    if (dos_.DosRead(handle_, block_, static_cast<int32_t>(block_.size()), got) != 0 || got < 0) return std::nullopt;
    return std::string_view(block_.data(), static_cast<size_t>(got));
  }

 private:
  DosServices& dos_;
  int16_t handle_ = 0;
  bool opened_ = false;
  std::string block_ = std::string(kBlockBytes, '\0');
};

// Whether the four bytes at `offset` are a central header's signature; read
// again from the start, as the DOS services read only forward.
std::optional<bool> CentralHeaderAt(DosServices& dos, std::string_view path, uint64_t offset) {
  SequentialFile file(dos, path);
  if (!file.opened()) return std::nullopt;
  std::string wanted;
  uint64_t at = 0;
  while (wanted.size() < 4) {
    auto block = file.Next();
    if (!block) return std::nullopt;
    if (block->empty()) return false;
    const uint64_t end = at + block->size();
    if (end > offset) {
      const size_t from = offset + wanted.size() > at ? static_cast<size_t>(offset + wanted.size() - at) : 0;
      wanted += block->substr(from, 4 - wanted.size());
    }
    at = end;
  }
  return IsSignature(wanted, 0, '\x01', '\x02');
}

}  // namespace

bool HoldsZipDirectory(DosServices& dos, std::string_view path) {
  std::string tail;
  uint64_t tail_start = 0;  // where tail[0] lies in the file
  {
    SequentialFile file(dos, path);
    if (!file.opened()) return true;
    for (;;) {
      auto block = file.Next();
      if (!block) return true;
      if (block->empty()) break;
      tail += *block;
      if (tail.size() > 2 * kTailBytes) {
        const size_t drop = tail.size() - kTailBytes;
        tail.erase(0, drop);
        tail_start += drop;
      }
    }
  }
  const uint64_t size = tail_start + tail.size();
  if (tail.size() < kEndRecordBytes) return false;
  std::vector<uint64_t> far_directories;  // candidates outside the tail, checked last
  for (size_t i = tail.size() - kEndRecordBytes + 1; i-- > 0;) {
    if (!IsSignature(tail, i, '\x05', '\x06')) continue;
    const uint64_t record = tail_start + i;
    if (record + kEndRecordBytes + Le(tail, i + 20, 2) > size) continue;  // its comment runs past the end
    const uint32_t entries = Le(tail, i + 10, 2);
    const uint32_t directory_bytes = Le(tail, i + 12, 4);
    const uint32_t directory_offset = Le(tail, i + 16, 4);
    if (entries == 0xFFFF || directory_bytes == 0xFFFFFFFF || directory_offset == 0xFFFFFFFF) {
      if (i >= kLocatorBytes && IsSignature(tail, i - kLocatorBytes, '\x06', '\x07')) return true;
      continue;
    }
    // An empty directory holds nothing to test, and a central header is 46 bytes at least.
    if (entries == 0 || directory_bytes < 46u * entries || directory_bytes > record) continue;
    for (const uint64_t start : {uint64_t{directory_offset}, record - directory_bytes}) {
      if (start + directory_bytes > record) continue;
      if (start >= tail_start) {
        if (IsSignature(tail, static_cast<size_t>(start - tail_start), '\x01', '\x02')) return true;
      } else {
        far_directories.push_back(start);
      }
    }
  }
  for (const uint64_t start : far_directories) {
    const auto found = CentralHeaderAt(dos, path, start);
    if (!found || *found) return true;
  }
  return false;
}

}  // namespace korvelin
