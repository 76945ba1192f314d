#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One test of an outside program per file, in the manner of libzip's
// regression tests: what lies in the case root before, how the program is
// started, and what must hold after. One directive a line; a line starting
// with '#' is a comment.
//
// The run
//   description <text>          what the case shows
//   program <NAME>              the program under test, from a program folder
//   args <words>                its arguments, separated by blanks; a "quoted
//                               word" may hold blanks and escapes
//   cwd <dir>                   where it starts (default C, drive C's root)
//   env <NAME> <value>          an environment variable for it
//   stdin <text>                its standard input (empty otherwise); more
//                               than one are joined in order
//   stdin-repeat <count> <text> the text that many times, joined on
//   limit file-size <bytes>     its files cannot grow past this, as on a full disk
//   limit memory <bytes>        its address space
//
// The case root before the run
//   mkdir <dir>                 a directory
//   file <path> <text>          a file with the text
//   fixture <path> <name>       a test archive made by name (tests/support/zipkit/fixtures.h)
//   link <path> <NAME>          a link to a program of a program folder
//   eicar <path>                the antivirus test file
//   signatures <path>           a signature database that detects it
//   readonly <path>             made read-only
//   date-kept <path>            given an old date, which it must still have after
//
// What must hold after
//   return <N>                  the exit status (default 0)
//   stdout <text>               standard output, exactly; more than one are
//                               joined in order. Unchecked without one.
//   stdout-line <text>          a line of standard output, somewhere in it
//   stderr <text>               standard error, exactly; without one it must be empty
//   expect-file <path> <text>   a file's content
//   expect-absent <path>        a file or directory that must not exist
//   expect-unchanged <path>     an input file as it was
//   expect-mode <path> <octal>  a regular file with these permission bits
//   expect-tree <path>          with at least one: the case root holds exactly
//                               the entries named and the directories above them
//                               (directories end in "/")
//   expect-members <path> <name>...   an archive that reads back whole, with these members in order
//   expect-comment <path> <text>      an archive's comment
//   expect-archive-ok <path>          an archive whose every member reads back with its CRC
//   expect-prefix-kept <path>         an archive whose data in front of the members is as it was
//
// A <text> is a quoted text ("...", taking \r, \n, \t, \\, \", \xHH), or,
// where the line ends after the directive (and path), the lines up to a line
// "end", each ending in CR LF. Paths are '/'-separated and relative to the
// case root, where drive C is the folder "C". "${ROOT}" in arguments,
// environment values and expected texts stands for the case root.
namespace korvelin::testing {

struct CaseText {
  std::string path;
  std::string content;
};

struct ProgramCase {
  std::string description;
  std::string program;
  std::vector<std::string> arguments;
  std::string start_dir = "C";
  std::vector<std::pair<std::string, std::string>> environment;
  std::string standard_input;
  std::optional<uint64_t> file_size_limit;
  std::optional<uint64_t> memory_limit;

  std::vector<std::string> directories;
  std::vector<CaseText> files;
  std::vector<std::pair<std::string, std::string>> fixtures;  // path, fixture name
  std::vector<std::pair<std::string, std::string>> links;     // path, program
  std::vector<std::string> eicar_files;
  std::vector<std::string> signature_files;
  std::vector<std::string> read_only;
  std::vector<std::string> dates_kept;

  int expected_return = 0;
  std::optional<std::string> expected_stdout;
  std::vector<std::string> expected_stdout_lines;
  std::optional<std::string> expected_stderr;
  std::vector<CaseText> expected_files;
  std::vector<std::string> expected_absent;
  std::vector<std::string> expected_unchanged;
  std::vector<std::pair<std::string, unsigned>> expected_modes;
  std::optional<std::vector<std::string>> expected_tree;
  std::vector<std::pair<std::string, std::vector<std::string>>> expected_members;
  std::vector<CaseText> expected_comments;
  std::vector<std::string> expected_archives_ok;
  std::vector<std::string> expected_prefixes_kept;
};

// Parses a case file's text; on a bad line returns nullopt and says why.
std::optional<ProgramCase> ParseProgramCase(std::string_view text, std::string& error);

// Reads and parses a case file; on failure says why.
std::optional<ProgramCase> ReadProgramCase(const std::string& path, std::string& error);

// The *.test files of a folder, sorted, as full paths.
std::vector<std::string> ListCaseFiles(const std::string& folder);

// A test name made of the words given, letters and digits kept, anything else '_'.
std::string CaseName(std::string_view words);

}  // namespace korvelin::testing
