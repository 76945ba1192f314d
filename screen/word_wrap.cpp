#include "screen/word_wrap.h"

#include <algorithm>

namespace korvelin {

WordWrapPrinter::WordWrapPrinter(Console& console)
    : console_(console), column_(std::max(0, console.CursorColumn() - console.window().left)) {}

int WordWrapPrinter::Width() const { return console_.window().right - console_.window().left + 1; }

void WordWrapPrinter::PrintWord() {
  if (word_.empty()) return;
  const auto length = static_cast<int>(word_.size());
  if (column_ > 0 && column_ + length > Width()) {
    console_.Print("\r\n");
    column_ = 0;
  }
  console_.Print(word_);
  column_ += length;
  word_.clear();
}

void WordWrapPrinter::Print(std::string_view bytes) {
  Console::Batch batch(console_);
  for (const char c : bytes) {
    switch (c) {
      case '\r':
        PrintWord();
        console_.Print("\r");
        column_ = 0;
        break;
      case '\n':
        PrintWord();
        console_.Print("\n");
        break;
      case '\b':
        PrintWord();
        console_.Print("\b");
        column_ = std::max(0, column_ - 1);
        break;
      case '\a':
        PrintWord();
        console_.Print("\a");
        break;
      case ' ':
        PrintWord();
        // A blank at the end of a full row would start the next one.
        if (column_ < Width()) {
          console_.Print(" ");
          ++column_;
        }
        break;
      default:
        word_ += c;
        if (static_cast<int>(word_.size()) >= Width()) PrintWord();
        break;
    }
  }
}

void WordWrapPrinter::Finish() {
  Console::Batch batch(console_);
  PrintWord();
}

}  // namespace korvelin
