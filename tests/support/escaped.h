#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace korvelin::testing {

// Bytes as a readable C-like literal, for failure messages: CR, LF, tab,
// backslash and quote escaped, every other byte outside printable ASCII as \xHH.
inline std::string Escaped(std::string_view bytes) {
  std::string out = "\"";
  for (unsigned char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\\') out += "\\\\";
    else if (c == '"') out += "\\\"";
    else if (c < 0x20 || c >= 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out + "\"";
}

}  // namespace korvelin::testing
