// Developer tool: shows how the one reading of an archive sees it, or which
// check refused it and at which entry. Not installed; the tools print only
// the fault.
//   archive_view FILE...
#include <cstdio>
#include <string>

#include "outside/zipkit/archive_reader.h"
#include "outside/zipkit/central_directory.h"
#include "platform/host_files.h"

namespace {

using namespace korvelin::zipkit;

void Show(const char* what, const ZipRefusal& refusal) {
  std::printf("  refused (%s): %s, check: %s", what, std::string(FaultText(refusal.fault)).c_str(),
              std::string(CheckText(refusal.check)).c_str());
  if (refusal.entry) std::printf(", entry %llu", static_cast<unsigned long long>(*refusal.entry));
  std::printf("\n");
}

int View(const char* path) {
  std::printf("%s\n", path);
  const auto opened = korvelin::OpenForReading(path, korvelin::FollowLinks::kYes);
  if (!opened) {
    std::printf("  cannot open\n");
    return 2;
  }
  FdRandomAccess file(opened->fd.get(), opened->status.size_bytes);
  auto layout = ReadArchiveLayout(file);
  int status = 1;
  if (!layout) {
    Show("directory", layout.error());
  } else if (const ZipRefusal refusal = CheckLocalHeaders(file, *layout); !refusal.ok()) {
    Show("local headers", refusal);
  } else {
    status = 0;
    std::printf("  base %llu, directory at %llu, %zu entries%s\n", static_cast<unsigned long long>(layout->base),
                static_cast<unsigned long long>(layout->cd_offset), layout->entries.size(),
                layout->zip64 ? ", ZIP64" : "");
    ArchiveReader reader(file);
    DiscardSink sink;
    for (uint64_t i = 0; i < layout->entries.size(); ++i) {
      const CentralEntry& entry = layout->entries[i];
      ZipCheck check = ZipCheck::kUnspecified;
      const ZipFault fault = entry.IsDirectory() ? ZipFault::kNone : reader.ReadMember(entry, sink, &check);
      std::printf("  %llu: %s  method %u  %llu -> %llu  %s", static_cast<unsigned long long>(i), entry.name.c_str(),
                  entry.method, static_cast<unsigned long long>(entry.compressed_size),
                  static_cast<unsigned long long>(entry.uncompressed_size), std::string(FaultText(fault)).c_str());
      if (check != ZipCheck::kUnspecified) std::printf(" (%s)", std::string(CheckText(check)).c_str());
      std::printf("\n");
      if (fault != ZipFault::kNone) status = 1;
    }
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int worst = 0;
  for (int i = 1; i < argc; ++i) {
    const int status = View(argv[i]);
    if (status > worst) worst = status;
  }
  return worst;
}
