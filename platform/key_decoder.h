#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvelin {

// How the bytes of standard input become keys.
enum class KeyInput {
  kTerminal,  // a terminal: escape sequences and UTF-8 are decoded
  kRawBytes,  // a file or pipe: every byte is a key as it comes
};

// Turns the bytes a terminal sends into key codes (platform/key_codes.h).
// Pure: it never reads or waits. The reader feeds what arrived, takes the keys,
// and calls Resolve() when a pause or the end of input shows that a pending
// ESC is the Esc key itself and not the start of a sequence.
//
// Understood: xterm-style CSI and SS3 sequences with modifier parameters, the
// VT220 "~" keys, the Linux console's ESC [ [ A..E, rxvt's ^ $ @ forms, and
// CSI u / modifyOtherKeys. The terminal's erase character is Backspace and
// the other of DEL and BS Ctrl-Backspace: by default DEL and BS, as terminals
// send them; with a terminal set to erase with BS ("stty erase ^H") the other
// way round. LF is Ctrl-Enter. An ESC followed by a byte that starts no
// sequence is the Esc key, then that byte: Alt-letters are not used here and
// a typed Esc must never be lost. Unknown sequences give no key.
class KeyDecoder {
 public:
  enum class Pending {
    kNone,
    kEscape,    // a lone ESC so far
    kSequence,  // part of an escape sequence or of a UTF-8 character
  };

  explicit KeyDecoder(KeyInput input = KeyInput::kTerminal) : input_(input) {}

  void Feed(std::string_view bytes);
  void Feed(uint8_t byte);

  // The terminal's erase character (termios VERASE). Only BS and DEL count;
  // any other value keeps DEL as Backspace, so a printable erase character
  // can still be typed.
  void SetEraseByte(uint8_t byte) { erase_byte_ = byte == 0x08 ? 0x08 : 0x7F; }

  bool HasKey() const { return !keys_.empty(); }
  std::optional<int> TakeKey();

  Pending pending() const;
  // No more bytes belong to what is pending: a lone ESC becomes Esc; a cut
  // sequence becomes Esc followed by its bytes as keys.
  void Resolve();
  // Forgets keys and partial input (the keyboard was handed to another program).
  void Reset();

 private:
  enum class State { kGround, kEscape, kCsi, kSs3, kLinuxFunction, kUtf8, kDiscard };

  // One step of the state machine per state: it gathers a sequence, and at
  // its final byte the sequence's family parses it.
  void Ground(uint8_t byte);
  void AfterEscape(uint8_t byte);
  void InCsi(uint8_t byte);
  void InSs3(uint8_t byte);
  void InLinuxFunction(uint8_t byte);
  void InUtf8(uint8_t byte);
  void InDiscard(uint8_t byte);
  // Adds a byte to the sequence; a sequence too long for a key is discarded.
  void Collect(uint8_t byte);
  void Emit(int key) { keys_.push_back(key); }

  KeyInput input_;
  uint8_t erase_byte_ = 0x7F;
  State state_ = State::kGround;
  std::string sequence_;  // bytes after ESC [ or ESC O, final byte excluded
  char32_t utf8_value_ = 0;
  int utf8_needed_ = 0;
  std::deque<int> keys_;
};

// Every key in the bytes, with a trailing ESC resolved as if input ended.
std::vector<int> DecodeKeys(std::string_view bytes, KeyInput input = KeyInput::kTerminal);

}  // namespace korvelin
