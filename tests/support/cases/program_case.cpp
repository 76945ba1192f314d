/*
 * Parses one-directive-a-line case files for the archive programs into ProgramCase and runs each
 * case against a fresh temporary drive C, reporting failures through GoogleTest. ParseProgramCase
 * decodes values with Unescape. RunProgramCase first builds the drive from fixtures, texts,
 * directories, read-only marks and preset dates, recording the exact input bytes. Run then forks
 * the program with redirected standard streams and resource limits. Last come the checks on exit
 * status, screen lines, the drive's tree, contents, modes and archives. CheckArchive reads
 * archives back first with the project's layout reader and then with libzip, and both the prefix
 * check and the unchanged check compare against the recorded inputs.
 */
#include "tests/support/cases/program_case.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "outside/zipkit/banners.h"
#include "outside/zipkit/central_directory.h"
#include "tests/support/zipkit/fixtures.h"
#include "tests/support/temp_dir.h"

namespace korvelin::zipkit::testing {
namespace fs = std::filesystem;

namespace {

// Splits at spaces, skipping runs of them, and unescapes each word, so a space inside a word must
// be written \s: "a  b\sc" gives {"a", "b c"}. Empty or all-space text gives no words.
std::vector<std::string> SplitWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) words.push_back(Unescape(text.substr(start, i - start)));
  }
  return words;
}

// The path runs to the first space and is taken raw, while the rest is unescaped. With no space
// the rest is empty. "UP/DEL.LST A.TXT\r\n" gives {"UP/DEL.LST", "A.TXT" followed by CR LF}.
std::pair<std::string, std::string> PathAndRest(std::string_view text) {
  const size_t space = text.find(' ');
  if (space == std::string_view::npos) return {std::string(text), {}};
  return {std::string(text.substr(0, space)), Unescape(text.substr(space + 1))};
}

// The whole text must be digits of the base: empty text, a sign, trailing characters ("12x") or a
// value beyond unsigned long give nullopt.
std::optional<unsigned long> Number(std::string_view text, int base = 10) {
  unsigned long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Keeps printable ASCII except the backslash and writes every other byte as \xHH in upper-case
// hex, so "A\r\n" shows as "A\x0D\x0A". The output only uses the \xHH escape, which Unescape reads
// back, and GoogleTest messages then show control bytes visibly.
std::string Printable(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && b != '\\') {
      out.push_back(c);
    } else {
      // "\xHH" plus its terminating NUL needs 5 bytes, so 8 is enough.
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
}

// Lists every entry under root relative to it, sorted, with a trailing "/" on real directories. A
// drive holding UP/A.TXT gives {"UP/", "UP/A.TXT"}. An error ends the walk and returns what was
// gathered so far.
std::vector<std::string> Tree(const std::string& root) {
  std::vector<std::string> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::string rel = fs::relative(it->path(), root, ec).string();
    // is_directory follows links, so the symlink test keeps a link to a directory listed without
    // the slash.
    if (it->is_directory(ec) && !it->is_symlink(ec)) rel += "/";
    entries.push_back(rel);
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// exit_code stays -1 unless the child exited normally, and signal stays 0 unless a signal ended
// it.
struct RunResult {
  int exit_code = -1;
  int signal = 0;
  std::string out;
  std::string err;
};

// The child gets only a fixed environment: drive C mapped to drive_root, a fixed PATH,
// ASAN_OPTIONS passed through when set, then the case's own variables. Standard input, output and
// error go through files in scratch, which are read back after the child ends.
RunResult Run(const ProgramCase& c, const std::string& program, const std::string& drive_root,
              const std::string& scratch) {
  const std::string in_path = scratch + "/stdin.bin";
  const std::string out_path = scratch + "/stdout.bin";
  const std::string err_path = scratch + "/stderr.bin";
  { std::ofstream(in_path, std::ios::binary) << c.stdin_text; }
  std::vector<std::string> env_strings = {"KORVELIN_DRIVES=C=" + drive_root, "PATH=/usr/bin:/bin"};
  if (const char* asan = getenv("ASAN_OPTIONS")) env_strings.push_back(std::string("ASAN_OPTIONS=") + asan);
  for (const auto& [name, value] : c.env) env_strings.push_back(name + "=" + value);
  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), c.args.begin(), c.args.end());
  std::vector<char*> argv, envp;
  // argv and envp point into the strings' own buffers, so those vectors must stay alive and
  // unchanged until execve.
  for (auto& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  // The case's cwd is relative to the drive root, and an empty one starts at the root itself.
  const std::string cwd = c.cwd.empty() ? drive_root : drive_root + "/" + c.cwd;

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(in_path.c_str(), O_RDONLY);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // A failed open or chdir ends the child with 127, the same code as a failed execve.
    if (in < 0 || out < 0 || err < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // A runaway program dies of its CPU limit instead of hanging the test.
    const rlimit cpu{60, 60};
    // Soft and hard limits are both 60 seconds of CPU time, and reaching them ends the child by a
    // signal, which the caller reports as a failure.
    setrlimit(RLIMIT_CPU, &cpu);
    if (c.file_size_limit) {
      signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails with EFBIG, as on a full disk
      const rlimit fsize{*c.file_size_limit, *c.file_size_limit};
      setrlimit(RLIMIT_FSIZE, &fsize);
    }
    if (c.memory_limit) {
      // RLIMIT_AS caps the address space in bytes, so allocations beyond memory_limit fail inside
      // the program.
      const rlimit as{*c.memory_limit, *c.memory_limit};
      setrlimit(RLIMIT_AS, &as);
    }
    // execve searches no PATH, so argv[0] must already be the full path built by the caller.
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  RunResult result;
  int status = 0;
  // Waiting restarts when a signal interrupts it.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.out = ReadHostFile(out_path);
  result.err = ReadHostFile(err_path);
  return result;
}

// Splits at LF and strips a CR only where it directly precedes the LF. Any line without CR, or a
// final piece without LF, clears all_crlf. "A\r\nB\n" gives {"A", "B"} with all_crlf false. Empty
// output gives no lines and leaves all_crlf true.
std::vector<std::string> ScreenLines(const std::string& out, bool& all_crlf) {
  std::vector<std::string> lines;
  all_crlf = true;
  size_t start = 0;
  while (start < out.size()) {
    const size_t nl = out.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(out.substr(start));
      all_crlf = false;
      break;
    }
    // The nl == start test keeps out[nl - 1] from reading before the current line when the line is
    // empty.
    if (nl == start || out[nl - 1] != '\r') {
      all_crlf = false;
      lines.push_back(out.substr(start, nl - start));
    } else {
      lines.push_back(out.substr(start, nl - start - 1));
    }
    start = nl + 1;
  }
  return lines;
}

// readable is set only once libzip opens the archive and cleared by any member that fails to read.
// comment and prefix come from the layout reader even when libzip fails, and failure holds the
// reason for the last problem found.
struct ArchiveCheck {
  bool readable = false;
  std::vector<std::string> names;
  std::string comment;
  uint64_t prefix = 0;
  std::string failure;
};

// Reads an archive back with libzip alone (an independent reader), every
// member's data with its CRC.
ArchiveCheck CheckArchive(const std::string& path) {
  ArchiveCheck check;
  const std::string bytes = ReadHostFile(path);
  MemoryRandomAccess memory(bytes);
  // The project's own layout and local-header checks run first, and a failure there returns before
  // libzip is tried.
  auto layout = ReadArchiveLayout(memory);
  if (!layout) {
    check.failure = "layout: " + std::string(FaultText(layout.fault()));
    return check;
  }
  if (!CheckLocalHeaders(memory, *layout).ok()) {
    check.failure = "local headers";
    return check;
  }
  check.comment = layout->comment;
  check.prefix = layout->PrefixBytes();
  // libzip reads data put in front without adjusted offsets only through a
  // window that starts where the archive does.
  zip_error_t error;
  zip_error_init(&error);
  // The source starts at layout->base, and a length of 0 reaches to the end of the file.
  // ZIP_CHECKCONS asks libzip for extra consistency checks when opening.
  zip_source_t* source = zip_source_file_create(path.c_str(), layout->base, 0, &error);
  zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
  if (archive == nullptr) {
    // A source that zip_open_from_source rejected is still owned here and must be freed.
    if (source) zip_source_free(source);
    check.failure = std::string("libzip: ") + zip_error_strerror(&error);
    zip_error_fini(&error);
    return check;
  }
  zip_error_fini(&error);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  check.readable = true;
  std::vector<char> buffer(65536);
  for (zip_int64_t i = 0; i < count; ++i) {
    // ZIP_FL_ENC_RAW returns names as stored, without conversion, so they compare byte for byte
    // with the expected member names.
    check.names.push_back(zip_get_name(archive, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW));
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    zip_int64_t got = file ? 0 : -1;
    // Reading each member to its end makes libzip verify its CRC, and a mismatch or read error
    // leaves got negative. got starts at -1 when the member cannot be opened, so that counts as a
    // failure too.
    while (file && (got = zip_fread(file, buffer.data(), buffer.size())) > 0) {
    }
    // A bad member does not stop the loop: later members are still read and their names collected.
    if (got < 0) {
      check.readable = false;
      check.failure = "member " + check.names.back() + " does not read back";
    }
    if (file) zip_fclose(file);
  }
  zip_discard(archive);
  return check;
}

}  // namespace

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out.push_back(text[i]);
      continue;
    }
    const char next = text[++i];
    switch (next) {
      case 'r': out.push_back('\r'); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case 's': out.push_back(' '); break;
      case '\\': out.push_back('\\'); break;
      case 'x':
        if (i + 2 < text.size()) {
          if (auto value = Number(text.substr(i + 1, 2), 16)) {
            out.push_back(static_cast<char>(*value));
            i += 2;
            break;
          }
        }
        out += "\\x";
        break;
      default:
        out.push_back('\\');
        out.push_back(next);
    }
  }
  return out;
}

// Splits at LF, dropping a CR at each line's end. Blank and "#" lines are skipped. The first
// comment line longer than two characters gives the description, without its first two characters
// ("# Checks" gives "Checks"). List directives append, while program, args, cwd and exit overwrite
// earlier values. Errors name the 1-based line.
std::optional<ProgramCase> ParseProgramCase(std::string_view text, std::string& error) {
  ProgramCase c;
  size_t start = 0;
  int line_number = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') {
      if (line.size() > 2 && c.description.empty()) c.description = std::string(line.substr(2));
      continue;
    }
    const size_t space = line.find(' ');
    const std::string_view directive = line.substr(0, space);
    const std::string_view rest = space == std::string_view::npos ? std::string_view{} : line.substr(space + 1);
    // Returns std::nullopt, which converts to an empty optional<ProgramCase> at each return
    // bad(...).
    auto bad = [&](std::string_view why) {
      error = "line " + std::to_string(line_number) + ": " + std::string(why);
      return std::nullopt;
    };
    if (directive == "program") {
      c.program = std::string(rest);
    } else if (directive == "args") {
      c.args = SplitWords(rest);
    } else if (directive == "cwd") {
      c.cwd = std::string(rest);
    } else if (directive == "fixture") {
      auto [path, name] = PathAndRest(rest);
      c.fixtures.emplace_back(path, name);
    } else if (directive == "text") {
      c.texts.push_back(PathAndRest(rest));
    } else if (directive == "mkdir") {
      c.directories.emplace_back(rest);
    } else if (directive == "readonly") {
      c.read_only.emplace_back(rest);
    } else if (directive == "env") {
      const std::string value = Unescape(rest);
      const size_t eq = value.find('=');
      if (eq == std::string::npos) return bad("env needs NAME=VALUE");
      c.env.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else if (directive == "stdin") {
      // Successive stdin lines are joined with no separator, so line breaks must be written as \r
      // or \n.
      c.stdin_text += Unescape(rest);
    } else if (directive == "stdin-repeat") {
      const size_t blank = rest.find(' ');
      auto times = Number(rest.substr(0, blank));
      // The count is required and so is the text after it. "stdin-repeat 3 ab" adds "ababab", a
      // count of 0 adds nothing, and "stdin-repeat 3" alone is an error.
      if (!times || blank == std::string_view::npos) return bad("stdin-repeat needs a count and a text");
      const std::string piece = Unescape(rest.substr(blank + 1));
      for (unsigned long i = 0; i < *times; ++i) c.stdin_text += piece;
    } else if (directive == "limit") {
      const auto words = SplitWords(rest);
      if (words.size() != 2) return bad("limit needs a kind and a number");
      auto value = Number(words[1]);
      if (!value) return bad("limit needs a number");
      if (words[0] == "file-size") c.file_size_limit = value;
      else if (words[0] == "memory") c.memory_limit = value;
      else return bad("unknown limit");
    } else if (directive == "exit") {
      auto value = Number(rest);
      if (!value) return bad("exit needs a number");
      c.exit_code = static_cast<int>(*value);
    } else if (directive == "line") {
      // A case with no line directive skips the exact-lines check, while a single one makes the
      // full list after the banner mandatory.
      if (!c.lines) c.lines.emplace();
      c.lines->push_back(Unescape(rest));
    } else if (directive == "has-line") {
      c.has_lines.push_back(Unescape(rest));
    } else if (directive == "tree") {
      if (!c.tree) c.tree.emplace();
      // Tree paths are taken raw, and directories must be written with their trailing "/" to match
      // Tree.
      c.tree->emplace_back(rest);
    } else if (directive == "content") {
      c.contents.push_back(PathAndRest(rest));
    } else if (directive == "unchanged") {
      c.unchanged.emplace_back(rest);
    } else if (directive == "mode") {
      auto [path, mode] = PathAndRest(rest);
      // The mode is read in base 8, so "644" becomes 420, which is compared with the file's
      // permission bits.
      auto value = Number(mode, 8);
      if (!value) return bad("mode needs an octal number");
      c.modes.emplace_back(path, static_cast<unsigned>(*value));
    } else if (directive == "members") {
      auto words = SplitWords(rest);
      if (words.empty()) return bad("members needs a path");
      // The archive path comes from SplitWords, so unlike other directives' paths it is unescaped.
      const std::string path = words.front();
      words.erase(words.begin());
      c.members.emplace_back(path, words);
    } else if (directive == "comment") {
      c.comments.push_back(PathAndRest(rest));
    } else if (directive == "archive-ok") {
      c.archives_ok.emplace_back(rest);
    } else if (directive == "keeps-prefix") {
      c.prefixes_kept.emplace_back(rest);
    } else if (directive == "date-kept") {
      c.dates_kept.emplace_back(rest);
    } else {
      return bad("unknown directive " + std::string(directive));
    }
  }
  // program is the only required directive.
  if (c.program.empty()) {
    error = "no program";
    return std::nullopt;
  }
  return c;
}

// Looks only at the directory itself, not below it, and a missing directory gives an empty list.
// Sorting fixes the order in which cases run.
std::vector<std::string> CaseFiles(const std::string& directory) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(directory, ec))
    if (entry.path().extension() == ".case") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Each ASSERT failure returns from this function only, skipping the rest of this case.
void RunProgramCase(const ProgramCase& c, const std::string& dosbin_dir) {
  korvelin::testing::TempDrives drives("C");
  const std::string root = drives.Root('C');
  const std::string scratch = drives.dir().Host("scratch");
  fs::create_directories(scratch);
  fs::create_directories(root);
  auto host = [&](const std::string& rel) { return root + "/" + rel; };

  // These are the bytes written before the run, which the unchanged and keeps-prefix checks
  // compare against.
  std::vector<std::pair<std::string, std::string>> inputs;  // path, bytes
  for (const auto& [path, name] : c.fixtures) {
    auto bytes = MakeFixture(name);
    // An unknown fixture ends the case before the program runs.
    ASSERT_TRUE(bytes.has_value()) << "unknown fixture " << name;
    drives.dir().WriteFile("C/" + path, *bytes);
    inputs.emplace_back(path, *bytes);
  }
  for (const auto& [path, content] : c.texts) {
    drives.dir().WriteFile("C/" + path, content);
    inputs.emplace_back(path, content);
  }
  for (const std::string& dir : c.directories) fs::create_directories(host(dir));
  // The mode is set after the files are written, so setup itself can still write them.
  for (const std::string& path : c.read_only) chmod(host(path).c_str(), 0444);
  // Returns the first recorded input with that exact path, or null when the path was never written
  // as an input.
  auto input_of = [&](const std::string& path) -> const std::string* {
    for (const auto& [p, bytes] : inputs)
      if (p == path) return &bytes;
    return nullptr;
  };
  std::vector<std::pair<std::string, timespec>> dates;
  for (const std::string& path : c.dates_kept) {
    // An old date, so that "kept" cannot pass by chance.
    const timespec times[2] = {{0, UTIME_OMIT}, {849787200, 0}};
    // UTIME_OMIT leaves the access time alone, so only the modification time is set.
    utimensat(AT_FDCWD, host(path).c_str(), times, 0);
    dates.emplace_back(path, times[1]);
  }

  const RunResult result = Run(c, dosbin_dir + "/" + c.program, root, scratch);
  // Every failure below carries the program's screen output, escaped.
  SCOPED_TRACE("screen output:\n" + Printable(result.out));
  EXPECT_EQ(result.signal, 0) << "killed by signal; stderr: " << result.err;
  // The exit status is checked only when the case gives one, but a signal or any standard-error
  // output always fails.
  if (c.exit_code) {
    EXPECT_EQ(result.exit_code, *c.exit_code) << "stderr: " << result.err;
  }
  EXPECT_EQ(result.err, "") << "nothing may go to standard error";

  bool all_crlf = false;
  const std::vector<std::string> lines = ScreenLines(result.out, all_crlf);
  EXPECT_TRUE(all_crlf) << "every screen line ends in CR LF";
  // PKZIP.EXE expects kZipBanner, and any other program expects kUnzipBanner.
  const std::string_view banner = c.program == "PKZIP.EXE" ? kZipBanner : kUnzipBanner;
  // Asserting first keeps lines.front() from reading an empty vector.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), banner);
  if (c.lines) {
    // Both sides go through Printable so that a mismatch shows control bytes.
    const std::vector<std::string> after(lines.begin() + 1, lines.end());
    std::vector<std::string> shown_after, shown_want;
    for (const auto& l : after) shown_after.push_back(Printable(l));
    for (const auto& l : *c.lines) shown_want.push_back(Printable(l));
    EXPECT_EQ(shown_after, shown_want);
  }
  // Each has-line must equal a whole screen line, with its CR already stripped, anywhere including
  // the banner.
  for (const std::string& want : c.has_lines)
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << "missing line: " << Printable(want);

  if (c.tree) {
    // Both sides are sorted, so the order of the tree directives does not matter.
    std::vector<std::string> want = *c.tree;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Tree(root), want) << "the drive must hold exactly these entries";
  }
  for (const auto& [path, content] : c.contents) {
    EXPECT_EQ(Printable(ReadHostFile(host(path))), Printable(content)) << path;
  }
  for (const std::string& path : c.unchanged) {
    const std::string* before = input_of(path);
    ASSERT_NE(before, nullptr) << path << " is no input";
    // Compares with == instead of EXPECT_EQ, so binary contents are not printed on failure.
    EXPECT_TRUE(ReadHostFile(host(path)) == *before) << path << " changed";
  }
  for (const auto& [path, mode] : c.modes) {
    // lstat does not follow links, so a symlink at the path fails the regular-file check.
    struct stat st {};
    ASSERT_EQ(lstat(host(path).c_str(), &st), 0) << path;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << path << " is not a regular file";
    EXPECT_EQ(st.st_mode & 0777, mode) << path;
  }
  for (const auto& [path, names] : c.members) {
    // Names must match in central-directory order, and a member that fails to read also fails
    // readable.
    const ArchiveCheck check = CheckArchive(host(path));
    EXPECT_TRUE(check.readable) << path << ": " << check.failure;
    EXPECT_EQ(check.names, names) << path;
  }
  for (const auto& [path, comment] : c.comments) {
    const ArchiveCheck check = CheckArchive(host(path));
    EXPECT_EQ(Printable(check.comment), Printable(comment)) << path;
  }
  for (const std::string& path : c.archives_ok) {
    const ArchiveCheck check = CheckArchive(host(path));
    EXPECT_TRUE(check.readable) << path << ": " << check.failure;
  }
  // Measures the prefix on the original input and requires it to be non-zero. It then requires the
  // rewritten archive to read back, to keep the same prefix length and the same leading bytes, and
  // to count offsets from the same base.
  for (const std::string& path : c.prefixes_kept) {
    const std::string* before = input_of(path);
    ASSERT_NE(before, nullptr) << path << " is no input";
    MemoryRandomAccess old_file(*before);
    auto old_layout = ReadArchiveLayout(old_file);
    ASSERT_TRUE(old_layout.ok());
    const uint64_t prefix = old_layout->PrefixBytes();
    ASSERT_GT(prefix, 0u) << path << " has nothing in front";
    const std::string after = ReadHostFile(host(path));
    const ArchiveCheck check = CheckArchive(host(path));
    EXPECT_TRUE(check.readable) << path << ": " << check.failure;
    EXPECT_EQ(check.prefix, prefix) << "the members still begin where the program ends";
    // Nonzero also when after is shorter than the prefix, since the compared lengths then differ.
    EXPECT_TRUE(after.compare(0, prefix, *before, 0, prefix) == 0) << "the program in front changed";
    MemoryRandomAccess new_file(after);
    auto new_layout = ReadArchiveLayout(new_file);
    ASSERT_TRUE(new_layout.ok());
    EXPECT_EQ(new_layout->base, old_layout->base) << "the offsets count from where they did";
  }
  // Only whole seconds of the modification time are compared.
  for (const auto& [path, when] : dates) {
    struct stat st {};
    ASSERT_EQ(stat(host(path).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, when.tv_sec) << path << " lost its date";
  }
}

}  // namespace korvelin::zipkit::testing
