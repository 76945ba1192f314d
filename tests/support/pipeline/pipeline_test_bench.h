#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fileio/dos_services.h"
#include "fileio/file_ops.h"
#include "pipeline/nest_stack.h"
#include "tests/support/fake_reporter.h"
#include "tests/support/temp_dir.h"

namespace korvelin::testing {

// A drive map C: over a temporary directory, the DOS services and file
// operations on it, a recording reporter and a nesting stack.
struct PipelineBench {
  explicit PipelineBench(int nest_array_size = 3, int wildcard_array_size = 60)
      : host(drives.MakeHost()), dos(host), files(dos, reporter),
        nest(NestStack::Create(nest_array_size, wildcard_array_size)) {
    drives.dir().MakeDir("C/KO1");
  }
  const TempDir& dir() const { return drives.dir(); }

  TempDrives drives{"C"};
  DosHost host;
  DosServices dos;
  RecordingReporter reporter;
  FileOps files;
  std::unique_ptr<NestStack> nest;
};

// Records what the swap notice shows.
class RecordingSwapNotice final : public SwapNotice {
 public:
  void Show(std::string_view text) override { shown.emplace_back(text); }
  void Remove() override { ++removed; }
  std::vector<std::string> shown;
  int removed = 0;
};

}  // namespace korvelin::testing
