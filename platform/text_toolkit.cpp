#include "platform/text_toolkit.h"

namespace korvelin {

std::string BasicNumber(int64_t value) { return (value < 0 ? "" : " ") + std::to_string(value); }

std::string TwoDigits(int value) {
  const int last_two = ((value % 100) + 100) % 100;
  return {static_cast<char>('0' + last_two / 10), static_cast<char>('0' + last_two % 10)};
}

}  // namespace korvelin
