#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvelin {

// Text splitting shared by the command line, the configuration file, the drop
// files, the list files and the tool output filter. Positions are 1-based, as
// the callers count them.

// Appends to `token` the characters of `text` from `position` up to the next
// `delimiter`, after skipping the delimiters at `position`. Returns the text's
// length; `position` is left on the delimiter that ended the token or one past
// the end. A position of 0 takes nothing and returns 0. With a one-character
// delimiter runs of delimiters are one separator; with CR LF an empty line in
// the middle is an empty token, an empty first line is skipped.
//
// The 16-bit form sees at most the first 32766 characters of the text, so the
// position can always stand one past the end.
int32_t NextToken(std::string_view text, int16_t& position, std::string_view delimiter, std::string& token);
int32_t NextToken(std::string_view text, int32_t& position, std::string_view delimiter, std::string& token);

// Sets `line` to line n (from 1) of the buffer; lines end in the character with
// `delimiter_code`, or in CR LF when the code is 0 (a lone LF, as a Unix editor
// writes it, ends a line as CR LF does). Position and count are the
// caller's state between calls on one buffer (both start at 0): ascending line
// numbers continue where the last call stopped. A missing line is empty.
void PickLine(std::string_view buffer, int delimiter_code, int32_t n, std::string& line, int16_t& position,
              int16_t& count);
void PickLine(std::string_view buffer, int delimiter_code, int32_t n, std::string& line, int32_t& position,
              int32_t& count);

// The text with every LF that has no CR before it made CR LF; everything else,
// a lone CR included, stays as it is.
std::string WithCrLfLineEnds(std::string_view text);

// Replaces every occurrence of `pattern` in `text`, scanning once from the left;
// inserted text is not scanned again. An empty pattern changes nothing.
void ReplaceAll(std::string_view pattern, std::string_view replacement, std::string& text);

// The leading decimal number of a setting (after leading blanks, with an
// optional sign), 0 when there is none; held to the 32-bit range.
int32_t NumericValue(std::string_view text);

// A yes/no setting is on only when it holds exactly "Y".
inline bool IsYes(std::string_view text) { return text == "Y"; }

// ASCII upper case; other bytes are left as they are.
std::string UpperCase(std::string_view text);

}  // namespace korvelin
