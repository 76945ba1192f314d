#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include "platform/key_codes.h"

namespace korvelin {
namespace {

struct DecodeCase {
  const char* bytes;
  std::vector<int> keys;
};

std::string Printable(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<uint8_t>(c);
    if (b == 0x1B) {
      out += "\\e";
    } else if (b < 0x20 || b >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

void ExpectDecodes(const std::vector<DecodeCase>& cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeKeys(c.bytes), c.keys) << "bytes: " << Printable(c.bytes);
  }
}

TEST(KeyDecoderTest, XtermSequences) {
  using namespace keys;
  ExpectDecodes({
      {"\x1b[A", {kUp}},           {"\x1b[B", {kDown}},        {"\x1b[C", {kRight}},
      {"\x1b[D", {kLeft}},         {"\x1bOA", {kUp}},          {"\x1bOD", {kLeft}},
      {"\x1b[H", {kHome}},         {"\x1b[F", {kEnd}},         {"\x1bOH", {kHome}},
      {"\x1bOF", {kEnd}},          {"\x1b[1;5H", {kCtrlHome}}, {"\x1b[1;5F", {kCtrlEnd}},
      {"\x1b[1;5D", {kCtrlLeft}},  {"\x1b[1;5C", {kCtrlRight}}, {"\x1b[1;2A", {kUp}},
      {"\x1b[1;3A", {kAltUp}},     {"\x1b[2~", {kIns}},        {"\x1b[3~", {kDel}},
      {"\x1b[5~", {kPgUp}},        {"\x1b[6~", {kPgDn}},       {"\x1b[5;5~", {kCtrlPgUp}},
      {"\x1b[6;5~", {kCtrlPgDn}},  {"\x1b[Z", {kShiftTab}},    {"\x1b[1;2Z", {kShiftTab}},
      {"\x1bOP", {F(1)}},          {"\x1bOQ", {F(2)}},         {"\x1bOR", {F(3)}},
      {"\x1bOS", {F(4)}},          {"\x1b[15~", {F(5)}},       {"\x1b[17~", {F(6)}},
      {"\x1b[18~", {F(7)}},        {"\x1b[19~", {F(8)}},       {"\x1b[20~", {F(9)}},
      {"\x1b[21~", {F(10)}},       {"\x1b[1;2P", {ShiftF(1)}}, {"\x1b[1;2S", {ShiftF(4)}},
      {"\x1b[15;2~", {ShiftF(5)}}, {"\x1b[21;2~", {ShiftF(10)}}, {"\x1b[1;5P", {CtrlF(1)}},
      {"\x1b[21;5~", {CtrlF(10)}}, {"\x1b[1;3P", {AltF(1)}},   {"\x1b[21;3~", {AltF(10)}},
      {"\x1b[1;6P", {CtrlF(1)}},   {"\x1b[23~", {kF11}},       {"\x1b[24;2~", {kShiftF12}},
      {"\x1bO2P", {ShiftF(1)}},    {"\x1bO5Q", {CtrlF(2)}},    {"\x1bOM", {kEnter}},
  });
}

TEST(KeyDecoderTest, VtLinuxConsoleAndRxvtSequences) {
  using namespace keys;
  ExpectDecodes({
      // VT220 editing keys, as tmux and screen send Home and End.
      {"\x1b[1~", {kHome}}, {"\x1b[4~", {kEnd}}, {"\x1b[7~", {kHome}}, {"\x1b[8~", {kEnd}},
      // Linux console F1 to F5 and its Shift-F3 to Shift-F10.
      {"\x1b[[A", {F(1)}}, {"\x1b[[B", {F(2)}}, {"\x1b[[E", {F(5)}},
      {"\x1b[25~", {ShiftF(3)}}, {"\x1b[26~", {ShiftF(4)}}, {"\x1b[28~", {ShiftF(5)}},
      {"\x1b[29~", {ShiftF(6)}}, {"\x1b[31~", {ShiftF(7)}}, {"\x1b[34~", {ShiftF(10)}},
      // rxvt: ^ is Ctrl, $ is Shift, lower-case finals are modified arrows.
      {"\x1b[7^", {kCtrlHome}}, {"\x1b[8^", {kCtrlEnd}}, {"\x1b[11^", {CtrlF(1)}},
      {"\x1b[2$", {kIns}}, {"\x1b[11$", {ShiftF(1)}}, {"\x1bOd", {kCtrlLeft}}, {"\x1b[a", {kUp}},
  });
}

TEST(KeyDecoderTest, ControlBytesAndCharacters) {
  using namespace keys;
  ExpectDecodes({
      {"\r", {kEnter}},
      {"\n", {kCtrlEnter}},  // Ctrl-Enter arrives as LF
      {"\t", {kTab}},
      {"\x7f", {kBackspace}},      // terminals send DEL for Backspace
      {"\x08", {kCtrlBackspace}},  // and BS for Ctrl-Backspace
      {"\x01\x07\x03", {kCtrlA, kCtrlG, 3}},  // Ctrl-C is only a key
      {"aZ \"~", {'a', 'Z', ' ', '"', '~'}},
      {"\xC3\xA9", {0x82}},    // é typed in UTF-8 is code page 437's é
      {"\xE2\x94\x80", {0xC4}},
      {"\xE2\x98\xBA", {}},    // ☺ would be Ctrl-A: not a typed character
      {"\xC3", {}},            // cut UTF-8 is dropped
      {"\xFF" "a", {'a'}},     // so is a byte that is not UTF-8
  });
}

// A terminal set to erase with BS (stty erase ^H, many telnet and serial
// clients): its Backspace is BS, and DEL becomes Ctrl-Backspace.
TEST(KeyDecoderTest, TheTerminalsEraseCharacterIsBackspace) {
  using namespace keys;
  struct Case {
    int erase;
    int bs_key, del_key;
  };
  for (const Case& c : {Case{0x08, kBackspace, kCtrlBackspace}, Case{0x7F, kCtrlBackspace, kBackspace},
                        Case{'#', kCtrlBackspace, kBackspace}, Case{0, kCtrlBackspace, kBackspace}}) {
    KeyDecoder decoder;
    decoder.SetEraseByte(static_cast<uint8_t>(c.erase));
    decoder.Feed("\x08\x7f#");
    std::vector<int> got;
    while (auto key = decoder.TakeKey()) got.push_back(*key);
    // A printable erase character stays a character.
    EXPECT_EQ(got, (std::vector<int>{c.bs_key, c.del_key, '#'})) << "erase " << c.erase;
  }
}

TEST(KeyDecoderTest, ExtendedKeyReports) {
  using namespace keys;
  ExpectDecodes({
      {"\x1b[13;5u", {kCtrlEnter}},   {"\x1b[127;5u", {kCtrlBackspace}}, {"\x1b[127u", {kBackspace}},
      {"\x1b[9;2u", {kShiftTab}},     {"\x1b[27u", {kEsc}},              {"\x1b[97;5u", {kCtrlA}},
      {"\x1b[27;5;13~", {kCtrlEnter}}, {"\x1b[27;2;9~", {kShiftTab}},    {"\x1b[57399u", {}},
  });
}

TEST(KeyDecoderTest, EscapeOnItsOwn) {
  using namespace keys;
  ExpectDecodes({
      {"\x1b", {kEsc}},
      {"\x1b\x1b", {kEsc, kEsc}},
      {"\x1bx", {kEsc, 'x'}},  // no Alt-letters: a typed Esc is never lost
      {"\x1b\x1b[A", {kEsc, kUp}},
      {"\x1b[", {kEsc, '['}},  // a pause cut the sequence: what was typed stays
      {"\x1bO", {kEsc, 'O'}},
      {"\x1b[1;5", {kEsc, '[', '1', ';', '5'}},
      {"\x1b[1\x1b[B", {kDown}},  // a new sequence cuts off an unfinished one
  });
}

TEST(KeyDecoderTest, UnknownAndHostileSequencesGiveNoKeys) {
  ExpectDecodes({
      {"\x1b[?1;2c", {}},       // a device answer
      {"\x1b[<0;1;1M", {}},     // a mouse report
      {"\x1b[99~", {}},
      {"\x1b[1;5X", {}},
      {"\x1b[1 q", {}},         // an intermediate byte: not a key
      {"\x1b[I\x1b[O", {}},     // focus reports
  });
  // An endless parameter string is swallowed up to its final byte.
  std::string flood = "\x1b[" + std::string(10000, '1') + "~a";
  EXPECT_EQ(DecodeKeys(flood), std::vector<int>{'a'});
}

TEST(KeyDecoderTest, PendingStateAndResolve) {
  KeyDecoder decoder;
  decoder.Feed("\x1b");
  EXPECT_EQ(decoder.pending(), KeyDecoder::Pending::kEscape);
  EXPECT_FALSE(decoder.HasKey());
  decoder.Feed("[");
  EXPECT_EQ(decoder.pending(), KeyDecoder::Pending::kSequence);
  decoder.Feed("A");  // the rest came in a later read
  EXPECT_EQ(decoder.pending(), KeyDecoder::Pending::kNone);
  EXPECT_EQ(decoder.TakeKey(), keys::kUp);
  decoder.Feed("\x1b");
  decoder.Resolve();
  EXPECT_EQ(decoder.TakeKey(), keys::kEsc);
  EXPECT_EQ(decoder.TakeKey(), std::nullopt);
}

TEST(KeyDecoderTest, RawBytesAreKeysAsTheyCome) {
  EXPECT_EQ(DecodeKeys("\x1b[A\x7f\x08\n\r\xC4", KeyInput::kRawBytes),
            (std::vector<int>{27, '[', 'A', 127, 8, 10, 13, 0xC4}));
}

}  // namespace
}  // namespace korvelin
