#pragma once

#include <string>

#include "tests/support/temp_dir.h"

namespace korvelin::testing {

// The program as a sysop installs it (`cmake --install` of the build tree)
// into a temporary prefix, removed when the object goes.
class Installation {
 public:
  explicit Installation(const std::string& build_dir);
  bool ok() const { return ok_; }
  const std::string& log() const { return log_; }
  const std::string& prefix() const { return prefix_; }
  std::string Program() const { return prefix_ + "/bin/korvelin"; }
  std::string Dosbin() const { return prefix_ + "/lib/korvelin/dosbin"; }
  std::string Examples() const { return prefix_ + "/share/korvelin/examples"; }

 private:
  TempDir root_;
  std::string prefix_;
  bool ok_ = false;
  std::string log_;
};

// The build tree's installation, made once for the whole test program: it is
// only copied files, which no test changes.
const Installation& BuiltInstallation();

}  // namespace korvelin::testing
