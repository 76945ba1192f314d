#pragma once

#include <algorithm>
#include <cstdio>
#include <string>

namespace korvelin::testing {

// The antivirus test file, put together at run time: the text itself must
// never lie in a source file, where a scanner would quarantine it. Kept back
// to front in two halves.
inline std::string EicarTestText() {
  std::string text = std::string("*H+H$!ELIF-TSET-SURIVITNA-DRADNATS") + "-RACIE$}7)CC7)^P(45XZP\\4[PA@%P!O5X";
  std::reverse(text.begin(), text.end());
  return text;
}

// A signature database in the hex-body format that detects it.
inline std::string EicarSignatureDatabase() {
  std::string hex;
  for (unsigned char c : EicarTestText()) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", c);
    hex += pair;
  }
  return "Eicar-Test-Signature:0:*:" + hex + "\n";
}

}  // namespace korvelin::testing
