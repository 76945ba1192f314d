#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace korvelin {

// The fixed, space-padded 77-character record of a split path.
struct ArchivePath {
  std::array<char, 2> drive;
  std::array<char, 64> directory;
  std::array<char, 8> base_name;
  std::array<char, 3> extension;

  ArchivePath() { Clear(); }
  void Clear() {
    drive.fill(' ');
    directory.fill(' ');
    base_name.fill(' ');
    extension.fill(' ');
  }
  // The fields without their padding.
  std::string Drive() const;
  std::string Directory() const;
  std::string BaseName() const;
  std::string Extension() const;
  // The 77 characters as one text.
  std::string Record() const;
};

// Today's date in the form chosen by the selector's first letter (W, M, D, J,
// N, U, E, O, S in either case); any other or an empty selector gives "".
std::string DateText(std::string_view selector, const LocalDateTime& today);

// Centres the non-blank content within the text's own length; the extra blank
// goes to the right.
void CentreText(std::string& text);

std::string RemoveSpaces(std::string_view text);

// Text from outside (an archive comment, a tool's screen line, a caller's name
// from a drop file, a name from a list) as it may stand in a log or report:
// every control character (below 32, and 127) becomes '?', so that no byte can
// break a line, ring a bell or drive the terminal of whoever reads the log.
// Code page 437 characters above 127 stay.
std::string LogSafeText(std::string_view text);
// Removes every occurrence of the first character of `character`; an empty
// `character` gives an empty text.
std::string RemoveChar(std::string_view text, std::string_view character);

// Splits a path into drive, directory, base name and extension. -1 for an empty
// path, a base name over 8, an extension over 3 or a directory over 64
// characters, or an empty name part; the record is left unchanged then only for
// the empty path.
int SplitPath(std::string_view path, ArchivePath& record);

}  // namespace korvelin
