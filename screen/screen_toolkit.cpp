#include "screen/screen_toolkit.h"

#include <cassert>

namespace korvelin {
namespace {

struct BoxStyle {
  uint8_t top_left, horizontal, top_right, side, bottom_left, bottom_right;
};

BoxStyle StyleOf(int style) {
  switch (style) {
    case 1: return {0xDA, 0xC4, 0xBF, 0xB3, 0xC0, 0xD9};
    case 2: return {0xC9, 0xCD, 0xBB, 0xBA, 0xC8, 0xBC};
    case 3: return {0xD6, 0xC4, 0xB7, 0xBA, 0xD3, 0xBD};
    case 4: return {0xD5, 0xCD, 0xB8, 0xB3, 0xD4, 0xBE};
    default: return {' ', ' ', ' ', ' ', ' ', ' '};
  }
}

}  // namespace

void DrawBox(Console& console, int top, int left, int bottom, int right, int style, uint8_t attribute, int /*page*/) {
  if (bottom < top || right < left) return;
  const BoxStyle s = StyleOf(style);
  const int inner = right - left - 1;
  Console::Batch batch(console);
  auto draw_row = [&](int row, uint8_t first, uint8_t middle, uint8_t last) {
    console.PutCell(row, left, first, attribute);
    for (int i = 1; i <= inner; ++i) console.PutCell(row, left + i, middle, attribute);
    if (right > left) console.PutCell(row, right, last, attribute);
  };
  draw_row(top, s.top_left, s.horizontal, s.top_right);
  for (int row = top + 1; row < bottom; ++row) draw_row(row, s.side, ' ', s.side);
  draw_row(bottom, s.bottom_left, s.horizontal, s.bottom_right);
}

size_t ScreenRectBytes(int top, int left, int bottom, int right) {
  if (bottom < top || right < left) return 0;
  return static_cast<size_t>(bottom - top + 1) * static_cast<size_t>(right - left + 1) * 2;
}

void SaveScreenRect(const Console& console, int top, int left, int bottom, int right, int /*page*/,
                    std::span<uint8_t> buffer) {
  assert(buffer.size() >= ScreenRectBytes(top, left, bottom, right));
  size_t at = 0;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      if (at + 2 > buffer.size()) return;
      const Cell cell = console.GetCell(row, column);
      buffer[at++] = cell.character;
      buffer[at++] = cell.attribute;
    }
  }
}

void RestoreScreenRect(Console& console, int top, int left, int bottom, int right, int /*page*/,
                       std::span<const uint8_t> buffer) {
  assert(buffer.size() >= ScreenRectBytes(top, left, bottom, right));
  Console::Batch batch(console);
  size_t at = 0;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      if (at + 2 > buffer.size()) return;
      console.PutCell(row, column, buffer[at], buffer[at + 1]);
      at += 2;
    }
  }
}

}  // namespace korvelin
