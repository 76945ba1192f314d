#include "fileio/dos_services.h"

#include <algorithm>
#include <limits>

#include "platform/dos_name.h"
#include "platform/host_disk.h"
#include "platform/host_file.h"
#include "platform/process_exit.h"

namespace korvelin {
namespace {

constexpr int kFailed = -1;

// Texts handed to the "NUL appended" services must end in one.
bool EndsInNul(std::string_view text) { return !text.empty() && text.back() == '\0'; }

// Other services take the path with or without the NUL.
std::string_view StripNul(std::string_view text) {
  const size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

int Code(DosError error) { return ToCode(error); }

}  // namespace

int DosServices::DosPathExists(std::string_view path) const {
  path = StripNul(path);
  if (path.empty()) return kFailed;
  auto resolved = host_.Resolve(path);
  return resolved && resolved->exists ? 0 : kFailed;
}

int DosServices::DosDirExists(std::string_view path) const {
  path = StripNul(path);
  if (path.empty()) return kFailed;
  auto found = FindEntries(host_, path, kAttributeDirectory);
  return found ? 0 : kFailed;
}

int DosServices::DosFindFirst(std::string_view pattern, int attributes) {
  search_valid_ = false;
  search_results_.clear();
  search_index_ = 0;
  if (!EndsInNul(pattern)) return kFailed;
  auto found = FindEntries(host_, StripNul(pattern), attributes);
  if (!found) return Code(found.error());
  search_results_ = std::move(found).value();
  search_valid_ = true;
  return 0;
}

int DosServices::DosFindNext() {
  if (!search_valid_) return Code(DosError::kNoMoreFiles);
  if (search_index_ + 1 >= search_results_.size()) {
    search_index_ = search_results_.size();
    search_valid_ = false;
    return Code(DosError::kNoMoreFiles);
  }
  ++search_index_;
  return 0;
}

void DosServices::DosFoundName(std::string& text) const {
  if (text.size() < 12 || search_index_ >= search_results_.size()) return;
  const std::string& name = search_results_[search_index_].name;
  const size_t count = std::min<size_t>(name.size(), 12);
  std::copy_n(name.begin(), count, text.begin());
}

void DosServices::DosFoundSize(int32_t& size) const {
  if (search_index_ >= search_results_.size()) return;
  const uint64_t bytes = search_results_[search_index_].size_bytes;
  size = static_cast<int32_t>(std::min<uint64_t>(bytes, std::numeric_limits<int32_t>::max()));
}

int DosServices::DosOpen(std::string_view path, int access_mode, int16_t& handle) {
  if (!EndsInNul(path)) return kFailed;
  path = StripNul(path);
  if (path.empty()) return kFailed;
  auto resolved = host_.Resolve(path);
  if (!resolved) return Code(resolved.error());
  if (!resolved->exists) return Code(DosError::kFileNotFound);
  const FileAccess access = access_mode == 0 ? FileAccess::kRead
                            : access_mode == 1 ? FileAccess::kWrite
                                               : FileAccess::kReadWrite;
  auto fd = HostOpenFile(resolved->host, access);
  if (!fd) return Code(fd.error());
  if (*fd > std::numeric_limits<int16_t>::max()) {
    (void)HostClose(*fd);
    return Code(DosError::kNoFreeHandle);
  }
  handle = static_cast<int16_t>(*fd);
  return 0;
}

int DosServices::DosCreate(std::string_view path, int /*attributes*/, int16_t& handle) {
  if (!EndsInNul(path)) return kFailed;
  path = StripNul(path);
  if (path.empty()) return kFailed;
  auto resolved = host_.Resolve(path);
  if (!resolved) return Code(resolved.error());
  auto fd = HostCreateFile(resolved->host);
  if (!fd) {
    // A missing directory on the way is "path not found" to a create.
    return Code(fd.error() == DosError::kFileNotFound ? DosError::kPathNotFound : fd.error());
  }
  if (*fd > std::numeric_limits<int16_t>::max()) {
    (void)HostClose(*fd);
    return Code(DosError::kNoFreeHandle);
  }
  handle = static_cast<int16_t>(*fd);
  return 0;
}

int DosServices::DosClose(int16_t handle) {
  if (handle <= 2) return Code(DosError::kInvalidHandle);  // never the standard streams
  return Code(HostClose(handle));
}

int DosServices::DosRead(int16_t handle, std::string& buffer, int32_t count, int32_t& count_read) {
  if (buffer.empty()) return kFailed;
  if (count < 0) return kFailed;
  const size_t wanted = std::min<size_t>(static_cast<size_t>(count), buffer.size());
  auto got = HostRead(handle, buffer.data(), wanted);
  if (!got) return Code(got.error());
  count_read = static_cast<int32_t>(*got);
  return 0;
}

int DosServices::DosWrite(int16_t handle, std::string_view text, int32_t count, int32_t& count_written) {
  if (text.empty()) return kFailed;
  if (count < 0) return kFailed;
  const size_t wanted = std::min<size_t>(static_cast<size_t>(count), text.size());
  auto put = HostWrite(handle, text.data(), wanted);
  if (!put) return Code(put.error());
  count_written = static_cast<int32_t>(*put);
  return 0;
}

int DosServices::DosSeekEnd(int16_t handle) {
  auto at = HostSeekEnd(handle);
  return at ? 0 : Code(at.error());
}

int32_t DosServices::DosFileLength(int16_t handle) {
  auto at = HostSeekEnd(handle);
  if (!at) return 0;
  return static_cast<int32_t>(std::min<int64_t>(*at, std::numeric_limits<int32_t>::max()));
}

int DosServices::DosDelete(std::string_view path) {
  path = StripNul(path);
  if (path.empty()) return kFailed;
  auto resolved = host_.Resolve(path);
  if (!resolved || !resolved->exists) return kFailed;
  return HostDeleteFile(resolved->host) == DosError::kNone ? 0 : kFailed;
}

int DosServices::DosRename(std::string_view old_path, std::string_view new_path) {
  old_path = StripNul(old_path);
  new_path = StripNul(new_path);
  if (old_path.empty() || new_path.empty()) return kFailed;
  auto from = host_.Resolve(old_path);
  auto to = host_.Resolve(new_path);
  if (!from || !to || !from->exists) return kFailed;
  // DOS moves files only within one drive.
  if (from->drive != to->drive) return kFailed;
  if (to->exists && to->host != from->host) return kFailed;
  return HostRename(from->host, to->host) == DosError::kNone ? 0 : kFailed;
}

int DosServices::DosCopy(std::string_view source, std::string_view destination, CopyMode mode) {
  source = StripNul(source);
  destination = StripNul(destination);
  if (source.empty() || destination.empty()) return kFailed;
  int16_t in = 0;
  if (DosOpen(std::string(source) + '\0', 0, in) != 0) return kFailed;
  auto stamp = HostGetFileTime(in);
  int16_t out = 0;
  if (DosCreate(std::string(destination) + '\0', 0, out) != 0) {
    DosClose(in);
    return kFailed;
  }
  std::string block(2048, ' ');
  std::string text;
  bool after_cr = false;  // the block before ended in CR
  int result = 0;
  for (;;) {
    int32_t got = 0;
    if (DosRead(in, block, 2048, got) != 0) {
      result = kFailed;
      break;
    }
    if (got == 0) break;
    std::string_view piece(block.data(), static_cast<size_t>(got));
    if (mode == CopyMode::kText) {
      text.clear();
      for (const char c : piece) {
        if (c == '\n' && !after_cr) text += '\r';
        text += c;
        after_cr = c == '\r';
      }
      piece = text;
    }
    const auto size = static_cast<int32_t>(piece.size());
    int32_t put = 0;
    // A failed or short write (a full disk) ends the copy instead of looping.
    if (DosWrite(out, piece, size, put) != 0 || put != size) {
      result = kFailed;
      break;
    }
  }
  if (result == 0 && stamp) (void)HostSetFileTime(out, *stamp);
  DosClose(out);
  DosClose(in);
  return result;
}

std::string DosServices::DosHostName(std::string_view path) const {
  path = StripNul(path);
  if (path.empty()) return {};
  auto resolved = host_.Resolve(path);
  if (!resolved || !resolved->exists || resolved->components.empty()) return {};
  return resolved->components.back();
}

int DosServices::DosRenameToHostName(std::string_view path, std::string_view new_host_name) {
  path = StripNul(path);
  if (path.empty() || new_host_name.empty() || new_host_name.size() > 255 || new_host_name == "." ||
      new_host_name == ".." || new_host_name.find_first_of(std::string_view("/\0", 2)) != std::string_view::npos)
    return kFailed;
  auto from = host_.Resolve(path);
  if (!from || !from->exists || from->components.empty()) return kFailed;
  const size_t slash = from->host.rfind('/');
  const std::string directory = slash == 0 ? std::string("/") : from->host.substr(0, slash);
  const std::string target = JoinHostPath(directory, new_host_name);
  if (HostExists(target)) return Code(DosError::kFileExists);
  return Code(HostRename(from->host, target));
}

void DosServices::DosPinFound() {
  if (search_index_ >= search_results_.size()) return;
  const FoundEntry& entry = search_results_[search_index_];
  const size_t slash = entry.host_path.rfind('/');
  if (slash == std::string::npos) return;
  const std::string directory = slash == 0 ? std::string("/") : entry.host_path.substr(0, slash);
  host_.Pin(directory, entry.name, entry.host_path.substr(slash + 1));
}

int DosServices::DosMakeDir(std::string_view path) {
  path = StripNul(path);
  if (path.empty()) return kFailed;
  auto resolved = host_.Resolve(path);
  if (!resolved || resolved->exists) return kFailed;
  return HostMakeDir(resolved->host) == DosError::kNone ? 0 : kFailed;
}

int DosServices::DosRemoveDir(std::string_view path) {
  path = StripNul(path);
  if (path.empty()) return kFailed;
  auto resolved = host_.Resolve(path);
  if (!resolved || !resolved->exists || resolved->components.empty()) return kFailed;
  // The current directory of a drive cannot be removed, as on DOS.
  const std::string current = host_.CurrentHostDir();
  if (current == resolved->host || current.rfind(resolved->host + "/", 0) == 0) return kFailed;
  return HostRemoveDir(resolved->host) == DosError::kNone ? 0 : kFailed;
}

int DosServices::DosChangeDir(std::string_view path) {
  path = StripNul(path);
  if (path.empty()) return kFailed;
  return host_.ChangeDir(path) == DosError::kNone ? 0 : kFailed;
}

std::string DosServices::DosCurrentDrive() const { return std::string{host_.CurrentDrive(), ':'}; }

std::string DosServices::DosCurrentDir() const {
  std::string dir = host_.CurrentDir();
  if (dir.size() > 64) dir.resize(64);
  return dir;
}

void DosServices::DosSelectDrive(std::string_view drive) {
  if (drive.empty()) return;
  const char letter = drive.front();
  if (letter < 'A' || letter > 'Z') return;
  (void)host_.SelectDrive(letter);
}

int32_t DosServices::DosFreeBytes(std::string_view drive) const {
  if (drive.empty()) return -1;
  const char letter = drive.front();
  if (letter < 'A' || letter > 'Z' || !host_.IsDriveMapped(letter)) return -1;
  auto free_bytes = HostFreeBytes(host_.drives().Root(letter));
  if (!free_bytes) return -1;
  return static_cast<int32_t>(std::min<uint64_t>(*free_bytes, std::numeric_limits<int32_t>::max()));
}

void DosServices::DosExit(int errorlevel) { HostExit(errorlevel); }

}  // namespace korvelin
