#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/run_settings.h"

namespace korvelin {

// How a parameter text went: every token understood, or the option that was
// not. The caller ends the run on the latter ("Incorrect Command Structure!"
// with the token as the detail, errorlevel 100); the fields set by the tokens
// before it stay, so an earlier /D still gets its failure note.
//
// "--help" and "-h", as Linux programs take them, ask for the help screen; the
// parse stops there.
struct ParseResult {
  enum class Outcome { kParsed, kIncorrectCommandStructure, kHelpRequested };
  Outcome outcome = Outcome::kParsed;
  std::string bad_token;

  bool ok() const { return outcome == Outcome::kParsed; }
};

// Parses one parameter text (the KORVELIN variable, then the command line) into
// the command-line fields. The text is upper-cased first. Options: /CONFIG,
// /TEST, /UPLOAD, then by their second character /C<file>, /D<file>,
// /N<node> (8 characters), /S<scan> (6 characters); the last occurrence wins.
// Every other token except a lone "/" is an input specification, up to 20.
[[nodiscard]] ParseResult ParseParameters(std::string_view text, RunSettings& settings);

// The text the program parses for its command line: the arguments after the
// program's name joined with single blanks.
std::string JoinArguments(int argc, const char* const* argv);
std::string JoinArguments(const std::vector<std::string>& arguments);

// Replaces every "#" in the twelve node-dependent settings with NodeNumber.
void SubstituteNodeNumber(RunSettings& settings);

}  // namespace korvelin
