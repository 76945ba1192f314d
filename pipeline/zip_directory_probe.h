#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "fileio/dos_services.h"

namespace korvelin {

// A file read forward, block by block, from its start each time it is opened.
class ForwardReader {
 public:
  virtual ~ForwardReader() = default;
  // Opens the file afresh at its start; false when it cannot be opened.
  [[nodiscard]] virtual bool Open() = 0;
  // The next block of the open file; empty at its end; nullopt on a read error.
  [[nodiscard]] virtual std::optional<std::string_view> Next() = 0;
};

// The most distinct directory starts before the file's last 64 KB that the
// probe looks up; a file whose end records name more is taken to hold a
// directory, so that each costs at most one more read of the whole file.
inline constexpr size_t kMaxFarDirectoryStarts = 32;

// Whether a file holds a ZIP directory: an end record within its last 64 KB
// whose count and directory are sound, with a central header where the record
// says the directory begins, or right before the record (a program put in
// front without adjusting the offsets), or, for a ZIP64 record, its locator
// right in front. A program whose first bytes merely look like a
// self-extractor's (every DOS program of 495 bytes past a 512-byte page)
// holds none. A file that cannot be read is taken to hold one, so that the
// unzip test, not this look, says what it is. The file is read at most twice.
bool HoldsZipDirectory(DosServices& dos, std::string_view path);
bool HoldsZipDirectory(ForwardReader& file);

}  // namespace korvelin
