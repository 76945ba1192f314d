/*
 * Works out from TERM and the locale variables what the terminal can do: draw a screen, show
 * colours, take cursor-shape requests, and whether text goes out as UTF-8 or ASCII.
 * TerminalTraitsFromEnvironment reads the variables and passes them to TerminalTraitsFrom, which
 * takes the encoding from LocaleIsUtf8 and the rest from the lowercased TERM name.
 */
#include "platform/terminal_traits.h"

#include <array>
#include <cstdlib>
#include <string>

namespace korvelin {
namespace {

// Lowers ASCII letters only; every other byte passes through unchanged, so the name matches below
// ignore case.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Terminal families that show the 16 colours: the part of TERM before its
// first "-" or "." ("xterm-256color", "screen.xterm-new").
constexpr std::array<std::string_view, 22> kColourFamilies = {
    "xterm", "screen", "tmux",  "rxvt",   "linux",   "putty",  "konsole", "gnome",  "vte",     "alacritty", "kitty",
    "foot",  "st",     "ansi",  "cygwin", "mintty",  "iterm",  "iterm2",  "eterm",  "wezterm", "pcansi",    "scoansi",
};

}  // namespace

bool LocaleIsUtf8(const char* lc_all, const char* lc_ctype, const char* lang) {
  const char* chosen = nullptr;
  // An empty value counts as unset and the search goes on; a set one ends it even when it names no
  // UTF-8, so LC_ALL=C beats LANG=en_US.UTF-8.
  for (const char* value : {lc_all, lc_ctype, lang}) {
    if (value != nullptr && *value != '\0') {
      chosen = value;
      break;
    }
  }
  if (chosen == nullptr) return false;
  const std::string name = Lower(chosen);
  return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
}

TerminalTraits TerminalTraitsFrom(const char* term, const char* lc_all, const char* lc_ctype, const char* lang) {
  TerminalTraits traits;
  traits.encoding = LocaleIsUtf8(lc_all, lc_ctype, lang) ? TextEncoding::kUtf8 : TextEncoding::kAscii;
  const std::string name = Lower(term != nullptr ? term : "");
  if (name.empty() || name == "dumb") {
    traits.draws = false;
    traits.colours = false;
    traits.cursor_shapes = false;
    return traits;
  }
  // With no separator find_first_of gives npos and the whole name is the family: "vt220" stays
  // "vt220", while "screen.xterm-256color" gives "screen".
  const std::string family = name.substr(0, name.find_first_of("-."));
  bool colours = name.find("color") != std::string::npos || name.find("colour") != std::string::npos;
  for (std::string_view known : kColourFamilies) colours = colours || family == known;
  traits.colours = colours;
  // The Linux console, and terminals of the VT100 line, would show the request.
  traits.cursor_shapes = colours && family != "linux";
  return traits;
}

TerminalTraits TerminalTraitsFromEnvironment() {
  return TerminalTraitsFrom(std::getenv("TERM"), std::getenv("LC_ALL"), std::getenv("LC_CTYPE"),
                            std::getenv("LANG"));
}

}  // namespace korvelin
