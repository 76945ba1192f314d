#include "pipeline/zip_directory_probe.h"

#include <algorithm>
#include <cstdint>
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
constexpr size_t kSignatureBytes = 4;

uint32_t Le(std::string_view bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

bool IsSignature(std::string_view bytes, size_t at, char third, char fourth) {
  return at + 4 <= bytes.size() && bytes[at] == 'P' && bytes[at + 1] == 'K' && bytes[at + 2] == third &&
         bytes[at + 3] == fourth;
}

class DosForwardReader final : public ForwardReader {
 public:
  DosForwardReader(DosServices& dos, std::string_view path) : dos_(dos), path_(std::string(path) + '\0') {}
  ~DosForwardReader() override { Close(); }
  DosForwardReader(const DosForwardReader&) = delete;
  DosForwardReader& operator=(const DosForwardReader&) = delete;

  bool Open() override {
    Close();
    opened_ = dos_.DosOpen(path_, 0, handle_) == 0;
    return opened_;
  }
  std::optional<std::string_view> Next() override {
    int32_t got = 0;
    if (!opened_ || dos_.DosRead(handle_, block_, static_cast<int32_t>(block_.size()), got) != 0 || got < 0)
      return std::nullopt;
    return std::string_view(block_.data(), static_cast<size_t>(got));
  }

 private:
  void Close() {
    if (opened_) (void)dos_.DosClose(handle_);
    opened_ = false;
  }

  DosServices& dos_;
  std::string path_;
  int16_t handle_ = 0;
  bool opened_ = false;
  std::string block_ = std::string(kBlockBytes, '\0');
};

// Whether a central header's signature lies at any of the offsets (sorted,
// distinct), in one forward read of the file; nullopt when it cannot be read.
std::optional<bool> CentralHeaderAtAny(ForwardReader& file, const std::vector<uint64_t>& offsets) {
  if (!file.Open()) return std::nullopt;
  auto wanted = offsets.begin();
  std::string carried;  // the last bytes of the previous block, for a signature across two
  uint64_t carried_start = 0;
  uint64_t at = 0;
  while (wanted != offsets.end()) {
    auto block = file.Next();
    if (!block) return std::nullopt;
    if (block->empty()) return false;
    const std::string joined = carried + std::string(*block);
    const uint64_t joined_start = carried.empty() ? at : carried_start;
    at += block->size();
    while (wanted != offsets.end() && *wanted + kSignatureBytes <= at) {
      if (*wanted >= joined_start && IsSignature(joined, static_cast<size_t>(*wanted - joined_start), '\x01', '\x02'))
        return true;
      ++wanted;
    }
    const size_t keep = std::min(joined.size(), kSignatureBytes - 1);
    carried = joined.substr(joined.size() - keep);
    carried_start = at - keep;
  }
  return false;
}

}  // namespace

bool HoldsZipDirectory(ForwardReader& file) {
  std::string tail;
  uint64_t tail_start = 0;  // where tail[0] lies in the file
  if (!file.Open()) return true;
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
  const uint64_t size = tail_start + tail.size();
  if (tail.size() < kEndRecordBytes) return false;
  std::vector<uint64_t> far_directories;  // starts outside the tail, looked up last in one more read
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
  if (far_directories.empty()) return false;
  std::sort(far_directories.begin(), far_directories.end());
  far_directories.erase(std::unique(far_directories.begin(), far_directories.end()), far_directories.end());
  // More than a real archive ever names: the unzip test decides.
  if (far_directories.size() > kMaxFarDirectoryStarts) return true;
  const std::optional<bool> found = CentralHeaderAtAny(file, far_directories);
  return !found || *found;
}

bool HoldsZipDirectory(DosServices& dos, std::string_view path) {
  DosForwardReader file(dos, path);
  return HoldsZipDirectory(file);
}

}  // namespace korvelin
