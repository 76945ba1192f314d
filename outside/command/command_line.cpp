#include "outside/command/command_line.h"

#include "platform/dos_name.h"
#include "platform/text_toolkit.h"

namespace korvelin::command {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsRedirectionSign(char c) { return c == '<' || c == '>'; }

bool EqualsIgnoreCase(std::string_view a, std::string_view b) { return UpperDos(a) == UpperDos(b); }

// The leading word of a text, up to a blank or tab.
std::string_view FirstWord(std::string_view text) {
  size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  return text.substr(0, end);
}

}  // namespace

std::optional<SplitCommand> SplitRedirections(std::string_view line) {
  SplitCommand out;
  size_t i = 0;
  while (i < line.size()) {
    const char c = line[i];
    if (!IsRedirectionSign(c)) {
      out.text.push_back(c);
      ++i;
      continue;
    }
    bool append = false;
    ++i;
    if (c == '>' && i < line.size() && line[i] == '>') {
      append = true;
      ++i;
    }
    while (i < line.size() && IsBlank(line[i])) ++i;
    const size_t name_start = i;
    while (i < line.size() && !IsBlank(line[i]) && !IsRedirectionSign(line[i])) ++i;
    if (i == name_start) return std::nullopt;
    std::string name(line.substr(name_start, i - name_start));
    if (c == '<') {
      out.redirections.input = std::move(name);
    } else {
      out.redirections.output = std::move(name);
      out.redirections.append = append;
    }
  }
  return out;
}

CommandWord TakeCommandWord(std::string_view line) {
  size_t end = 0;
  while (end < line.size() && !IsBlank(line[end]) && !IsRedirectionSign(line[end])) ++end;
  return CommandWord{std::string(line.substr(0, end)), line.substr(end)};
}

std::vector<std::string> SplitArguments(std::string_view text) {
  std::vector<std::string> out;
  text = Trim(text, TrimEnds::kLeading, kBlanksAndTabs);
  while (!text.empty()) {
    const std::string_view word = FirstWord(text);
    out.emplace_back(word);
    text = Trim(text.substr(word.size()), TrimEnds::kLeading, kBlanksAndTabs);
  }
  return out;
}

std::optional<IfErrorLevel> ParseIfErrorLevel(std::string_view after_if) {
  std::string_view text = Trim(after_if, TrimEnds::kLeading, kBlanksAndTabs);
  const std::string_view keyword = FirstWord(text);
  if (!EqualsIgnoreCase(keyword, "ERRORLEVEL")) return std::nullopt;
  text = Trim(text.substr(keyword.size()), TrimEnds::kLeading, kBlanksAndTabs);
  const std::string_view number = FirstWord(text);
  if (number.empty()) return std::nullopt;
  // Errorlevels end at 255; a larger number is a level nothing reaches.
  constexpr int kBeyondEveryLevel = 256;
  int level = 0;
  for (char c : number) {
    if (c < '0' || c > '9') return std::nullopt;
    level = level >= kBeyondEveryLevel ? kBeyondEveryLevel : level * 10 + (c - '0');
  }
  const std::string_view command = Trim(text.substr(number.size()), TrimEnds::kLeading, kBlanksAndTabs);
  if (command.empty()) return std::nullopt;
  return IfErrorLevel{level, command};
}

EchoAction ParseEcho(std::string_view after_echo) {
  EchoAction action;
  const std::string_view trimmed = Trim(after_echo, TrimEnds::kBoth, kBlanksAndTabs);
  if (trimmed.empty()) {
    action.kind = EchoAction::Kind::kShowState;
  } else if (EqualsIgnoreCase(trimmed, "OFF")) {
    action.kind = EchoAction::Kind::kOff;
  } else if (EqualsIgnoreCase(trimmed, "ON")) {
    action.kind = EchoAction::Kind::kOn;
  } else {
    // One separator after the word is not part of the text; every other
    // blank is, up to the redirection sign.
    action.text = std::string(after_echo.substr(1));
  }
  return action;
}

std::string GotoLabel(std::string_view after_goto) {
  std::string_view text = Trim(after_goto, TrimEnds::kLeading, kBlanksAndTabs);
  if (!text.empty() && text.front() == ':') text.remove_prefix(1);
  return std::string(FirstWord(text));
}

std::optional<std::string> LabelOfLine(std::string_view line) {
  line = Trim(line, TrimEnds::kLeading, kBlanksAndTabs);
  if (line.empty() || line.front() != ':') return std::nullopt;
  return std::string(FirstWord(line.substr(1)));
}

bool SameLabel(std::string_view a, std::string_view b) { return EqualsIgnoreCase(a, b); }

}  // namespace korvelin::command
