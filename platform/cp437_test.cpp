#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace korvelin {
namespace {

TEST(Cp437Test, GlyphsOfTheWholeCodePage) {
  EXPECT_EQ(Cp437ToUtf8(std::string("\x01\x1b\x7f\xb3\xc4\xdb\xe1\xfe", 8)), "☺←⌂│─█ß■");
  EXPECT_EQ(Cp437ToUtf8(std::string(1, '\0')), " ");  // the PC draws 0 blank
  EXPECT_EQ(Cp437ToUtf8("Hello"), "Hello");
}

TEST(Cp437Test, NoByteBecomesAControlCharacter) {
  for (int byte = 0; byte < 256; ++byte) {
    const char32_t cp = Cp437ToUnicode(static_cast<uint8_t>(byte));
    EXPECT_GE(cp, 0x20u) << byte;
    EXPECT_FALSE(cp >= 0x7F && cp < 0xA0) << byte;
  }
}

TEST(Cp437Test, RoundTripThroughUnicode) {
  for (int byte = 1; byte < 256; ++byte) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(byte))), byte) << byte;
  }
  EXPECT_EQ(UnicodeToCp437(U' '), 0x20);
  EXPECT_EQ(UnicodeToCp437(U'€'), std::nullopt);
}

TEST(Cp437Test, AsciiStandIns) {
  // Frames stay frames, blocks and accents their nearest letter.
  EXPECT_EQ(Cp437ToAscii("\xC9\xCD\xBB\xBA \xDA\xC4\xBF\xB3 \xDB\xB0 \x82\x18\x19"), "+=+| +-+| ## e^v");
  EXPECT_EQ(Cp437ToAscii("Plain text."), "Plain text.");
  for (int byte = 0; byte < 256; ++byte) {
    const char c = Cp437ToAsciiChar(static_cast<uint8_t>(byte));
    EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << byte;
  }
  EXPECT_EQ(Cp437ToTerminal("\xC4", TextEncoding::kUtf8), "─");
  EXPECT_EQ(Cp437ToTerminal("\xC4", TextEncoding::kAscii), "-");
}

TEST(Cp437Test, Utf8ToCp437MapsWhatTheCodePageHasAndMarksTheRest) {
  EXPECT_EQ(Utf8ToCp437("caf\xC3\xA9"), "caf\x82");  // e acute
  EXPECT_EQ(Utf8ToCp437("\xE2\x96\xA0"), "\xFE");    // black square
  EXPECT_EQ(Utf8ToCp437("\xE2\x82\xAC"), "?");       // the euro is not in it
  EXPECT_EQ(Utf8ToCp437("bad \xC3"), "bad ?");       // cut-off sequence
  EXPECT_EQ(Utf8ToCp437("\xF0\x9F\x98\x80!"), "?!");
}

TEST(Cp437Test, Utf8Encoding) {
  std::string out;
  AppendUtf8(out, U'A');
  AppendUtf8(out, 0xE9);
  AppendUtf8(out, 0x2502);
  AppendUtf8(out, 0x1F600);
  AppendUtf8(out, 0xD800);  // a surrogate is no character
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x94\x82\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

}  // namespace
}  // namespace korvelin
