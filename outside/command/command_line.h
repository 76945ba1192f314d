#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pieces of one interpreter command line. Pure text work, no files: the
// interpreter decides what the pieces mean.
namespace korvelin::command {

// Where a command's standard input and output go, as the DOS paths written.
struct Redirections {
  std::optional<std::string> input;   // "<" name
  std::optional<std::string> output;  // ">" or ">>" name
  bool append = false;                // the output was ">>"
};

// A command with its redirections taken out. The text keeps everything else
// exactly, blanks included: "Echo 51 >X" leaves "Echo 51 ", which is what a
// ladder line writes into its file.
struct SplitCommand {
  std::string text;
  Redirections redirections;
};

// Takes every "<", ">" and ">>" with its file name out of the line; blanks
// between the sign and the name go with them. The last of each kind wins, as
// in DOS. nullopt when a sign has no file name after it.
std::optional<SplitCommand> SplitRedirections(std::string_view line);

// The command word and what follows it. The word ends at a blank, a tab or a
// redirection sign; the rest starts right after the word.
struct CommandWord {
  std::string word;
  std::string_view rest;
};
CommandWord TakeCommandWord(std::string_view line);

// Arguments separated by blanks and tabs. DOS programs parsed their own command
// tail and knew no quotes, so neither does this.
std::vector<std::string> SplitArguments(std::string_view text);

// "ErrorLevel N command" after "If": the level and the command to run when the
// errorlevel is N or higher. nullopt when the text is not of that form.
struct IfErrorLevel {
  int level = 0;
  std::string_view command;
};
std::optional<IfErrorLevel> ParseIfErrorLevel(std::string_view after_if);

// What "Echo" does with the text after the word (redirections already out).
struct EchoAction {
  enum class Kind { kPrint, kOn, kOff, kShowState };
  Kind kind = Kind::kPrint;
  std::string text;  // kPrint: the line to write, without its CR LF
};
EchoAction ParseEcho(std::string_view after_echo);

// The label a "Goto" names (one leading ':' allowed), empty when none.
std::string GotoLabel(std::string_view after_goto);

// The label a ":label" line defines, nullopt for other lines.
std::optional<std::string> LabelOfLine(std::string_view line);

// True when two labels are the same label (DOS ignores case).
bool SameLabel(std::string_view a, std::string_view b);

}  // namespace korvelin::command
