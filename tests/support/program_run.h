#pragma once

#include <string>
#include <vector>

namespace korvelin::testing {

struct ProgramResult {
  int exit_code = -1;       // the exit status, 128 + signal, or -1 when it had to be killed
  std::string output;       // standard output and standard error together
  bool timed_out = false;
};

// Runs a program to its end without a terminal: the given bytes on standard
// input (then its end), the environment given added to ours, in the working
// directory given, in a session of its own (so it has no controlling terminal
// either, whoever runs the tests). Killed after timeout_ms.
ProgramResult RunProgramToEnd(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                              const std::string& working_directory, const std::string& input, int timeout_ms = 60000);

// Runs a program the way a bulletin-board system starts its upload check:
// exactly the environment given (nothing of ours), no terminal (a session of
// its own, standard output and error into a pipe that is read), standard
// input closed. Killed after timeout_ms.
ProgramResult RunAsBoard(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         const std::string& working_directory, int timeout_ms = 60000);

}  // namespace korvelin::testing
