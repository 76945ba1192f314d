/*
 * Turns one parameter text into RunSettings fields. The driver calls ParseParameters first for the
 * KORVELIN variable and then for the command line, on the same settings, so later options
 * overwrite earlier ones and specifications accumulate. JoinArguments builds the command-line
 * text, and SubstituteNodeNumber later puts the parsed node number into the node-dependent
 * settings.
 */
#include "main/command_line.h"

#include "fileio/text_tokens.h"
#include "platform/text_toolkit.h"

namespace korvelin {

ParseResult ParseParameters(std::string_view text, RunSettings& settings) {
  const std::string upper = UpperCase(Trim(text, TrimEnds::kTrailing));
  const auto length = static_cast<int32_t>(upper.size());
  // A 32-bit position, so a text longer than 32766 characters is still read to the end.
  int32_t position = 1;
  while (position <= length) {
    std::string token;
    NextToken(upper, position, " ", token);
    // Help is checked before options, so it wins even after /CONFIG; fields set by earlier tokens
    // stay.
    if (token == "--HELP" || token == "-H") return ParseResult{ParseResult::Outcome::kHelpRequested, token};
    if (token.size() > 1 && token[0] == '/') {
      // The whole words first: /CONFIG is the editor, /CONFIGX a file named ONFIGX.
      const std::string_view rest = std::string_view(token).substr(1);
      // Whole words go first: "/TESTS" misses "TEST", reaches the switch with 'T', and is
      // rejected.
      if (rest == "CONFIG") {
        settings.EditConfiguration = true;
      } else if (rest == "TEST") {
        settings.RunMode = "T";
      } else if (rest == "UPLOAD") {
        settings.RunMode = "U";
      } else {
        // For "/C" alone the value is empty, which clears the file name.
        const std::string value = token.substr(2);
        switch (token[1]) {
          case 'C':
            settings.ConfigFile = value;
            break;
          case 'D':
            settings.DescriptionFile = value;
            break;
          case 'N':
            settings.NodeNumber = value.substr(0, 8);
            break;
          case 'S':
            settings.ScanVersion = value.substr(0, 6);
            break;
          default:
            // The parse returns at once, so tokens after the bad one are never read.
            return ParseResult{ParseResult::Outcome::kIncorrectCommandStructure, token};
        }
      }
    } else if (token != "/" && !token.empty()) {
      // Beyond twenty the surplus is dropped without a word.
      if (settings.InputSpecs.size() < kMaxInputSpecs) settings.InputSpecs.push_back(token);
    }
  }
  return ParseResult{};
}

std::string JoinArguments(int argc, const char* const* argv) {
  std::string text;
  for (int i = 1; i < argc; ++i) {
    // A null entry ends the arguments early, whatever argc says.
    if (argv[i] == nullptr) break;
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}

std::string JoinArguments(const std::vector<std::string>& arguments) {
  std::string text;
  // This form joins every element and skips no program name.
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) text += ' ';
    text += arguments[i];
  }
  return text;
}

void SubstituteNodeNumber(RunSettings& settings) {
  // Each entry is a pointer to a member; an empty NodeNumber removes every "#".
  for (const SettingField field : kNodeDependentFields) ReplaceAll("#", settings.NodeNumber, settings.*field);
}

}  // namespace korvelin
