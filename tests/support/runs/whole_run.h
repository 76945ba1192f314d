#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "config/run_settings.h"
#include "tests/support/temp_dir.h"

// What the tests of whole runs of the program share: the built program and
// its outside programs, a board's directories on temporary drives, the
// configuration a run reads, the environment it starts with, and the check
// that it left no work directory behind.
namespace korvelin::testing {

// The program as built, and the folder of its outside programs.
std::string BuiltProgram();
std::string BuiltTools();

// A work directory (its name starts with "Ko") left in the host folder.
bool WorkDirectoryLeftIn(const std::string& host_dir);

class WholeRun {
 public:
  // Drives of the letters given on a fresh temporary folder, with C:\BBS
  // (where runs start) and C:\UP (where uploads lie).
  explicit WholeRun(std::string_view letters = "C");

  const TempDrives& drives() const { return drives_; }
  const TempDir& dir() const { return drives_.dir(); }
  // Host path of C:\BBS.
  std::string BoardDir() const { return drives_.Root('C') + "/BBS"; }

  // Saves C:\BBS\TEST.CFG: the defaults for C:\BBS, changed by `edit`. False
  // when it cannot be saved.
  [[nodiscard]] bool Configure(const std::function<void(RunSettings&)>& edit = {}) const;

  // A run's environment: the drive map, with the folder `tools_drive` (when
  // given) as drive D:, none of the operator's KORVELIN and TAGLINE, and the
  // PATH given (none when empty).
  std::vector<std::string> Environment(const std::string& tools_drive, const std::string& path) const;

  // No work directory left in the root of any drive.
  bool WorkDirectoryLeft() const;

 private:
  TempDrives drives_;
  std::string letters_;
};

}  // namespace korvelin::testing
