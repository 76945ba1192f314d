#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One test of an outside program per file: what is on the drives before, how
// the program is started, and what must be there after. A case file holds one
// directive per line ('#' starts a comment line):
//
//   description <text>          what the case shows
//   program <NAME>              the program under test, from a program folder
//   args <words>                its arguments, separated by blanks
//   cwd <dir>                   where it starts, relative to the case root ("C")
//   env <NAME> <value>          an environment variable for it
//   stdin "<text>"              its standard input (empty otherwise)
//   mkdir <dir>                 a directory to make
//   file <path> "<text>"        a file to write; without the text, the lines up
//                               to a line "end" follow, each ending in CR LF
//   link <path> <NAME>          a link to a program of a program folder
//   eicar <path>                the antivirus test file
//   signatures <path>           a signature database that detects it
//   return <N>                  the exit status expected
//   stdout "<text>"             standard output expected (or a block as above)
//   expect-file <path> "<text>" a file's content expected (or a block)
//   expect-absent <path>        a file that must not exist afterwards
//
// Paths are '/'-separated and relative to the case root, where drive C is the
// folder "C". Quoted texts take \r, \n, \t, \\, \" and \xHH. "${ROOT}" in
// arguments, environment values and expected texts stands for the case root.
namespace korvelin::regress {

struct FileText {
  std::string path;
  std::string content;
};

struct RegressCase {
  std::string description;
  std::string program;
  std::vector<std::string> arguments;
  std::string start_dir = "C";
  std::vector<std::pair<std::string, std::string>> environment;
  std::string standard_input;
  std::vector<std::string> directories;
  std::vector<FileText> files;
  std::vector<std::pair<std::string, std::string>> links;
  std::vector<std::string> eicar_files;
  std::vector<std::string> signature_files;
  int expected_return = 0;
  std::optional<std::string> expected_stdout;
  std::vector<FileText> expected_files;
  std::vector<std::string> expected_absent;
};

std::optional<RegressCase> ParseCase(std::string_view text, std::string& error);

// The *.test files of a folder, sorted, as full paths.
std::vector<std::string> ListCaseFiles(const std::string& folder);
// A test name made of the file's base name (letters, digits and '_').
std::string CaseName(const std::string& case_path);

struct RunnerSetup {
  // Folders holding the programs named by "program" and "link". They form the
  // PATH, each mapped to a drive of its own from P: on.
  std::vector<std::string> program_folders;
};

// Runs the case file in a fresh temporary directory. Returns every way the
// result differs from the case's expectations; empty when it passes.
std::vector<std::string> RunCaseFile(const std::string& case_path, const RunnerSetup& setup);
std::vector<std::string> RunCase(const RegressCase& regress_case, const RunnerSetup& setup);

}  // namespace korvelin::regress
