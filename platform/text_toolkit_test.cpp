#include "platform/text_toolkit.h"

#include <gtest/gtest.h>

namespace korvelin {
namespace {

struct TrimCase {
  std::string_view text;
  TrimEnds ends;
  std::string_view characters;
  std::string_view expected;
};

TEST(TrimTest, TakesTheCharactersFromTheEndsAsked) {
  const TrimCase cases[] = {
      {"  a b  ", TrimEnds::kBoth, kBlanks, "a b"},
      {"  a b  ", TrimEnds::kLeading, kBlanks, "a b  "},
      {"  a b  ", TrimEnds::kTrailing, kBlanks, "  a b"},
      {"   ", TrimEnds::kBoth, kBlanks, ""},
      {"   ", TrimEnds::kLeading, kBlanks, ""},
      {"   ", TrimEnds::kTrailing, kBlanks, ""},
      {"", TrimEnds::kBoth, kBlanks, ""},
      {"\t a\t", TrimEnds::kBoth, kBlanks, "\t a\t"},  // a tab is no blank
      {"\t a \t", TrimEnds::kBoth, kBlanksAndTabs, "a"},
      {"NAME \x1A", TrimEnds::kTrailing, " \x1A", "NAME"},
      {std::string_view("a\0 ", 3), TrimEnds::kTrailing, kBlanks, std::string_view("a\0", 2)},
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(Trim(c.text, c.ends, c.characters), c.expected)
        << ::testing::PrintToString(std::string(c.text)) << " ends " << static_cast<int>(c.ends);
  }
  static_assert(Trim("  x ") == "x");
}

TEST(NumberTextTest, BasicNumbersAndTwoDigits) {
  EXPECT_EQ(BasicNumber(0), " 0");
  EXPECT_EQ(BasicNumber(3), " 3");
  EXPECT_EQ(BasicNumber(-1), "-1");
  EXPECT_EQ(BasicNumber(1234567890123), " 1234567890123");
  EXPECT_EQ(TwoDigits(0), "00");
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(59), "59");
  EXPECT_EQ(TwoDigits(2026), "26");  // a year as the dates show it
}

}  // namespace
}  // namespace korvelin
