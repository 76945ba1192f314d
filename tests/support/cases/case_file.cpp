/*
 * Turns the text of a case file into a ProgramCase, one directive a line, and finds case files on
 * disk. Helpers split lines, split off the first word, unquote C-like escaped texts, split
 * argument words and parse whole numbers. ParseProgramCase drives them line by line, filling
 * fields in file order and stopping at the first bad line with a message that names it. A text
 * value is either quoted on the line or a block that takes the following lines up to "end", so a
 * helper advances the shared line index.
 */
#include "tests/support/cases/case_file.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "platform/text_toolkit.h"

namespace korvelin::testing {
namespace {

namespace fs = std::filesystem;

// Case lines may end in CR LF.
std::string_view TrimBlanks(std::string_view text) { return Trim(text, TrimEnds::kBoth, " \t\r"); }

// Returns the first blank-separated word and the trimmed rest: 'file  a.txt  "x"' gives 'file' and
// 'a.txt  "x"', and a single word gives an empty rest.
std::pair<std::string_view, std::string_view> SplitFirst(std::string_view text) {
  text = TrimBlanks(text);
  const size_t blank = text.find_first_of(" \t");
  if (blank == std::string_view::npos) return {text, {}};
  return {text.substr(0, blank), TrimBlanks(text.substr(blank + 1))};
}

// Gives the value of one hex digit in either case, or -1, which Unquote treats as a bad escape.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A quoted text with C-like escapes; nullopt when it is not one.
std::optional<std::string> Unquote(std::string_view text) {
  if (text.size() < 2 || text.front() != '"' || text.back() != '"') return std::nullopt;
  text = text.substr(1, text.size() - 2);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') return std::nullopt;  // a quote inside must be escaped
    if (text[i] != '\\') {
      out.push_back(text[i]);
      continue;
    }
    // A backslash as the last character has nothing to escape.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case 'r': out.push_back('\r'); break;
      case 'n': out.push_back('\n'); break;
      case 't': out.push_back('\t'); break;
      case '\\': out.push_back('\\'); break;
      case '"': out.push_back('"'); break;
      case 'x': {
        // Exactly two hex digits must follow: "\x41" gives 4*16+1 = 65, while "\x4" or "\x4g"
        // fails.
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        out.push_back(static_cast<char>(high * 16 + low));
        // Skips both digits; the loop's ++i then steps past the second one.
        i += 2;
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return out;
}

// Words separated by blanks; a word in double quotes may hold blanks and escapes.
std::optional<std::vector<std::string>> Words(std::string_view text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == text.size()) break;
    size_t end = i;
    if (text[i] == '"') {
      // Finds the closing quote, skipping the character after each backslash so that an escaped
      // quote does not end the word. Unquote then checks the escapes themselves.
      for (++end; end < text.size() && text[end] != '"'; ++end) {
        if (text[end] == '\\') ++end;
      }
      if (end >= text.size()) return std::nullopt;
      auto word = Unquote(text.substr(i, end + 1 - i));
      if (!word) return std::nullopt;
      out.push_back(*word);
      // A closing quote ends the word even with no blank after it, so the next word starts right
      // there.
      i = end + 1;
      continue;
    }
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    out.emplace_back(text.substr(i, end - i));
    i = end;
  }
  return out;
}

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text, int base = 10) {
  Number value{};
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Rejects empty text, a leading '+' or blank, overflow and any trailing characters: "12x" and ""
  // both give nullopt.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string current;
  for (char c : text) {
    if (c == '\n') {
      // A CR before LF is dropped so that CR LF files read the same as LF files.
      if (!current.empty() && current.back() == '\r') current.pop_back();
      lines.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  // A final line without LF is kept, but an empty one is not, so a trailing newline adds no empty
  // line.
  if (!current.empty()) lines.push_back(std::move(current));
  return lines;
}

}  // namespace

std::optional<ProgramCase> ParseProgramCase(std::string_view text, std::string& error) {
  ProgramCase out;
  const std::vector<std::string> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = TrimBlanks(lines[i]);
    if (line.empty() || line.front() == '#') continue;
    const auto [directive, rest] = SplitFirst(line);
    // Line numbers in messages count the split lines from 1.
    const std::string where = "line " + std::to_string(i + 1) + ": ";
    // Stores the message with its line prefix and yields the nullopt that the caller returns at
    // once.
    auto bad = [&](const std::string& why) -> std::optional<ProgramCase> {
      error = where + why;
      return std::nullopt;
    };

    // A value given as a quoted text, or as the block of lines that follows.
    auto text_value = [&](std::string_view quoted) -> std::optional<std::string> {
      // A quoted value must be the whole rest of the line. error is set here, so callers only
      // return nullopt.
      if (!quoted.empty()) {
        auto value = Unquote(quoted);
        if (!value) error = where + "bad quoted text";
        return value;
      }
      std::string block;
      // Advances the outer loop's i, so the block's lines are not read as directives and the outer
      // ++i steps past "end". Block lines are not trimmed, the terminator must be exactly "end",
      // and each line gets CR LF: a block of "a" and "b" yields "a\r\nb\r\n".
      for (++i; i < lines.size(); ++i) {
        if (lines[i] == "end") return block;
        block += lines[i] + "\r\n";
      }
      error = where + "block without \"end\"";
      return std::nullopt;
    };
    // A path, then a text.
    auto path_and_text = [&](std::vector<CaseText>& into) {
      const auto [path, quoted] = SplitFirst(rest);
      if (path.empty()) {
        error = where + "a path is needed";
        return false;
      }
      const std::string path_text(path);
      auto value = text_value(quoted);
      if (!value) return false;
      into.push_back(CaseText{path_text, *value});
      return true;
    };
    auto path_and_word = [&](std::vector<std::pair<std::string, std::string>>& into) {
      const auto [path, word] = SplitFirst(rest);
      // Both words are required. SplitFirst splits only once, so anything after the second blank
      // stays in the name.
      if (path.empty() || word.empty()) {
        error = where + std::string(directive) + " needs a path and a name";
        return false;
      }
      into.emplace_back(std::string(path), std::string(word));
      return true;
    };

    if (directive == "description") {
      out.description = std::string(rest);
    } else if (directive == "program") {
      out.program = std::string(rest);
    } else if (directive == "args") {
      auto words = Words(rest);
      if (!words) return bad("bad quoted argument");
      // Each args line appends its words in order.
      out.arguments.insert(out.arguments.end(), words->begin(), words->end());
    } else if (directive == "cwd") {
      out.start_dir = std::string(rest);
    } else if (directive == "env") {
      const auto [name, value] = SplitFirst(rest);
      if (name.empty()) return bad("env needs a name");
      // The value may be empty and keeps its inner blanks as written.
      out.environment.emplace_back(std::string(name), std::string(value));
    } else if (directive == "stdin") {
      auto value = text_value(rest);
      if (!value) return std::nullopt;
      out.standard_input += *value;
    } else if (directive == "stdin-repeat") {
      const auto [count, quoted] = SplitFirst(rest);
      const auto times = ParseNumber<unsigned long>(count);
      // Requiring a quoted text keeps text_value from taking the block form here; a count of 0
      // adds nothing.
      if (!times || quoted.empty()) return bad("stdin-repeat needs a count and a quoted text");
      auto piece = text_value(quoted);
      if (!piece) return std::nullopt;
      for (unsigned long k = 0; k < *times; ++k) out.standard_input += *piece;
    } else if (directive == "limit") {
      const auto [kind, number] = SplitFirst(rest);
      // Numbers are decimal with no unit. A missing number fails before the kind is looked at, so
      // "limit foo" reports a missing number.
      const auto value = ParseNumber<uint64_t>(number);
      if (!value) return bad("limit needs a kind and a number");
      if (kind == "file-size") {
        out.file_size_limit = value;
      } else if (kind == "memory") {
        out.memory_limit = value;
      } else {
        return bad("unknown limit " + std::string(kind));
      }
    } else if (directive == "mkdir") {
      out.directories.emplace_back(rest);
    } else if (directive == "file") {
      if (!path_and_text(out.files)) return std::nullopt;
    } else if (directive == "fixture") {
      if (!path_and_word(out.fixtures)) return std::nullopt;
    } else if (directive == "link") {
      if (!path_and_word(out.links)) return std::nullopt;
    } else if (directive == "eicar") {
      out.eicar_files.emplace_back(rest);
    } else if (directive == "signatures") {
      out.signature_files.emplace_back(rest);
    } else if (directive == "readonly") {
      out.read_only.emplace_back(rest);
    } else if (directive == "date-kept") {
      out.dates_kept.emplace_back(rest);
    } else if (directive == "return") {
      const auto value = ParseNumber<int>(rest);
      if (!value) return bad("return needs a number");
      out.expected_return = *value;
    } else if (directive == "stdout") {
      auto value = text_value(rest);
      if (!value) return std::nullopt;
      // value_or leaves the field unset, and so unchecked, until the first stdout directive; each
      // further one is appended.
      out.expected_stdout = out.expected_stdout.value_or("") + *value;
    } else if (directive == "stdout-line") {
      auto value = Unquote(rest);
      if (!value) return bad("stdout-line needs a quoted text");
      out.expected_stdout_lines.push_back(*value);
    } else if (directive == "stderr") {
      auto value = text_value(rest);
      if (!value) return std::nullopt;
      out.expected_stderr = out.expected_stderr.value_or("") + *value;
    } else if (directive == "expect-file") {
      if (!path_and_text(out.expected_files)) return std::nullopt;
    } else if (directive == "expect-absent") {
      out.expected_absent.emplace_back(rest);
    } else if (directive == "expect-unchanged") {
      out.expected_unchanged.emplace_back(rest);
    } else if (directive == "expect-mode") {
      const auto [path, mode] = SplitFirst(rest);
      // The mode is read in base 8: "644" gives 6*64+4*8+4 = 420.
      const auto value = ParseNumber<unsigned>(mode, 8);
      if (path.empty() || !value) return bad("expect-mode needs a path and an octal number");
      out.expected_modes.emplace_back(std::string(path), *value);
    } else if (directive == "expect-tree") {
      if (rest.empty()) return bad("expect-tree needs a path");
      // The list exists once any expect-tree line is given, and its existence is what turns the
      // tree check on.
      if (!out.expected_tree) out.expected_tree.emplace();
      out.expected_tree->emplace_back(rest);
    } else if (directive == "expect-members") {
      auto words = Words(rest);
      // The first word is the archive path and the rest are its member names; a path with no names
      // expects an archive with no members.
      if (!words || words->empty()) return bad("expect-members needs a path");
      const std::string path = words->front();
      words->erase(words->begin());
      out.expected_members.emplace_back(path, *words);
    } else if (directive == "expect-comment") {
      if (!path_and_text(out.expected_comments)) return std::nullopt;
    } else if (directive == "expect-archive-ok") {
      out.expected_archives_ok.emplace_back(rest);
    } else if (directive == "expect-prefix-kept") {
      out.expected_prefixes_kept.emplace_back(rest);
    } else {
      return bad("unknown directive " + std::string(directive));
    }
  }
  // Checked after all lines, so this message has no line number.
  if (out.program.empty()) {
    error = "no program named";
    return std::nullopt;
  }
  return out;
}

std::optional<ProgramCase> ReadProgramCase(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  auto program_case = ParseProgramCase(text.str(), error);
  if (!program_case) error = path + ": " + error;
  return program_case;
}

std::vector<std::string> ListCaseFiles(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // An unreadable or missing folder ends the walk quietly with what was found so far, possibly
  // nothing. Only direct entries are listed.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".test") out.push_back(it->path().string());
  }
  // Sorting gives a fixed order, which directory iteration does not.
  std::sort(out.begin(), out.end());
  return out;
}

std::string CaseName(std::string_view words) {
  std::string name(words);
  for (char& c : name) {
    // Works byte by byte, so a multi-byte character becomes several '_': "a-b c" gives "a_b_c".
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!keep) c = '_';
  }
  return name;
}

}  // namespace korvelin::testing
