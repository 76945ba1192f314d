#include "tests/support/runs/installation.h"

#include "tests/support/program_run.h"

namespace korvelin::testing {

Installation::Installation(const std::string& build_dir) : prefix_(root_.Host("opt/korvelin")) {
  const ProgramResult result =
      RunProgramToEnd({"/usr/bin/env", "cmake", "--install", build_dir, "--prefix", prefix_}, {}, build_dir, "");
  ok_ = result.exit_code == 0;
  log_ = result.output;
}

const Installation& BuiltInstallation() {
  static const Installation installation(KORVELIN_BINARY_DIR);
  return installation;
}

}  // namespace korvelin::testing
