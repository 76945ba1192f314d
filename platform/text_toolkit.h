#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Small text operations that the program and the outside programs share.
namespace korvelin {

enum class TrimEnds { kBoth, kLeading, kTrailing };

inline constexpr std::string_view kBlanks = " ";
inline constexpr std::string_view kBlanksAndTabs = " \t";

// The text without the given characters at the given ends: by default the
// blanks at both. A view into the text: keep the text alive while it is used.
constexpr std::string_view Trim(std::string_view text, TrimEnds ends = TrimEnds::kBoth,
                                std::string_view characters = kBlanks) {
  if (ends != TrimEnds::kTrailing) {
    const size_t first = text.find_first_not_of(characters);
    text.remove_prefix(first == std::string_view::npos ? text.size() : first);
  }
  if (ends != TrimEnds::kLeading) {
    const size_t last = text.find_last_not_of(characters);
    text = text.substr(0, last == std::string_view::npos ? 0 : last + 1);
  }
  return text;
}

// A number as BASIC prints it: a blank in the place of the sign when the
// number is not negative (" 3", "-1").
std::string BasicNumber(int64_t value);

// The last two decimal digits of a number, with a leading zero: 7 gives "07",
// 2026 gives "26".
std::string TwoDigits(int value);

}  // namespace korvelin
