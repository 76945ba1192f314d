/*
 * Runs one case. It builds a fresh case root holding drive C and writes the inputs the case names,
 * remembering their contents. It then starts the program as a child with a controlled environment,
 * limits and a deadline, and checks its status, its output and the files left behind. Each
 * mismatch becomes one readable line in a list of problems, and an empty list means the case
 * passed. CheckFiles compares against the remembered inputs, so RunCase must record them before
 * the run.
 */
#include "tests/support/cases/case_runner.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/file_status.h"
#include "tests/support/cases/archive_checks.h"
#include "tests/support/escaped.h"
#include "tests/support/program_run.h"
#include "tests/support/scan/eicar.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zipkit/fixtures.h"

// The inherited environment, which CaseEnvironment filters into the child's.
extern char** environ;

namespace korvelin::testing {
namespace {

namespace fs = std::filesystem;

// A runaway program dies of its CPU limit, a hanging one at the deadline.
constexpr int kCpuSeconds = 60;
constexpr int kDeadlineMs = 120000;
// An old date (December 1996), so that a kept date cannot pass by chance.
constexpr time_t kOldDate = 849787200;

std::string Substitute(std::string text, const std::string& root) {
  const std::string key = "${ROOT}";
  // The search resumes after the inserted root, so a root that itself contains the key is not
  // expanded again: "${ROOT}/x" with root "/tmp/r" gives "/tmp/r/x".
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + root.size())) text.replace(at, key.size(), root);
  return text;
}

// Gives nullopt when the file cannot be opened, so a missing file differs from an empty one in the
// comparisons.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::optional<std::string> FindProgram(const CaseRunnerSetup& setup, const std::string& name) {
  // The first folder, in setup order, that holds a regular file of that name wins.
  for (const std::string& folder : setup.program_folders) {
    const std::string candidate = folder + "/" + name;
    std::error_code ec;
    if (fs::is_regular_file(candidate, ec)) return candidate;
  }
  return std::nullopt;
}

bool IsSetByCase(const ProgramCase& program_case, std::string_view name) {
  return std::any_of(program_case.environment.begin(), program_case.environment.end(),
                     [&](const auto& entry) { return entry.first == name; });
}

// The program sees drive C in the case root and each program folder as a
// drive of its own on the PATH, and nothing of ours that could change its
// behaviour.
std::vector<std::string> CaseEnvironment(const ProgramCase& program_case, const CaseRunnerSetup& setup,
                                         const TempDrives& drives) {
  std::string drive_map = drives.VariableValue();
  std::string host_path;
  // Program folders get drive letters from P on, in order, so a second folder is Q. The same
  // folders joined by ':' make the host PATH.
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
    // Drops the inherited PATH, every KORVELIN_ variable and anything the case sets, so the case's
    // values replace the inherited ones. An entry without '=' is judged with its whole text as the
    // name.
    if (name == "PATH" || name.substr(0, 9) == "KORVELIN_" || IsSetByCase(program_case, name)) continue;
    environment.emplace_back(text);
  }
  environment.push_back("PATH=" + host_path);
  // A case may supply its own drive map in place of this one.
  if (!IsSetByCase(program_case, "KORVELIN_DRIVES")) environment.push_back("KORVELIN_DRIVES=" + drive_map);
  for (const auto& [name, value] : program_case.environment)
    environment.push_back(name + "=" + Substitute(value, drives.dir().path()));
  return environment;
}

// Lines of standard output without their line ends.
std::vector<std::string> OutputLines(std::string_view output) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string_view::npos) end = output.size();
    std::string_view line = output.substr(start, end - start);
    // CR LF and LF endings both give bare lines, a final newline adds no empty line, and empty
    // output gives none: "a\r\nb\n" yields a and b.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

// Every entry below the root, directories ending in "/".
std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> entries;
  std::error_code ec;
  // An error ends the walk quietly, leaving what was listed so far.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string relative = fs::relative(it->path(), root, ec).string();
    // A symlink to a directory is listed without '/', since the iterator does not descend into it.
    if (it->is_directory(ec) && !it->is_symlink(ec)) relative += "/";
    entries.push_back(relative);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// The entries named and every directory above them.
std::vector<std::string> WithParents(const std::vector<std::string>& named) {
  std::vector<std::string> out;
  for (const std::string& entry : named) {
    out.push_back(entry);
    // The test slash + 1 < size stops at a trailing '/', whose entry is already pushed: "a/b/c"
    // adds "a/" and "a/b/", while "a/b/" adds only "a/".
    for (size_t slash = entry.find('/'); slash != std::string::npos && slash + 1 < entry.size();
         slash = entry.find('/', slash + 1))
      out.push_back(entry.substr(0, slash + 1));
  }
  // Sorted and deduplicated so that the list can compare equal to Tree's sorted output.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::string Listed(const std::vector<std::string>& entries) {
  std::string out;
  // Gives "[a b]" for two entries and "[]" for none.
  for (const std::string& entry : entries) out += (out.empty() ? "" : " ") + entry;
  return "[" + out + "]";
}

void CheckFiles(const ProgramCase& c, const TempDir& dir, const std::map<std::string, std::string>& inputs,
                std::vector<std::string>& problems) {
  const std::string root = dir.path();
  for (const CaseText& file : c.expected_files) {
    const std::string expected = Substitute(file.content, root);
    auto content = ReadWholeFile(dir.Host(file.path));
    if (!content) {
      problems.push_back(file.path + " missing, expected " + Escaped(expected));
    } else if (*content != expected) {
      problems.push_back(file.path + " holds " + Escaped(*content) + ", expected " + Escaped(expected));
    }
  }
  for (const std::string& path : c.expected_absent) {
    if (dir.Exists(path)) problems.push_back(path + " exists, expected absent");
  }
  for (const std::string& path : c.expected_unchanged) {
    auto before = inputs.find(path);
    // Only files the case wrote before the run have a remembered content to compare with.
    if (before == inputs.end()) {
      problems.push_back(path + " is no input file");
    } else if (ReadWholeFile(dir.Host(path)) != before->second) {
      problems.push_back(path + " changed");
    }
  }
  for (const auto& [path, mode] : c.expected_modes) {
    // Links are not followed, so a link is reported as not a regular file. Only the 0777 bits are
    // compared, so setuid and similar bits are ignored.
    const auto status = StatPath(dir.Host(path), FollowLinks::kNo);
    if (!status) {
      problems.push_back(path + " missing, expected mode " + std::to_string(mode));
    } else if (!status->IsRegular()) {
      problems.push_back(path + " is not a regular file");
    } else if ((status->mode & 0777) != mode) {
      char octal[32];
      std::snprintf(octal, sizeof octal, "%o, expected %o", status->mode & 0777, mode);
      problems.push_back(path + " has mode " + octal);
    }
  }
  if (c.expected_tree) {
    const std::vector<std::string> expected = WithParents(*c.expected_tree);
    const std::vector<std::string> found = Tree(root);
    if (found != expected) problems.push_back("the case root holds " + Listed(found) + ", expected " + Listed(expected));
  }
  for (const auto& [path, names] : c.expected_members) {
    // A read failure and a different name list are reported separately, since names read before a
    // failing member are still collected.
    const ArchiveCheck check = CheckArchive(dir.Host(path));
    if (!check.readable) problems.push_back(path + " does not read back: " + check.failure);
    if (check.names != names) problems.push_back(path + " holds " + Listed(check.names) + ", expected " + Listed(names));
  }
  for (const CaseText& comment : c.expected_comments) {
    const ArchiveCheck check = CheckArchive(dir.Host(comment.path));
    if (check.comment != comment.content)
      problems.push_back(comment.path + " has the comment " + Escaped(check.comment) + ", expected " +
                         Escaped(comment.content));
  }
  for (const std::string& path : c.expected_archives_ok) {
    const ArchiveCheck check = CheckArchive(dir.Host(path));
    if (!check.readable) problems.push_back(path + " does not read back: " + check.failure);
  }
  for (const std::string& path : c.expected_prefixes_kept) {
    auto before = inputs.find(path);
    if (before == inputs.end()) {
      problems.push_back(path + " is no input file");
      continue;
    }
    // Each difference PrefixChanges finds becomes its own problem line.
    for (const std::string& change : PrefixChanges(before->second, dir.Host(path))) problems.push_back(path + ": " + change);
  }
  for (const std::string& path : c.dates_kept) {
    const auto status = StatPath(dir.Host(path), FollowLinks::kYes);
    // Links are followed here, and only the seconds of the modification time are compared with the
    // date set before the run.
    if (!status || status->modified.seconds != kOldDate) problems.push_back(path + " lost its date");
  }
}

}  // namespace

std::vector<std::string> RunCaseFile(const std::string& case_path, const CaseRunnerSetup& setup) {
  std::string error;
  auto program_case = ReadProgramCase(case_path, error);
  // A case that does not parse yields its error as the only problem.
  if (!program_case) return {error};
  return RunCase(*program_case, setup);
}

std::vector<std::string> RunCase(const ProgramCase& c, const CaseRunnerSetup& setup) {
  // A fresh case root for each run; every path below goes through drives.dir().
  TempDrives drives("C");
  const TempDir& dir = drives.dir();
  const std::string root = dir.path();

  auto program = FindProgram(setup, c.program);
  if (!program) return {"program not built: " + c.program};

  // The case root before the run; what each input file held, for the checks after.
  std::map<std::string, std::string> inputs;
  // Each file written here is remembered for expect-unchanged and expect-prefix-kept.
  auto put = [&](const std::string& path, const std::string& content) {
    dir.WriteFile(path, content);
    inputs[path] = content;
  };
  // Directories come first so that files and fixtures can be placed in them.
  for (const std::string& directory : c.directories) dir.MakeDir(directory);
  for (const CaseText& file : c.files) put(file.path, file.content);
  for (const auto& [path, name] : c.fixtures) {
    auto bytes = zipkit::testing::MakeFixture(name);
    if (!bytes) return {"unknown fixture " + name};
    put(path, *bytes);
  }
  for (const std::string& path : c.eicar_files) put(path, EicarTestText());
  for (const std::string& path : c.signature_files) put(path, EicarSignatureDatabase());
  for (const auto& [path, name] : c.links) {
    auto target = FindProgram(setup, name);
    if (!target) return {"program not built: " + name};
    std::error_code ec;
    // Parent directories are made first. The error code is taken from the symlink call, which
    // clears it on success.
    fs::create_directories(fs::path(dir.Host(path)).parent_path(), ec);
    fs::create_symlink(*target, dir.Host(path), ec);
    if (ec) return {"cannot link " + path};
  }
  // Runs after all writes, so that the files could still be written before they are made
  // read-only.
  for (const std::string& path : c.read_only) chmod(dir.Host(path).c_str(), 0444);
  for (const std::string& path : c.dates_kept) {
    // UTIME_OMIT leaves the access time alone; only the modification time is set to kOldDate.
    const timespec times[2] = {{0, UTIME_OMIT}, {kOldDate, 0}};
    utimensat(AT_FDCWD, dir.Host(path).c_str(), times, 0);
  }

  ChildRequest request;
  // argv[0] is the program's host path, and the case's arguments get ${ROOT} replaced.
  request.argv = {*program};
  for (const std::string& argument : c.arguments) request.argv.push_back(Substitute(argument, root));
  // The child sees only the list that CaseEnvironment builds.
  request.environment_base = EnvironmentBase::kNone;
  request.environment = CaseEnvironment(c, setup, drives);
  request.working_directory = dir.Host(c.start_dir);
  request.input = c.standard_input;
  request.output = ChildOutput::kSeparate;
  request.timeout_ms = kDeadlineMs;
  request.limits.cpu_seconds = kCpuSeconds;
  request.limits.file_size_bytes = c.file_size_limit;
  request.limits.address_space_bytes = c.memory_limit;
  const ChildResult result = RunChild(request);

  std::vector<std::string> problems;
  // At most one status problem is reported: the exit code is compared only when the program
  // started, ended in time and was not killed by a signal.
  if (result.timed_out) {
    problems.push_back("still running after " + std::to_string(kDeadlineMs / 1000) + " seconds");
  } else if (result.start_errno != 0) {
    problems.push_back("could not start: errno " + std::to_string(result.start_errno));
  } else if (result.signal != 0) {
    problems.push_back("died by signal " + std::to_string(result.signal));
  } else if (result.exit_code != c.expected_return) {
    problems.push_back("returned " + std::to_string(result.exit_code) + ", expected " + std::to_string(c.expected_return));
  }
  // Standard error is always compared, and a case without a stderr directive expects it to be
  // empty.
  const std::string expected_error = Substitute(c.expected_stderr.value_or(""), root);
  if (result.error_output != expected_error)
    problems.push_back("standard error " + Escaped(result.error_output) + ", expected " + Escaped(expected_error));
  if (c.expected_stdout) {
    const std::string expected = Substitute(*c.expected_stdout, root);
    if (result.output != expected)
      problems.push_back("standard output " + Escaped(result.output) + ", expected " + Escaped(expected));
  }
  // Lines are matched whole, anywhere in the output.
  const std::vector<std::string> lines = OutputLines(result.output);
  for (const std::string& wanted : c.expected_stdout_lines) {
    const std::string line = Substitute(wanted, root);
    if (std::find(lines.begin(), lines.end(), line) == lines.end())
      problems.push_back("no line " + Escaped(line) + " in standard output");
  }
  // An optional extra check supplied by the setup, given the case and its standard output.
  if (setup.convention) {
    for (std::string& problem : setup.convention(c, result.output)) problems.push_back(std::move(problem));
  }
  // File checks run even when the program failed, so every difference is reported at once.
  CheckFiles(c, dir, inputs, problems);

  if (!problems.empty()) {
    // On failure the description leads the list and the full standard output closes it.
    if (!c.description.empty()) problems.insert(problems.begin(), c.description);
    problems.push_back("standard output was " + Escaped(result.output));
  }
  return problems;
}

}  // namespace korvelin::testing
