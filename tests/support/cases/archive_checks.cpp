/*
 * Reads an archive that a program left on disk in two independent ways and reports what it found.
 * zipkit first parses the file's bytes in memory to find the layout, the local headers, the
 * comment and the bytes in front of the first member. Only if that succeeds does libzip open the
 * same file, through a window starting at the layout's base, and read every member to its end.
 * PrefixChanges parses a before image the same way and compares it with CheckArchive's findings
 * and with a fresh layout of the after file.
 */
#include "tests/support/cases/archive_checks.h"

#include <zip.h>

#include <fstream>
#include <sstream>

#include "outside/zipkit/central_directory.h"
#include "outside/zipkit/random_access.h"

namespace korvelin::testing {
namespace {

// A missing or unreadable file gives an empty string rather than an error, so callers learn of it
// only through the checks that follow.
std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

}  // namespace

ArchiveCheck CheckArchive(const std::string& host_path) {
  ArchiveCheck check;
  const std::string bytes = ReadHostFile(host_path);
  zipkit::MemoryRandomAccess memory(bytes);
  auto layout = zipkit::ReadArchiveLayout(memory);
  if (!layout) {
    check.failure = "layout: " + std::string(zipkit::FaultText(layout.error().fault));
    return check;
  }
  if (!zipkit::CheckLocalHeaders(memory, *layout).ok()) {
    check.failure = "local headers";
    return check;
  }
  check.comment = layout->comment;
  check.prefix = layout->PrefixBytes();
  // libzip reads data put in front without adjusted offsets only through a
  // window that starts where the archive does.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_file_create(host_path.c_str(), layout->base, 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  if (archive == nullptr) {
    // zip_open_from_source takes ownership of the source only on success, so after a failed open
    // it must be freed here.
    if (source) zip_source_free(source);
    check.failure = std::string("libzip: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
    return check;
  }
  zip_error_fini(&error);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  // Set before the loop so that any member failing to read turns it back to false; an archive with
  // no members stays readable.
  check.readable = true;
  std::vector<char> buffer(65536);
  for (zip_int64_t i = 0; i < count; ++i) {
    check.names.push_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW));
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    // A member that cannot be opened starts at -1 and so counts as unreadable. Otherwise reading
    // goes on in 64 KiB pieces until zip_fread returns 0 at the end, or a negative value on a read
    // error or a CRC mismatch.
    zip_int64_t got = file ? 0 : -1;
    while (file && (got = zip_fread(file, buffer.data(), buffer.size())) > 0) {
    }
    if (got < 0) {
      check.readable = false;
      check.failure = "member " + check.names.back() + " does not read back";
    }
    if (file) zip_fclose(file);
  }
  zip_discard(archive);
  return check;
}

std::vector<std::string> PrefixChanges(const std::string& before, const std::string& host_path_after) {
  zipkit::MemoryRandomAccess old_file(before);
  auto old_layout = zipkit::ReadArchiveLayout(old_file);
  // Both comparisons need the before layout, and one with nothing in front has nothing to keep.
  // These cases return a single reason, because an empty list would read as all kept.
  if (!old_layout.ok()) return {"the archive before is unreadable"};
  const uint64_t prefix = old_layout->PrefixBytes();
  if (prefix == 0) return {"the archive before has nothing in front"};
  std::vector<std::string> changes;
  const std::string after = ReadHostFile(host_path_after);
  const ArchiveCheck check = CheckArchive(host_path_after);
  if (!check.readable) changes.push_back("unreadable after: " + check.failure);
  if (check.prefix != prefix) changes.push_back("the members no longer begin where the program ends");
  // Compares the first prefix bytes of each; a shorter after file has fewer bytes to compare and
  // so counts as changed.
  if (after.compare(0, prefix, before, 0, prefix) != 0) changes.push_back("the program in front changed");
  zipkit::MemoryRandomAccess new_file(after);
  auto new_layout = zipkit::ReadArchiveLayout(new_file);
  if (!new_layout.ok()) {
    changes.push_back("the layout after is unreadable");
  } else if (new_layout->base != old_layout->base) {
    changes.push_back("the offsets no longer count from where they did");
  }
  return changes;
}

}  // namespace korvelin::testing
