#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Declarative cases for the outside programs, one per file, in the manner of
// libzip's regression tests. Each case names the program, its arguments, the
// files it starts with, and what must hold afterwards. Directives, one a line
// ("#" starts a comment line; values take \xHH, \r, \n, \t, \s and \\):
//   program PKUNZIP.EXE            args /t CLEAN.ZIP       cwd UP
//   fixture UP/CLEAN.ZIP clean     text UP/DEL.LST A.TXT\r\n     mkdir UP/OUT
//   readonly UP/CLEAN.ZIP          env NAME=VALUE          stdin <text>
//   stdin-repeat <count> <text>
//   limit file-size <bytes>        limit memory <bytes>
//   exit 1
//   line <text>      the screen lines after the banner, in order, exactly
//   has-line <text>  a screen line somewhere
//   tree <path>      with at least one: the drive holds exactly these files
//                    and directories afterwards (directories end in "/")
//   content <path> <text>          unchanged <path>        mode <path> 644
//   members <path> <name>...       comment <path> <text>
//   archive-ok <path>  (every member reads back with its CRC)
//   keeps-prefix <path>  (the data in front of the first member as it was)
//   date-kept <path>
// Paths are relative to the root of drive C; "/" separates.
namespace korvelin::zipkit::testing {

struct ProgramCase {
  std::string file_name;
  std::string description;
  std::string program;
  std::vector<std::string> args;
  std::string cwd;
  std::vector<std::pair<std::string, std::string>> fixtures;  // path, fixture name
  std::vector<std::pair<std::string, std::string>> texts;     // path, content
  std::vector<std::string> directories;
  std::vector<std::string> read_only;
  std::vector<std::pair<std::string, std::string>> env;
  std::string stdin_text;
  std::optional<unsigned long> file_size_limit;
  std::optional<unsigned long> memory_limit;
  std::optional<int> exit_code;
  std::optional<std::vector<std::string>> lines;
  std::vector<std::string> has_lines;
  std::optional<std::vector<std::string>> tree;
  std::vector<std::pair<std::string, std::string>> contents;
  std::vector<std::string> unchanged;
  std::vector<std::pair<std::string, unsigned>> modes;
  std::vector<std::pair<std::string, std::vector<std::string>>> members;
  std::vector<std::pair<std::string, std::string>> comments;
  std::vector<std::string> archives_ok;
  std::vector<std::string> prefixes_kept;
  std::vector<std::string> dates_kept;
};

// Parses a case file's text; on a bad line returns nullopt and says why.
std::optional<ProgramCase> ParseProgramCase(std::string_view text, std::string& error);

// Decodes the escapes of a value.
std::string Unescape(std::string_view text);

// Every "*.case" file of a directory, sorted by name.
std::vector<std::string> CaseFiles(const std::string& directory);

// Runs the case in a fresh temporary drive and reports every expectation that
// failed through GoogleTest.
void RunProgramCase(const ProgramCase& c, const std::string& dosbin_dir);

}  // namespace korvelin::zipkit::testing
