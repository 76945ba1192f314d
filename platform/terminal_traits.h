#pragma once

#include <string_view>

#include "platform/cp437.h"

namespace korvelin {

// What the environment says about the terminal the screen would be drawn on.
struct TerminalTraits {
  // It can place the cursor, so a screen can be drawn at all: TERM is set and
  // is not "dumb". Otherwise only plain lines are written.
  bool draws = true;
  // It shows the 16 colours; a terminal not known to does without them and
  // marks attributes as the PC's monochrome screen did (bright, reverse, blink).
  bool colours = true;
  // It understands the request for an underline or block cursor.
  bool cursor_shapes = true;
  // UTF-8 when the locale's character set is UTF-8; else ASCII stand-ins.
  TextEncoding encoding = TextEncoding::kUtf8;
};

// The locale's character set is UTF-8: the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty names it ("en_US.UTF-8", "C.utf8"). None set, or
// "C" and "POSIX", mean ASCII.
bool LocaleIsUtf8(const char* lc_all, const char* lc_ctype, const char* lang);

// From the values of TERM (null when unset) and the locale's variables.
TerminalTraits TerminalTraitsFrom(const char* term, const char* lc_all, const char* lc_ctype, const char* lang);

// The same from this process's environment.
TerminalTraits TerminalTraitsFromEnvironment();

}  // namespace korvelin
