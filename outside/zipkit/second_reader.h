#pragma once

#include "outside/zipkit/central_directory.h"
#include "outside/zipkit/random_access.h"
#include "outside/zipkit/zip_fault.h"

// A second, independent reading of an archive our own reading accepted: a
// library that finds the end records and reads the directory its own way.
// Defence in depth for the gate: should a way of reading an archive twice
// slip past our own checks, the two readings part here and the archive is
// damaged. The library's codes are translated in this one place.
namespace korvelin::zipkit {

// Reads `file` with the second reader, from where `layout`'s offsets count to
// the end of its end record: as its tools read it, and again with its
// consistency checks (which read the local headers too). Each reading that
// opens the archive is compared with ours entry by entry: the count, the
// name's bytes, both sizes, the CRC, the method and whether the entry is
// encrypted. A difference is kDamaged / kSecondReaderDisagrees, at the entry
// where it was found (none for the count); so is the everyday reading refusing
// the archive. Bytes that merely look like a ZIP64 locator before the end
// record are served to it changed (see second_reader.cpp), so that it reads
// such a good archive too. The consistency checks refusing alone is no verdict.
// Read errors and memory are kReadError and kNoMemory.
ZipRefusal CheckWithSecondReader(const RandomAccess& file, const ArchiveLayout& layout);

// The second reader turns every entry's date into local time; with TZ unset
// the C library looks the zone file up again each time, twice an entry. A
// tool calls this once before it reads an archive: when TZ is unset it names
// the same zone there, which the C library then loads once.
void KeepLocalTimeZoneLoaded();

}  // namespace korvelin::zipkit
