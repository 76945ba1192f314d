#include "platform/cp437.h"

namespace korvelin {

std::optional<uint8_t> UnicodeToCp437(char32_t code_point) {
  if (code_point >= 0x20 && code_point <= 0x7E) return static_cast<uint8_t>(code_point);
  for (int byte = 1; byte < 256; ++byte) {
    if (byte >= 0x20 && byte <= 0x7E) continue;
    if (kCp437ToUnicode[byte] == code_point) return static_cast<uint8_t>(byte);
  }
  return std::nullopt;
}

void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) code_point = 0xFFFD;
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

std::string Cp437ToAscii(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out) c = Cp437ToAsciiChar(static_cast<uint8_t>(c));
  return out;
}

std::string Cp437ToTerminal(std::string_view bytes, TextEncoding encoding) {
  return encoding == TextEncoding::kAscii ? Cp437ToAscii(bytes) : Cp437ToUtf8(bytes);
}

}  // namespace korvelin
