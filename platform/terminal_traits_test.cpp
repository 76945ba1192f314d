/*
 * Checks TerminalTraitsFrom and LocaleIsUtf8 against tables of cases, each run in a loop with its
 * inputs streamed into the failure message so a failing row can be told apart from the others.
 */
#include "platform/terminal_traits.h"

#include <gtest/gtest.h>

namespace korvelin {
namespace {

struct TraitsCase {
  const char* term;
  bool draws, colours, cursor_shapes;
};

TEST(TerminalTraitsTest, WhatTermTells) {
  // The locale is fixed at C.UTF-8 so only TERM varies. "vt100" and "vt220" are in no colour
  // family and name no colour, so they get neither colours nor cursor shapes; "vt100-color" gets
  // both through the "color" in its name; "linux" gets colours but no cursor shapes.
  const TraitsCase cases[] = {
      {nullptr, false, false, false},          {"", false, false, false},
      {"dumb", false, false, false},           {"xterm-256color", true, true, true},
      {"xterm", true, true, true},             {"screen.xterm-256color", true, true, true},
      {"tmux-256color", true, true, true},     {"linux", true, true, false},
      {"rxvt-unicode-256color", true, true, true}, {"vt100", true, false, false},
      {"vt220", true, false, false},           {"vt100-color", true, true, true},
      {"ansi", true, true, true},              {"st-256color", true, true, true},
  };
  for (const TraitsCase& c : cases) {
    const TerminalTraits traits = TerminalTraitsFrom(c.term, nullptr, nullptr, "C.UTF-8");
    // A null term cannot be streamed, so its failures are labelled "(unset)".
    const std::string name = c.term != nullptr ? c.term : "(unset)";
    EXPECT_EQ(traits.draws, c.draws) << name;
    EXPECT_EQ(traits.colours, c.colours) << name;
    EXPECT_EQ(traits.cursor_shapes, c.cursor_shapes) << name;
  }
}

struct LocaleCase {
  const char* lc_all;
  const char* lc_ctype;
  const char* lang;
  bool utf8;
};

TEST(TerminalTraitsTest, TheLocalesCharacterSet) {
  // The last case shows that a set LC_CTYPE decides even against a UTF-8 LANG, just as a set
  // LC_ALL does.
  const LocaleCase cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", true},  {nullptr, nullptr, "C.utf8", true},
      {nullptr, nullptr, "de_DE.ISO-8859-1", false}, {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "POSIX", false},       {nullptr, nullptr, nullptr, false},
      {"C", nullptr, "en_US.UTF-8", false},     // LC_ALL wins
      {"", "en_GB.UTF-8", "C", true},           // an empty one counts as unset
      {nullptr, "C", "en_US.UTF-8", false},
  };
  for (const LocaleCase& c : cases) {
    EXPECT_EQ(LocaleIsUtf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
        << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
    // The same locale must give the matching encoding through TerminalTraitsFrom too, here with a
    // TERM that draws.
    EXPECT_EQ(TerminalTraitsFrom("xterm", c.lc_all, c.lc_ctype, c.lang).encoding,
              c.utf8 ? TextEncoding::kUtf8 : TextEncoding::kAscii);
  }
}

}  // namespace
}  // namespace korvelin
