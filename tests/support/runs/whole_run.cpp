#include "tests/support/runs/whole_run.h"

#include <filesystem>

#include "config/configuration_file.h"
#include "fileio/dos_services.h"
#include "fileio/file_ops.h"
#include "tests/support/fake_reporter.h"

namespace korvelin::testing {

std::string BuiltProgram() { return std::string(KORVELIN_BINARY_DIR) + "/korvelin"; }
std::string BuiltTools() { return KORVELIN_DOSBIN_DIR; }

bool WorkDirectoryLeftIn(const std::string& host_dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(host_dir, ec))
    if (entry.path().filename().string().rfind("Ko", 0) == 0) return true;
  return false;
}

WholeRun::WholeRun(std::string_view letters) : drives_(letters), letters_(letters) {
  drives_.dir().MakeDir("C/BBS");
  drives_.dir().MakeDir("C/UP");
}

bool WholeRun::Configure(const std::function<void(RunSettings&)>& edit) const {
  DosHost host = drives_.MakeHost();
  DosServices dos(host);
  RecordingReporter reporter;
  FileOps files(dos, reporter);
  RunSettings settings = DefaultConfiguration("C:", "BBS");
  if (edit) edit(settings);
  return SaveConfiguration("C:\\BBS\\TEST.CFG", settings, files);
}

std::vector<std::string> WholeRun::Environment(const std::string& tools_drive, const std::string& path) const {
  std::vector<std::string> out = {
      "KORVELIN_DRIVES=" + drives_.VariableValue() + (tools_drive.empty() ? "" : ";D=" + tools_drive), "KORVELIN=",
      "TAGLINE="};
  if (!path.empty()) out.push_back("PATH=" + path);
  return out;
}

bool WholeRun::WorkDirectoryLeft() const {
  for (char letter : letters_) {
    if (WorkDirectoryLeftIn(drives_.Root(letter))) return true;
  }
  return false;
}

}  // namespace korvelin::testing
