#include "platform/key_decoder.h"

#include <charconv>

#include "platform/cp437.h"
#include "platform/key_codes.h"

namespace korvelin {
namespace {

constexpr uint8_t kEscByte = 0x1B;
// Longer sequences are not keys; they are swallowed up to their final byte.
constexpr size_t kMaxSequenceBytes = 32;

// A key without a character in its plain, Shift, Ctrl and Alt forms.
struct KeyForms {
  int plain, shift, ctrl, alt;
};

struct Modifiers {
  bool shift = false, alt = false, ctrl = false;
};

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
Modifiers FromParameter(int parameter) {
  Modifiers m;
  if (parameter < 2) return m;
  const int bits = parameter - 1;
  m.shift = bits & 1;
  m.alt = (bits & 2) || (bits & 8);
  m.ctrl = bits & 4;
  return m;
}

int Select(const KeyForms& forms, Modifiers m) {
  if (m.alt) return forms.alt;
  if (m.ctrl) return forms.ctrl;
  if (m.shift) return forms.shift;
  return forms.plain;
}

constexpr KeyForms kUpForms{keys::kUp, keys::kUp, keys::kCtrlUp, keys::kAltUp};
constexpr KeyForms kDownForms{keys::kDown, keys::kDown, keys::kCtrlDown, keys::kAltDown};
constexpr KeyForms kRightForms{keys::kRight, keys::kRight, keys::kCtrlRight, keys::kAltRight};
constexpr KeyForms kLeftForms{keys::kLeft, keys::kLeft, keys::kCtrlLeft, keys::kAltLeft};
constexpr KeyForms kHomeForms{keys::kHome, keys::kHome, keys::kCtrlHome, keys::kAltHome};
constexpr KeyForms kEndForms{keys::kEnd, keys::kEnd, keys::kCtrlEnd, keys::kAltEnd};
constexpr KeyForms kPgUpForms{keys::kPgUp, keys::kPgUp, keys::kCtrlPgUp, keys::kAltPgUp};
constexpr KeyForms kPgDnForms{keys::kPgDn, keys::kPgDn, keys::kCtrlPgDn, keys::kAltPgDn};
constexpr KeyForms kInsForms{keys::kIns, keys::kIns, keys::kCtrlIns, keys::kAltIns};
constexpr KeyForms kDelForms{keys::kDel, keys::kDel, keys::kCtrlDel, keys::kAltDel};
constexpr KeyForms kF11Forms{keys::kF11, keys::kShiftF11, keys::kCtrlF11, keys::kAltF11};
constexpr KeyForms kF12Forms{keys::kF12, keys::kShiftF12, keys::kCtrlF12, keys::kAltF12};

constexpr KeyForms FunctionForms(int n) {
  return KeyForms{keys::F(n), keys::ShiftF(n), keys::CtrlF(n), keys::AltF(n)};
}

// The keys of the VT220 "CSI n ~" form (also used by rxvt and the Linux
// console; the last two send Shift-F3 to Shift-F10 as 25 to 34).
std::optional<KeyForms> TildeKey(int n) {
  switch (n) {
    case 1: case 7: return kHomeForms;
    case 2: return kInsForms;
    case 3: return kDelForms;
    case 4: case 8: return kEndForms;
    case 5: return kPgUpForms;
    case 6: return kPgDnForms;
    case 11: case 12: case 13: case 14: case 15: return FunctionForms(n - 10);
    case 17: case 18: case 19: case 20: case 21: return FunctionForms(n - 11);
    case 23: return kF11Forms;
    case 24: return kF12Forms;
    case 25: case 26: { const int f = n - 22; return KeyForms{keys::ShiftF(f), keys::ShiftF(f), keys::CtrlF(f), keys::AltF(f)}; }
    case 28: case 29: { const int f = n - 23; return KeyForms{keys::ShiftF(f), keys::ShiftF(f), keys::CtrlF(f), keys::AltF(f)}; }
    case 31: case 32: case 33: case 34: { const int f = n - 24; return KeyForms{keys::ShiftF(f), keys::ShiftF(f), keys::CtrlF(f), keys::AltF(f)}; }
    default: return std::nullopt;
  }
}

// The keys named by a final letter: cursor keys, Home, End, F1 to F4.
std::optional<KeyForms> LetterKey(uint8_t letter) {
  switch (letter) {
    case 'A': return kUpForms;
    case 'B': return kDownForms;
    case 'C': return kRightForms;
    case 'D': return kLeftForms;
    case 'H': return kHomeForms;
    case 'F': return kEndForms;
    case 'P': return FunctionForms(1);
    case 'Q': return FunctionForms(2);
    case 'R': return FunctionForms(3);
    case 'S': return FunctionForms(4);
    default: return std::nullopt;
  }
}

// A key given by its character code and modifiers (CSI u, modifyOtherKeys).
std::optional<int> CharacterKey(long code, Modifiers m) {
  switch (code) {
    case 13: return m.ctrl ? keys::kCtrlEnter : keys::kEnter;
    case 9: return m.shift ? keys::kShiftTab : (m.ctrl ? keys::kCtrlTab : keys::kTab);
    case 8: case 127: return m.ctrl ? keys::kCtrlBackspace : keys::kBackspace;
    case 27: return keys::kEsc;
    default: break;
  }
  if (code >= 32 && code <= 126) {
    if (m.ctrl) {
      if (code == ' ' || code == '@') return keys::kCtrlAt;
      const long upper = (code >= 'a' && code <= 'z') ? code - 32 : code;
      if (upper >= '@' && upper <= '_') return static_cast<int>(upper & 0x1F);
    }
    return static_cast<int>(code);
  }
  if (code >= 0 && code < 32) return static_cast<int>(code);
  if (code >= 0x80 && code <= 0x10FFFF) {
    if (auto byte = UnicodeToCp437(static_cast<char32_t>(code)); byte && *byte >= 0x80) return *byte;
  }
  return std::nullopt;
}

// Splits "1;5" into numbers; an empty field is absent (0). Sub-parameters
// after ':' are ignored.
std::vector<int> Parameters(std::string_view text) {
  std::vector<int> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view field = text.substr(start, end - start);
    if (size_t colon = field.find(':'); colon != std::string_view::npos) field = field.substr(0, colon);
    int value = 0;
    auto [ptr, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc() || value < 0) value = 0;
    (void)ptr;
    out.push_back(value);
    start = end + 1;
  }
  return out;
}

int ParameterAt(const std::vector<int>& parameters, size_t index, int fallback) {
  if (index >= parameters.size() || parameters[index] == 0) return fallback;
  return parameters[index];
}

// The families of sequences, one parser each: each gives the key that a
// sequence of its family names, or nothing.

// xterm's cursor keys, Home, End and F1 to F4 by a final letter, with the
// modifier as the second parameter ("ESC [ 1 ; 5 D" is Ctrl-Left).
std::optional<int> XtermLetterKey(uint8_t final_byte, Modifiers modifiers) {
  if (auto forms = LetterKey(final_byte)) return Select(*forms, modifiers);
  return std::nullopt;
}

// The VT220 "CSI n ~" keys, with rxvt's "^" (Ctrl), "$" (Shift) and "@"
// (both) in place of the "~".
std::optional<int> Vt220Key(uint8_t final_byte, int number, Modifiers modifiers) {
  auto forms = TildeKey(number);
  if (!forms) return std::nullopt;
  if (final_byte == '^' || final_byte == '@') modifiers.ctrl = true;
  if (final_byte == '$' || final_byte == '@') modifiers.shift = true;
  return Select(*forms, modifiers);
}

// rxvt's modified arrows: lower-case finals, Shift after "[" and Ctrl after "O".
std::optional<int> RxvtArrowKey(uint8_t final_byte, Modifiers modifiers) {
  return Select(*LetterKey(static_cast<uint8_t>(final_byte - 'a' + 'A')), modifiers);
}

// The Linux console's F1 to F5: "ESC [ [ A" to "ESC [ [ E".
std::optional<int> LinuxFunctionKey(uint8_t final_byte) {
  if (final_byte >= 'A' && final_byte <= 'E') return keys::F(final_byte - 'A' + 1);
  return std::nullopt;
}

// Everything after "ESC [".
std::optional<int> CsiKey(std::string_view sequence, uint8_t final_byte) {
  if (!sequence.empty() && (sequence[0] == '<' || sequence[0] == '=' || sequence[0] == '>' || sequence[0] == '?')) {
    return std::nullopt;  // mouse reports and answers to queries, not keys
  }
  for (char c : sequence) {
    if (c < '0' || c > ';') return std::nullopt;  // intermediates: not a key
  }
  const std::vector<int> parameters = Parameters(sequence);
  const int first = ParameterAt(parameters, 0, 0);
  const Modifiers modifiers = FromParameter(ParameterAt(parameters, 1, 1));
  switch (final_byte) {
    case 'Z':
      return keys::kShiftTab;
    case 'u':  // CSI code ; modifier u
      return CharacterKey(first, modifiers);
    case '~':
      // xterm's modifyOtherKeys: CSI 27 ; modifier ; code ~
      if (first == 27 && parameters.size() >= 3) return CharacterKey(ParameterAt(parameters, 2, 0), modifiers);
      return Vt220Key(final_byte, first, modifiers);
    case '^':
    case '$':
    case '@':
      return Vt220Key(final_byte, first, modifiers);
    case 'a':
    case 'b':
    case 'c':
    case 'd':
      return RxvtArrowKey(final_byte, Modifiers{true, false, false});
    default:
      return XtermLetterKey(final_byte, modifiers);
  }
}

// Everything after "ESC O": the keypad in application mode, cursor keys and
// F1 to F4, rxvt's Ctrl-arrows.
std::optional<int> Ss3Key(std::string_view sequence, uint8_t final_byte) {
  const std::vector<int> parameters = Parameters(sequence);
  // Old xterms and konsole put the modifier straight after the O ("ESC O 5 P").
  const Modifiers modifiers =
      FromParameter(parameters.size() >= 2 ? ParameterAt(parameters, 1, 1) : ParameterAt(parameters, 0, 1));
  if (final_byte >= 'a' && final_byte <= 'd') return RxvtArrowKey(final_byte, Modifiers{false, false, true});
  if (final_byte == 'M') return modifiers.ctrl ? keys::kCtrlEnter : keys::kEnter;
  constexpr std::string_view kKeypad = "j*k+l,m-n.o/p0q1r2s3t4u5v6w7x8y9X=";
  for (size_t i = 0; i + 1 < kKeypad.size(); i += 2) {
    if (static_cast<uint8_t>(kKeypad[i]) == final_byte) return static_cast<uint8_t>(kKeypad[i + 1]);
  }
  return XtermLetterKey(final_byte, modifiers);
}

}  // namespace

std::optional<int> KeyDecoder::TakeKey() {
  if (keys_.empty()) return std::nullopt;
  const int key = keys_.front();
  keys_.pop_front();
  return key;
}

KeyDecoder::Pending KeyDecoder::pending() const {
  switch (state_) {
    case State::kGround: return Pending::kNone;
    case State::kEscape: return Pending::kEscape;
    default: return Pending::kSequence;
  }
}

void KeyDecoder::Feed(std::string_view bytes) {
  for (char c : bytes) Feed(static_cast<uint8_t>(c));
}

void KeyDecoder::Feed(uint8_t byte) {
  if (input_ == KeyInput::kRawBytes) {
    Emit(byte);
    return;
  }
  switch (state_) {
    case State::kGround:
      return Ground(byte);
    case State::kEscape:
      return AfterEscape(byte);
    case State::kCsi:
      return InCsi(byte);
    case State::kSs3:
      return InSs3(byte);
    case State::kLinuxFunction:
      return InLinuxFunction(byte);
    case State::kUtf8:
      return InUtf8(byte);
    case State::kDiscard:
      return InDiscard(byte);
  }
}

void KeyDecoder::AfterEscape(uint8_t byte) {
  if (byte == '[') {
    state_ = State::kCsi;
    sequence_.clear();
  } else if (byte == 'O') {
    state_ = State::kSs3;
    sequence_.clear();
  } else if (byte == kEscByte) {
    Emit(keys::kEsc);  // the first of two ESCs stood alone
  } else {
    Emit(keys::kEsc);
    state_ = State::kGround;
    Ground(byte);
  }
}

void KeyDecoder::InCsi(uint8_t byte) {
  if (byte == '[' && sequence_.empty()) {
    state_ = State::kLinuxFunction;
  } else if (byte == kEscByte) {
    state_ = State::kEscape;  // a new sequence cuts off the unfinished one
  } else if (byte < 0x20 || byte >= 0x80) {
    state_ = State::kGround;
    Ground(byte);
  } else if (byte == '$' || (byte >= 0x40 && byte <= 0x7E)) {
    state_ = State::kGround;
    if (auto key = CsiKey(sequence_, byte)) Emit(*key);
  } else {
    Collect(byte);
  }
}

void KeyDecoder::InSs3(uint8_t byte) {
  if (byte == kEscByte) {
    state_ = State::kEscape;
  } else if ((byte >= '0' && byte <= '9') || byte == ';') {
    Collect(byte);
  } else if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::kGround;
    if (auto key = Ss3Key(sequence_, byte)) Emit(*key);
  } else {
    state_ = State::kGround;
    Ground(byte);
  }
}

void KeyDecoder::InLinuxFunction(uint8_t byte) {
  state_ = State::kGround;
  if (auto key = LinuxFunctionKey(byte)) {
    Emit(*key);
  } else if (byte == kEscByte) {
    state_ = State::kEscape;
  } else if (byte < 0x20) {
    Ground(byte);
  }
}

void KeyDecoder::InUtf8(uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    state_ = State::kGround;  // a broken character is dropped
    Ground(byte);
    return;
  }
  utf8_value_ = (utf8_value_ << 6) | (byte & 0x3F);
  if (--utf8_needed_ == 0) {
    state_ = State::kGround;
    if (auto key = CharacterKey(utf8_value_, {}); key && *key >= 0x80) Emit(*key);
  }
}

void KeyDecoder::InDiscard(uint8_t byte) {
  if (byte == kEscByte) {
    state_ = State::kEscape;
  } else if (byte < 0x20 || byte >= 0x80) {
    state_ = State::kGround;
    Ground(byte);
  } else if (byte >= 0x40 && byte <= 0x7E) {
    state_ = State::kGround;
  }
}

void KeyDecoder::Collect(uint8_t byte) {
  if (sequence_.size() >= kMaxSequenceBytes) {
    state_ = State::kDiscard;
  } else {
    sequence_ += static_cast<char>(byte);
  }
}

void KeyDecoder::Ground(uint8_t byte) {
  if (byte == kEscByte) {
    state_ = State::kEscape;
  } else if (byte == 0x7F || byte == 0x08) {
    Emit(byte == erase_byte_ ? keys::kBackspace : keys::kCtrlBackspace);
  } else if (byte == 0x00) {
    Emit(keys::kCtrlAt);
  } else if (byte < 0x80) {
    Emit(byte);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    state_ = State::kUtf8;
    utf8_value_ = byte & 0x1F;
    utf8_needed_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    state_ = State::kUtf8;
    utf8_value_ = byte & 0x0F;
    utf8_needed_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    state_ = State::kUtf8;
    utf8_value_ = byte & 0x07;
    utf8_needed_ = 3;
  }
  // Other bytes above 127 are not UTF-8: dropped.
}

void KeyDecoder::Resolve() {
  const State state = state_;
  state_ = State::kGround;
  switch (state) {
    case State::kEscape:
      Emit(keys::kEsc);
      return;
    case State::kCsi:
    case State::kSs3:
    case State::kLinuxFunction: {
      // Not a sequence after all: Esc, then what was typed after it.
      std::string rest(1, state == State::kSs3 ? 'O' : '[');
      if (state == State::kLinuxFunction) rest += '[';
      rest += sequence_;
      sequence_.clear();
      Emit(keys::kEsc);
      for (char c : rest) Ground(static_cast<uint8_t>(c));
      return;
    }
    default:
      return;
  }
}

void KeyDecoder::Reset() {
  state_ = State::kGround;
  sequence_.clear();
  utf8_needed_ = 0;
  keys_.clear();
}

std::vector<int> DecodeKeys(std::string_view bytes, KeyInput input) {
  KeyDecoder decoder(input);
  decoder.Feed(bytes);
  decoder.Resolve();
  std::vector<int> out;
  while (auto key = decoder.TakeKey()) out.push_back(*key);
  return out;
}

}  // namespace korvelin
