#pragma once

#include <string_view>

#include "fileio/dos_services.h"

namespace korvelin {

// Whether a file holds a ZIP directory: an end record within its last 64 KB
// whose count and directory are sound, with a central header where the record
// says the directory begins, or right before the record (a program put in
// front without adjusting the offsets), or, for a ZIP64 record, its locator
// right in front. A program whose first bytes merely look like a
// self-extractor's (every DOS program of 495 bytes past a 512-byte page)
// holds none. A file that cannot be read is taken to hold one, so that the
// unzip test, not this look, says what it is.
bool HoldsZipDirectory(DosServices& dos, std::string_view path);

}  // namespace korvelin
