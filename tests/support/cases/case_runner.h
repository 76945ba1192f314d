#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/cases/case_file.h"

// Runs the cases of tests/support/cases/case_file.h, each in a fresh case
// root, through the child runner with a deadline and a CPU limit.
namespace korvelin::testing {

struct CaseRunnerSetup {
  // Folders holding the programs named by "program" and "link". They form the
  // PATH, each mapped to a drive of its own from P: on.
  std::vector<std::string> program_folders;
  // What every case of a program must show besides its own expectations (a
  // screen convention, say): every way the standard output breaks it.
  std::function<std::vector<std::string>(const ProgramCase&, std::string_view standard_output)> convention;
};

// Every way the result differs from the case's expectations; empty when it passes.
std::vector<std::string> RunCase(const ProgramCase& program_case, const CaseRunnerSetup& setup);
// The same for a case file, with its parse errors.
std::vector<std::string> RunCaseFile(const std::string& case_path, const CaseRunnerSetup& setup);

}  // namespace korvelin::testing
