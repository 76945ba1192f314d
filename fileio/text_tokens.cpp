/*
 * Splits text into tokens and numbered lines, and tidies setting values. NextTokenCore does the
 * scanning on a 64-bit, 1-based position. The two public NextToken overloads widen the caller's
 * position, cap the text for the 16-bit form, and narrow the position back. PickLineCore calls
 * NextToken repeatedly to reach line n, and keeps the caller's position and count so that
 * ascending requests continue where the last one stopped. With code 0 it first converts lone LFs
 * through WithCrLfLineEnds. ReplaceAll, NumericValue and UpperCase stand apart as helpers for
 * setting values.
 */
#include "fileio/text_tokens.h"

#include <algorithm>
#include <limits>

namespace korvelin {
namespace {

// One below the int16_t maximum, so that in a text cut to 32766 characters the one-past-the-end
// position, 32767, still fits in an int16_t.
constexpr int32_t kShortTextLimit = std::numeric_limits<int16_t>::max() - 1;

bool DelimiterAt(std::string_view text, int64_t position, std::string_view delimiter) {
  // position is 1-based; a delimiter cut off by the end of the text does not match.
  const auto start = static_cast<size_t>(position - 1);
  // The length test runs first, so compare is never reached with a start past the text or a
  // delimiter cut off by its end.
  return start + delimiter.size() <= text.size() && text.compare(start, delimiter.size(), delimiter) == 0;
}

int32_t NextTokenCore(std::string_view text, int64_t& position, std::string_view delimiter, std::string& token) {
  // A non-positive position leaves position and token untouched and returns 0 instead of the
  // length.
  if (position <= 0) return 0;
  const auto length = static_cast<int64_t>(text.size());
  if (delimiter.empty()) {
    // Nothing separates: the rest of the text is the token. (Skipping "every
    // empty delimiter" would otherwise never end.)
    if (position <= length) token.append(text.substr(static_cast<size_t>(position - 1)));
    position = length + 1;
    return static_cast<int32_t>(length);
  }
  while (position <= length && DelimiterAt(text, position, delimiter)) ++position;
  // This skips the rest of the last delimiter; position 1 here means nothing was skipped. From 1
  // in "\r\nA", the skip reaches 2 and this step reaches 3, the A. From 2 in "A\r\n\r\nC", the
  // skip reaches 3 and this step reaches 4, which lies on the second CR LF, so the token is empty.
  if (position != 1) position += static_cast<int64_t>(delimiter.size()) - 1;
  // With a start of 50 in "AB", nothing is skipped, the step above gives 51, and the position is
  // held to 3.
  if (position > length + 1) position = length + 1;
  const int64_t start = position;
  while (position <= length && !DelimiterAt(text, position, delimiter)) ++position;
  // Appends rather than assigns; position stays on the delimiter that ended the token, for the
  // next call to skip.
  token.append(text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(position - start)));
  return static_cast<int32_t>(length);
}

bool HasLoneLineFeed(std::string_view text) {
  for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    // A LF at index 0 counts as lone, since no CR can stand before it.
    if (at == 0 || text[at - 1] != '\r') return true;
  }
  return false;
}

// `limit` is how much of the buffer the position type can count.
template <typename Position>
void PickLineCore(std::string_view buffer, size_t limit, int delimiter_code, int32_t n, std::string& line,
                  Position& position, Position& count) {
  line.clear();
  // Line n of a file from a Unix editor is the same line as in its DOS copy.
  // The mended text is made again on every call, so the caller's position
  // always counts in the same text.
  std::string mended;
  // The scan avoids copying a buffer that already ends every line with CR LF.
  if (delimiter_code == 0 && HasLoneLineFeed(buffer)) {
    mended = WithCrLfLineEnds(buffer);
    buffer = mended;
  }
  // The cap applies after conversion, so the 16-bit form counts positions in the converted text.
  buffer = buffer.substr(0, std::min(buffer.size(), limit));
  const char single = static_cast<char>(delimiter_code);
  const std::string_view delimiter = delimiter_code == 0 ? std::string_view("\r\n") : std::string_view(&single, 1);
  if (n == 1 || position <= 0 || count >= n || count < 0) {
    position = 1;
    count = 0;
  }
  const auto length = static_cast<int64_t>(buffer.size());
  for (;;) {
    // The call resolves to the public overload that matches Position, so 16-bit state goes through
    // the 16-bit NextToken.
    NextToken(buffer, position, delimiter, line);
    ++count;
    if (count == n) return;
    line.clear();
    // When the text ends before line n, line stays cleared, and that empty line is the result.
    if (position > length) return;
  }
}

}  // namespace

int32_t NextToken(std::string_view text, int32_t& position, std::string_view delimiter, std::string& token) {
  int64_t at = position;
  const int32_t length = NextTokenCore(text, at, delimiter, token);
  position = static_cast<int32_t>(at);
  return length;
}

int32_t NextToken(std::string_view text, int16_t& position, std::string_view delimiter, std::string& token) {
  int64_t at = position;
  // The text is capped before scanning, so the returned length is at most 32766 and the position
  // at most 32767.
  const int32_t length = NextTokenCore(text.substr(0, std::min<size_t>(text.size(), kShortTextLimit)), at, delimiter, token);
  position = static_cast<int16_t>(at);
  return length;
}

void PickLine(std::string_view buffer, int delimiter_code, int32_t n, std::string& line, int16_t& position,
              int16_t& count) {
  PickLineCore(buffer, kShortTextLimit, delimiter_code, n, line, position, count);
}

void PickLine(std::string_view buffer, int delimiter_code, int32_t n, std::string& line, int32_t& position,
              int32_t& count) {
  PickLineCore(buffer, std::string_view::npos, delimiter_code, n, line, position, count);
}

std::string WithCrLfLineEnds(std::string_view text) {
  std::string out;
  // The extra room covers one inserted CR per 16 characters before the string has to grow.
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

void ReplaceAll(std::string_view pattern, std::string_view replacement, std::string& text) {
  // An empty pattern matches at every offset without moving from, so the loop below would never
  // end.
  if (pattern.empty()) return;
  std::string out;
  size_t from = 0;
  // Searching the original text after the last match keeps inserted text from being scanned again.
  // For "aabb" with "ab" replaced by "b": the match at 1 gives "a" then "b", the search from 3
  // finds nothing, and the tail "b" makes "abb".
  for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, from)) {
    out.append(text, from, at - from);
    out.append(replacement);
    from = at + pattern.size();
  }
  // from stays 0 only when nothing matched, because each match moves it past a non-empty pattern;
  // text is then left as it was.
  if (from == 0) return;
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

int32_t NumericValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  int64_t value = 0;
  constexpr int64_t kLimit = std::numeric_limits<int32_t>::max();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Saturating at one past the int32 maximum keeps the int64 from overflowing on long digit
    // runs, and leaves exactly the magnitude of the int32 minimum. So "-99999999999" returns
    // -2147483648, while the positive case is held to 2147483647 below.
    value = std::min(value * 10 + (text[i] - '0'), kLimit + 1);
  }
  // A sign with no digits, such as "-", leaves value 0 and returns 0.
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(std::min(value, kLimit));
}

std::string UpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace korvelin
