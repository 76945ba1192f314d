/*
 * Google Test cases for the text helpers. A table drives NextToken through AllTokens, the loop the
 * callers use. Single tests pin the returned length, the position left behind, the 16-bit cap and
 * the empty delimiter. The PickLine tests carry position and count across calls to check
 * continuation, restarts and missing lines, and they read files with lone-LF line ends in both
 * orders. Small tables cover ReplaceAll, NumericValue, WithCrLfLineEnds, IsYes and UpperCase.
 */
#include "fileio/text_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvelin {
namespace {

// Every token of a text as the callers loop over it: empty token, take, until
// the position passes the end.
std::vector<std::string> AllTokens(std::string_view text, std::string_view delimiter) {
  std::vector<std::string> tokens;
  // Uses the 16-bit overload, so every table text must be short enough for its position to pass
  // the end.
  int16_t position = 1;
  const auto length = static_cast<int32_t>(text.size());
  while (position <= length) {
    // A fresh token each pass, because NextToken appends. The loop ends once position passes the
    // end, so a trailing delimiter adds a final empty token: "A B " gives "", and so does "A\r\n".
    std::string token;
    NextToken(text, position, delimiter, token);
    tokens.push_back(token);
  }
  return tokens;
}

struct TokenCase {
  std::string text;
  std::string delimiter;
  std::vector<std::string> expected;
};

class NextTokenTable : public ::testing::TestWithParam<TokenCase> {};

TEST_P(NextTokenTable, SplitsAsTheCallersExpect) {
  const TokenCase& c = GetParam();
  EXPECT_EQ(AllTokens(c.text, c.delimiter), c.expected) << "text: " << ::testing::PrintToString(c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NextTokenTable,
    ::testing::Values(TokenCase{"A B", " ", {"A", "B"}},
                      // Runs of a one-character delimiter are one separator, leading ones skipped.
                      TokenCase{"   A    B", " ", {"A", "B"}},
                      TokenCase{"A B ", " ", {"A", "B", ""}},
                      // With CR LF an empty line in the middle is an empty token ...
                      TokenCase{"A\r\n\r\nC", "\r\n", {"A", "", "C"}},
                      TokenCase{"A\r\n\r\n\r\nD", "\r\n", {"A", "", "", "D"}},
                      // ... while an empty first line is skipped.
                      TokenCase{"\r\nA\r\nB", "\r\n", {"A", "B"}},
                      // A lone CR or LF is part of the line.
                      TokenCase{"A\rB\r\nC\nD", "\r\n", {"A\rB", "C\nD"}},
                      TokenCase{"A\r\n", "\r\n", {"A", ""}},
                      TokenCase{"", " ", {}}));

TEST(NextToken, ReturnsLengthAndLeavesPositionOnTheDelimiter) {
  int16_t position = 1;
  std::string token = "x";
  // The token starts as "x" to show appending; position 3 is the blank after "AB".
  EXPECT_EQ(NextToken("AB CD", position, " ", token), 5);
  EXPECT_EQ(token, "xAB") << "characters are appended to what the caller left";
  EXPECT_EQ(position, 3);
}

TEST(NextToken, PositionZeroOrBelowTakesNothing) {
  for (int16_t start : {int16_t{0}, int16_t{-4}}) {
    int16_t position = start;
    std::string token;
    EXPECT_EQ(NextToken("ABC", position, " ", token), 0);
    // The position comes back unchanged, and the result is 0 rather than the length 3.
    EXPECT_EQ(position, start);
    EXPECT_EQ(token, "");
  }
}

TEST(NextToken, PositionBeyondTheEndStaysOnePastIt) {
  int16_t position = 50;
  std::string token;
  // Nothing is skipped from 50, the CR LF step gives 51, and the clamp brings it to one past the
  // end.
  EXPECT_EQ(NextToken("AB", position, "\r\n", token), 2);
  EXPECT_EQ(token, "");
  EXPECT_EQ(position, 3);
}

TEST(NextToken, EmptyDelimiterTakesTheRest) {
  int16_t position = 2;
  std::string token;
  // With no delimiter, the rest from position 2 is taken, and position becomes the length plus
  // one.
  NextToken("ABC", position, "", token);
  EXPECT_EQ(token, "BC");
  EXPECT_EQ(position, 4);
}

TEST(NextToken, ShortPositionSeesOnlyWhatItCanCount) {
  // A text longer than a 16-bit position can follow must still end the loop.
  const std::string huge(40000, 'A');
  int16_t position = 1;
  std::string token;
  // The 16-bit form sees only 32766 of the 40000 characters, takes them all and stops at 32767;
  // the 32-bit form below takes all 40000.
  const int32_t length = NextToken(huge, position, " ", token);
  EXPECT_EQ(length, 32766);
  EXPECT_EQ(position, 32767);
  EXPECT_EQ(token.size(), 32766u);

  int32_t wide = 1;
  token.clear();
  EXPECT_EQ(NextToken(huge, wide, " ", token), 40000);
  EXPECT_EQ(wide, 40001);
}

TEST(PickLine, EmptyLinesCountAsLines) {
  const std::string buffer = "A\r\n\r\nC";
  int16_t position = 0;
  int16_t count = 0;
  std::string line;
  PickLine(buffer, 0, 3, line, position, count);
  EXPECT_EQ(line, "C");
  PickLine(buffer, 0, 2, line, position, count);
  EXPECT_EQ(line, "");
  PickLine(buffer, 0, 1, line, position, count);
  EXPECT_EQ(line, "A");
}

TEST(PickLine, MissingLineIsEmpty) {
  int16_t position = 0;
  int16_t count = 0;
  std::string line = "old";
  // With only two lines, the count reaches 2 and the position passes the end; line is cleared and
  // "old" is gone.
  PickLine("A\r\nB", 0, 7, line, position, count);
  EXPECT_EQ(line, "");
  PickLine("", 0, 1, line, position, count);
  EXPECT_EQ(line, "");
  PickLine("A", 0, 0, line, position, count);
  EXPECT_EQ(line, "");
}

TEST(PickLine, AscendingAndRepeatedRequestsOnOneBuffer) {
  const std::string buffer = "L1\r\nL2\r\nL3\r\nL4\r\nL5";
  int32_t position = 0;
  int32_t count = 0;
  std::string line;
  // 4 after 2 and 5 after 1 continue; 3 after 5 restarts, and 3 after 3 restarts too, since count
  // 3 is not below 3.
  for (int n : {1, 2, 4, 5, 3, 3, 1, 5}) {
    PickLine(buffer, 0, n, line, position, count);
    EXPECT_EQ(line, "L" + std::to_string(n)) << "line " << n;
  }
}

TEST(PickLine, OtherDelimiterCode) {
  int16_t position = 0;
  int16_t count = 0;
  std::string line;
  // The two semicolons are skipped as one separator, so "b" is the second token.
  PickLine("a;;b;c", ';', 2, line, position, count);
  EXPECT_EQ(line, "b") << "runs of a one-character delimiter are one separator";
}

TEST(PickLine, DoorSysLines) {
  const std::string door =
      "COM1:\r\n2400\r\n8\r\n7\r\n19200\r\nY\r\nY\r\nY\r\nY\r\nJOHN CALLER\r\nSPRINGFIELD, XX\r\n";
  int16_t position = 0;
  int16_t count = 0;
  std::string line;
  PickLine(door, 0, 2, line, position, count);
  EXPECT_EQ(line, "2400");
  PickLine(door, 0, 4, line, position, count);
  EXPECT_EQ(line, "7");
  PickLine(door, 0, 10, line, position, count);
  EXPECT_EQ(line, "JOHN CALLER");
  PickLine(door, 0, 11, line, position, count);
  EXPECT_EQ(line, "SPRINGFIELD, XX");
  PickLine(door, 0, 30, line, position, count);
  EXPECT_EQ(line, "");
}

// A file from a Unix editor ends its lines in LF alone; its lines read as
// those of the same file with CR LF, empty lines and the empty first line
// included.
struct LineEndCase {
  std::string text;
  std::vector<std::string> lines;  // lines 1, 2, ...; the next one is empty
};

TEST(PickLine, LoneLineFeedEndsALineAsCrLfDoes) {
  const LineEndCase cases[] = {
      {"A\nB\nC", {"A", "B", "C"}},
      {"A\nB\n", {"A", "B"}},
      {"A\n\nC", {"A", "", "C"}},
      {"A\r\n\nC\n", {"A", "", "C"}},  // mixed in one file
      {"\nA\nB", {"A", "B"}},           // an empty first line is skipped either way
      {"\n\nA", {"", "A"}},
      {"A\rB\nC", {"A\rB", "C"}},        // a lone CR stays part of its line
      {"A\n\r\nB", {"A", "", "B"}},
  };
  for (const LineEndCase& c : cases) {
    for (const bool ascending : {true, false}) {
      int32_t position = 0;
      int32_t count = 0;
      std::string line;
      // One past the listed lines, where the expected line is empty.
      const size_t last = c.lines.size() + 1;
      for (size_t k = 1; k <= last; ++k) {
        const size_t n = ascending ? k : last + 1 - k;
        PickLine(c.text, 0, static_cast<int32_t>(n), line, position, count);
        EXPECT_EQ(line, n <= c.lines.size() ? c.lines[n - 1] : "")
            << "line " << n << " of " << ::testing::PrintToString(c.text);
      }
    }
    // The same with the 16-bit state.
    int16_t position = 0;
    int16_t count = 0;
    std::string line;
    PickLine(c.text, 0, 1, line, position, count);
    EXPECT_EQ(line, c.lines.front()) << ::testing::PrintToString(c.text);
  }
}

TEST(WithCrLfLineEnds, OnlyLoneLineFeedsChange) {
  // The lone CR before D stays; each of the two final LFs gains its own CR.
  EXPECT_EQ(WithCrLfLineEnds("A\nB\r\nC\rD\n\n"), "A\r\nB\r\nC\rD\r\n\r\n");
  EXPECT_EQ(WithCrLfLineEnds(""), "");
  EXPECT_EQ(WithCrLfLineEnds("\n"), "\r\n");
  // The constructor that takes a length keeps the zero byte inside the string, showing that bytes
  // other than LF are copied as they are.
  EXPECT_EQ(WithCrLfLineEnds(std::string("\xC9\x00\n", 3)), std::string("\xC9\x00\r\n", 4));
}

struct ReplaceCase {
  std::string pattern, replacement, text, expected;
};

TEST(ReplaceAll, Table) {
  // The "##" case shows that a replacement containing the pattern is not replaced again.
  const ReplaceCase cases[] = {
      {"#", "3", "NODE-#.LOG", "NODE-3.LOG"},
      {"#", "12", "H#", "H12"},
      {"#", "", "A#B#", "AB"},
      {"#", "##", "#x#", "##x##"},  // inserted text is not scanned again
      {"ab", "b", "aabb", "abb"},
      {"", "x", "abc", "abc"},
      {"#", "3", "", ""},
      {"#", "3", "none", "none"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    ReplaceAll(c.pattern, c.replacement, text);
    EXPECT_EQ(text, c.expected) << c.pattern << " -> " << c.replacement << " in " << c.text;
  }
}

TEST(NumericValue, LeadingDecimalNumber) {
  // The minimum is written as -2147483647 - 1 because the literal 2147483648 is not an int, and
  // brace initialisation would reject the narrowing.
  const std::pair<std::string, int32_t> cases[] = {
      {"80", 80},   {"250", 250},        {"3X", 3},         {"X3", 0},           {"", 0},
      {" 7", 7},    {"-5", -5},          {"+4", 4},         {"007", 7},          {"1.5", 1},
      {"-", 0},     {"99999999999", 2147483647},             {"-99999999999", -2147483647 - 1},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(NumericValue(text), expected) << text;
}

TEST(TextHelpers, YesAndUpperCase) {
  EXPECT_TRUE(IsYes("Y"));
  EXPECT_FALSE(IsYes("y"));
  EXPECT_FALSE(IsYes(""));
  EXPECT_FALSE(IsYes("YES"));
  // Only the ASCII letters change; backslashes, digits, blanks and the high byte stay.
  EXPECT_EQ(UpperCase("c:\\up\\new.zip /n7 \xE4"), "C:\\UP\\NEW.ZIP /N7 \xE4");
}

}  // namespace
}  // namespace korvelin
