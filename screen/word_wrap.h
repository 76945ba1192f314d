#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace korvelin {

// Prints text that arrives in pieces (a tool's report as it runs) into the
// console's text window, breaking its lines between words rather than inside
// one: a word that does not fit the rest of the row starts the next row, and
// the blank before it goes. A word longer than the window is wide is broken
// where the row ends. CR, LF, BS and BEL act as in ordinary output.
class WordWrapPrinter {
 public:
  explicit WordWrapPrinter(Console& console);
  void Print(std::string_view bytes);
  // Prints the word still held back for want of its end (the output's end).
  void Finish();

 private:
  void PrintWord();
  int Width() const;

  Console& console_;
  std::string word_;
  int column_;  // characters on the cursor's row so far, 0 to the width
};

}  // namespace korvelin
