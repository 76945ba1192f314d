#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outside/zipkit/central_directory.h"
#include "outside/zipkit/zip_fault.h"

// Writes a changed archive from the one view of the old one: the members it
// keeps are copied byte for byte from where that view found them (header, data
// and data descriptor), so the new archive can hold nothing that view did not
// show, and the files added are compressed here.
namespace korvelin::zipkit {

// Told about a file as it is read into the archive.
class AddProgress {
 public:
  virtual ~AddProgress() = default;
  virtual void Started() = 0;
  virtual void Advanced(uint64_t done_bytes, uint64_t total_bytes) = 0;
  virtual void Finished() = 0;
};

struct AddRequest {
  std::string member_name;  // as it will be stored (for a replacement: the old member keeps its name)
  int fd = -1;              // open for reading; stays the caller's
  uint64_t size_bytes = 0;
  int64_t modified_seconds = 0;
  int compression_level = 6;         // 0 stores, 1 to 9 deflate
  std::optional<uint64_t> replaces;  // index of a member it takes the place of
  AddProgress* progress = nullptr;
};

struct ArchiveChange {
  // The old archive as ReadArchiveLayout and CheckLocalHeaders left it; null
  // for a new one.
  const ArchiveLayout* layout = nullptr;
  int original_fd = -1;
  std::vector<uint64_t> deletions;  // indexes into layout->entries
  std::vector<AddRequest> additions;
  std::string_view comment;
};

struct WrittenArchive {
  uint64_t end = 0;                    // the new file's size
  std::vector<CentralEntry> entries;   // what its directory lists, in order
};

// Writes the new archive into `out_fd` from offset 0: the old archive's data
// in front of its first member, the members kept (in the order they lay), the
// files added, the directory (kept entries first in their old order, a
// replacement in its member's place, new ones after) and the end records with
// `comment`; offsets count from where the old ones did.
ZipResult<WrittenArchive> WriteChangedArchive(const ArchiveChange& change, int out_fd);

// Whether an archive read back lists what was written: the same names,
// methods, flags, CRCs and sizes, in the same order.
bool ListsWhatWasWritten(const ArchiveLayout& read_back, const std::vector<CentralEntry>& written);

}  // namespace korvelin::zipkit
