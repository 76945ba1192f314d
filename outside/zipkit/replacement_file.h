#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "outside/zipkit/zip_fault.h"
#include "platform/host_file.h"
#include "platform/unique_fd.h"

namespace korvelin::zipkit {

// The new version of a file, written beside it and put in its place in one
// rename, so that until then the old file stays byte for byte as it was,
// whatever fails. Removed again unless committed.
class ReplacementFile {
 public:
  // A fresh file in the target's directory, named after it with a dot in
  // front (ReplacementFileName), locked while it is written. One that a killed
  // rewrite left is replaced; one a live rewrite holds gives kAccessDenied.
  static ZipResult<ReplacementFile> CreateBeside(const std::string& target_host_path);

  ReplacementFile(ReplacementFile&& other) noexcept;
  ReplacementFile& operator=(ReplacementFile&&) = delete;
  ~ReplacementFile();

  int fd() const { return fd_.get(); }
  const std::string& path() const { return temp_path_; }

  // Flushes the data to the disk, gives the file its mode and, when asked, a
  // modification time, and renames it over the target.
  ZipFault Commit(uint32_t mode, std::optional<HostFileTime> modified);

 private:
  ReplacementFile(std::string target, std::string temp_path, UniqueFd fd)
      : target_(std::move(target)), temp_path_(std::move(temp_path)), fd_(std::move(fd)) {}

  std::string target_;
  std::string temp_path_;
  UniqueFd fd_;
  bool committed_ = false;
};

}  // namespace korvelin::zipkit
