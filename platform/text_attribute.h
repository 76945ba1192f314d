#pragma once

#include <cstdint>

namespace korvelin {

namespace colour {

// The 16 text colours: any of them as a foreground, the first eight as a
// background. Plain numbers, as the screen calls take them.
enum Colour : int {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kBrightBlue = 9,
  kBrightGreen = 10,
  kBrightCyan = 11,
  kBrightRed = 12,
  kBrightMagenta = 13,
  kYellow = 14,
  kBrightWhite = 15,
};

// Added to a foreground colour given to ColourAttribute (or the console's
// colour setting): the cell blinks.
inline constexpr int kBlink = 16;

}  // namespace colour

// The attribute byte of a cell: foreground in the low four bits, background
// in bits 4 to 6, blink in bit 7. It is foreground + (background AND 15) x 16;
// the foreground is not masked, the callers pass 0 to 15. The one encoder of
// the attribute byte: every other form goes through it.
constexpr uint8_t TextAttribute(int foreground, int background) {
  return static_cast<uint8_t>(foreground + (background & 15) * 16);
}

// The attribute of a colour setting: a foreground 0 to 15, plus kBlink to
// blink, on a background 0 to 7.
constexpr uint8_t ColourAttribute(int foreground, int background) {
  // A background's fourth bit lands on the blink bit.
  const int blink = (foreground & colour::kBlink) != 0 ? 8 : 0;
  return TextAttribute(foreground & 15, (background & 7) + blink);
}

// The parts of an attribute byte.
constexpr int ForegroundOf(uint8_t attribute) { return attribute & 15; }
constexpr int BackgroundOf(uint8_t attribute) { return (attribute >> 4) & 7; }
constexpr bool Blinks(uint8_t attribute) { return (attribute & 0x80) != 0; }

// Foreground and background swapped, blink cleared (0x03, cyan on black,
// becomes 0x30, black on cyan). A bright foreground loses its fourth bit, as
// a background has none.
constexpr uint8_t ReversedAttribute(uint8_t attribute) {
  return TextAttribute(BackgroundOf(attribute), ForegroundOf(attribute) & 7);
}

}  // namespace korvelin
