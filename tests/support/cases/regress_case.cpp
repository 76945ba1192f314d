/*
 * Turns ".test" regression files into RegressCase values and runs each program in a fresh
 * temporary drive through RunProcess. Results come back as a list of problem texts instead of test
 * failures. ParseCase reads one directive a line; values are either a quoted text with C-like
 * escapes or a block of following lines ended by "end". RunCase writes the case's directories,
 * files, EICAR texts, signature databases and program links. It starts the program with a filtered
 * copy of this process's environment, then compares exit status, standard output, expected files
 * and absent paths. "${ROOT}" in environment values, arguments and expected texts becomes the case
 * root.
 */
#include "tests/support/cases/regress_case.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/process_spawn.h"
#include "tests/support/escaped.h"
#include "tests/support/scan/eicar.h"
#include "tests/support/temp_dir.h"

// The running process's environment, which RunCase copies into the child's after filtering.
extern char** environ;

namespace korvelin::regress {
namespace {

using testing::EicarSignatureDatabase;
using testing::EicarTestText;
using testing::Escaped;

namespace fs = std::filesystem;

// Trims spaces and tabs at both ends, and a CR only at the end.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Splits off the first blank-separated word after trimming. "  env  A  b c " gives {"env", "A  b
// c"}, so inner runs of blanks in the rest are kept.
std::pair<std::string_view, std::string_view> SplitFirst(std::string_view text) {
  text = TrimBlanks(text);
  const size_t blank = text.find_first_of(" \t");
  if (blank == std::string_view::npos) return {text, {}};
  return {text.substr(0, blank), TrimBlanks(text.substr(blank + 1))};
}

// Returns the digit's value, or -1 for any character that is not hex.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted text with C-like escapes; nullopt when it is not one.
std::optional<std::string> Unquote(std::string_view text) {
  // Needs the opening and closing quotes, and an unescaped quote inside is kept as is. Only \r,
  // \n, \t, \\, \" and \x with exactly two hex digits are accepted: "\"A\x41\"" gives "AA", while
  // any other escape, a short \x or a trailing lone backslash rejects the whole text.
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case 'r': out.push_back('\r'); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case '\\': out.push_back('\\'); break;
      case '"': out.push_back('"'); break;
      case 'x': {
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

// The search resumes after the inserted root, so a root that itself contains "${ROOT}" is not
// expanded again. "${ROOT}/x" with root "/tmp/r" gives "/tmp/r/x".
std::string Substitute(std::string text, const std::string& root) {
  const std::string key = "${ROOT}";
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + root.size())) text.replace(at, key.size(), root);
  return text;
}

// nullopt only when the file cannot be opened, so a missing file differs from an empty one.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// The first folder, in setup order, holding a regular file of that name wins, and the check
// follows symlinks.
std::optional<std::string> FindProgram(const RunnerSetup& setup, const std::string& name) {
  for (const std::string& folder : setup.program_folders) {
    const std::string candidate = folder + "/" + name;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

bool IsSetByCase(const RegressCase& regress_case, std::string_view name) {
  return std::any_of(regress_case.environment.begin(), regress_case.environment.end(),
                     [&](const auto& entry) { return entry.first == name; });
}

}  // namespace

// Splits at LF, drops a CR before each LF, and keeps a final unterminated piece unless it is
// empty. Directive lines are trimmed, but block lines are taken as they are. Later directives
// overwrite scalar values such as stdout, cwd or return, while file, env, mkdir and similar ones
// append.
std::optional<RegressCase> ParseCase(std::string_view text, std::string& error) {
  RegressCase out;
  std::vector<std::string> lines;
  {
    std::string current;
    for (char c : text) {
      if (c == '\n') {
        if (!current.empty() && current.back() == '\r') current.pop_back();
        lines.push_back(std::move(current));
        current.clear();
      } else {
        current.push_back(c);
      }
    }
    if (!current.empty()) lines.push_back(std::move(current));
  }
  // Follows the last program directive, so an empty one after a valid one leaves the case without
  // a program.
  bool have_program = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = TrimBlanks(lines[i]);
    if (line.empty() || line.front() == '#') continue;
    const auto [directive, rest] = SplitFirst(line);
    const std::string where = "line " + std::to_string(i + 1) + ": ";

    // A value given as a quoted text, or as the block of lines that follows.
    auto text_value = [&](std::string_view quoted) -> std::optional<std::string> {
      if (!quoted.empty()) {
        auto value = Unquote(quoted);
        // error is set here, and the caller sees the nullopt and returns it.
        if (!value) error = where + "bad quoted text";
        return value;
      }
      std::string block;
      for (++i; i < lines.size(); ++i) {
        if (lines[i] == "end") return block;
        block += lines[i] + "\r\n";
      }
      error = where + "block without \"end\"";
      return std::nullopt;
    };

    if (directive == "description") {
      out.description = std::string(rest);
    } else if (directive == "program") {
      out.program = std::string(rest);
      have_program = !out.program.empty();
    } else if (directive == "args") {
      // Arguments are split at blanks with no quoting, so a word cannot contain a blank.
      std::string_view words = rest;
      while (!words.empty()) {
        const auto [word, more] = SplitFirst(words);
        out.arguments.emplace_back(word);
        words = more;
      }
    } else if (directive == "cwd") {
      out.start_dir = std::string(rest);
    } else if (directive == "env") {
      // The value is the trimmed rest of the line, taken raw rather than unquoted, and may be
      // empty.
      const auto [name, value] = SplitFirst(rest);
      if (name.empty()) {
        error = where + "env needs a name";
        return std::nullopt;
      }
      out.environment.emplace_back(std::string(name), std::string(value));
    } else if (directive == "stdin") {
      auto value = text_value(rest);
      if (!value) return std::nullopt;
      out.standard_input = *value;
    } else if (directive == "mkdir") {
      out.directories.emplace_back(rest);
    } else if (directive == "file" || directive == "expect-file") {
      const auto [path, quoted] = SplitFirst(rest);
      if (path.empty()) {
        error = where + "a file needs a path";
        return std::nullopt;
      }
      const std::string path_text(path);
      auto value = text_value(quoted);
      if (!value) return std::nullopt;
      (directive == "file" ? out.files : out.expected_files).push_back(FileText{path_text, *value});
    } else if (directive == "link") {
      const auto [path, name] = SplitFirst(rest);
      if (path.empty() || name.empty()) {
        error = where + "link needs a path and a program";
        return std::nullopt;
      }
      out.links.emplace_back(std::string(path), std::string(name));
    } else if (directive == "eicar") {
      out.eicar_files.emplace_back(rest);
    } else if (directive == "signatures") {
      out.signature_files.emplace_back(rest);
    } else if (directive == "return") {
      // Reads a decimal int, which may carry a minus sign. Empty text or trailing characters are
      // errors.
      const auto result = std::from_chars(rest.data(), rest.data() + rest.size(), out.expected_return);
      if (result.ec != std::errc() || result.ptr != rest.data() + rest.size()) {
        error = where + "return needs a number";
        return std::nullopt;
      }
    } else if (directive == "stdout") {
      auto value = text_value(rest);
      if (!value) return std::nullopt;
      out.expected_stdout = *value;
    } else if (directive == "expect-absent") {
      out.expected_absent.emplace_back(rest);
    } else {
      error = where + "unknown directive " + std::string(directive);
      return std::nullopt;
    }
  }
  if (!have_program) {
    error = "no program named";
    return std::nullopt;
  }
  return out;
}

// Looks only at the folder itself. An error ends the listing early, and sorting gives a stable run
// order.
std::vector<std::string> ListCaseFiles(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".test") out.push_back(it->path().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Keeps the file's stem and replaces every character that is not an ASCII letter or digit with
// "_", so "zip-64.test" gives "zip_64".
std::string CaseName(const std::string& case_path) {
  std::string name = fs::path(case_path).stem().string();
  for (char& c : name) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!keep) c = '_';
  }
  return name;
}

// A file that cannot be read, or a parse error, becomes a single problem, and the case is not run.
std::vector<std::string> RunCaseFile(const std::string& case_path, const RunnerSetup& setup) {
  auto text = ReadWholeFile(case_path);
  if (!text) return {"cannot read " + case_path};
  std::string error;
  auto regress_case = ParseCase(*text, error);
  if (!regress_case) return {case_path + ": " + error};
  return RunCase(*regress_case, setup);
}

// A missing program or link target, or a failed link, returns at once with that single problem and
// without the description.
std::vector<std::string> RunCase(const RegressCase& regress_case, const RunnerSetup& setup) {
  std::vector<std::string> problems;
  testing::TempDrives drives("C");
  const testing::TempDir& dir = drives.dir();
  const std::string root = dir.path();

  auto program = FindProgram(setup, regress_case.program);
  if (!program) return {"program not built: " + regress_case.program};

  for (const std::string& directory : regress_case.directories) dir.MakeDir(directory);
  for (const FileText& file : regress_case.files) dir.WriteFile(file.path, file.content);
  for (const std::string& path : regress_case.eicar_files) dir.WriteFile(path, EicarTestText());
  for (const std::string& path : regress_case.signature_files) dir.WriteFile(path, EicarSignatureDatabase());
  for (const auto& [path, name] : regress_case.links) {
    auto target = FindProgram(setup, name);
    if (!target) return {"program not built: " + name};
    std::error_code ec;
    // Errors creating the parent folders are not reported, since create_symlink below overwrites
    // ec and only its failure counts.
    fs::create_directories(fs::path(dir.Host(path)).parent_path(), ec);
    fs::create_symlink(*target, dir.Host(path), ec);
    if (ec) return {"cannot link " + path};
  }

  // The program sees drive C in the case root and each program folder as a
  // drive of its own on the PATH, and nothing of ours that could change its
  // behaviour.
  std::string drive_map = drives.VariableValue();
  // Program folders get letters P, Q, R and so on in setup order, while the host PATH lists the
  // same folders joined by ':'.
  std::string host_path;
  char letter = 'P';
  for (const std::string& folder : setup.program_folders) {
    drive_map += ";" + std::string(1, letter++) + "=" + folder;
    if (!host_path.empty()) host_path += ':';
    host_path += folder;
  }
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    // Drops PATH, every KORVELIN_ variable and every name the case sets itself, so the case's
    // values replace inherited ones instead of appearing twice.
    if (name == "PATH" || name.substr(0, 9) == "KORVELIN_" || IsSetByCase(regress_case, name)) continue;
    environment.emplace_back(text);
  }
  environment.push_back("PATH=" + host_path);
  // A case that sets KORVELIN_DRIVES itself replaces the computed drive map entirely.
  if (!IsSetByCase(regress_case, "KORVELIN_DRIVES")) environment.push_back("KORVELIN_DRIVES=" + drive_map);
  for (const auto& [name, value] : regress_case.environment) environment.push_back(name + "=" + Substitute(value, root));

  const std::string input_path = root + "/stdin.in";
  const std::string output_path = root + "/stdout.out";
  dir.WriteFile("stdin.in", regress_case.standard_input);
  const int input = open(input_path.c_str(), O_RDONLY | O_CLOEXEC);
  const int output = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);

  SpawnRequest request;
  request.program = *program;
  for (const std::string& argument : regress_case.arguments) request.arguments.push_back(Substitute(argument, root));
  request.stdin_fd = input;
  request.stdout_fd = output;
  request.working_directory = dir.Host(regress_case.start_dir);
  request.environment = std::move(environment);
  const SpawnOutcome outcome = RunProcess(request);
  if (input >= 0) close(input);
  if (output >= 0) close(output);

  // The exit status is compared only when the program exited. Otherwise the problem is the signal
  // or the errno of the failed start.
  if (!outcome.Exited()) {
    problems.push_back(outcome.kind == SpawnOutcome::Kind::kSignalled
                           ? "died by signal " + std::to_string(outcome.signal)
                           : "could not start: errno " + std::to_string(outcome.start_errno));
  } else if (outcome.exit_status != regress_case.expected_return) {
    problems.push_back("returned " + std::to_string(outcome.exit_status) + ", expected " +
                       std::to_string(regress_case.expected_return));
  }
  // A missing output file counts as empty output.
  const std::string standard_output = ReadWholeFile(output_path).value_or("");
  // Standard output is compared only when the case gives a stdout directive.
  if (regress_case.expected_stdout) {
    const std::string expected = Substitute(*regress_case.expected_stdout, root);
    if (standard_output != expected)
      problems.push_back("standard output " + Escaped(standard_output) + ", expected " + Escaped(expected));
  }
  for (const FileText& file : regress_case.expected_files) {
    const std::string expected = Substitute(file.content, root);
    auto content = ReadWholeFile(dir.Host(file.path));
    if (!content) {
      problems.push_back(file.path + " missing, expected " + Escaped(expected));
    } else if (*content != expected) {
      problems.push_back(file.path + " holds " + Escaped(*content) + ", expected " + Escaped(expected));
    }
  }
  for (const std::string& path : regress_case.expected_absent) {
    if (dir.Exists(path)) problems.push_back(path + " exists, expected absent");
  }
  // The description heads the list only when there is at least one problem, so an empty list still
  // means the case passed.
  if (!problems.empty() && !regress_case.description.empty()) problems.insert(problems.begin(), regress_case.description);
  return problems;
}

}  // namespace korvelin::regress
