#include "screen/banner.h"

#include <array>
#include <string>

#include "fileio/dos_text.h"
#include "screen/screen_layout.h"
#include "screen/screen_toolkit.h"

namespace korvelin {
namespace {

constexpr uint8_t kFullBlock = 219;
constexpr uint8_t kUpperHalf = 223;
constexpr uint8_t kLowerHalf = 220;

// Pixel art, two pixel rows to a screen row: a tick mark over rows 2 to 5 and
// the name in block letters over rows 4 and 5.
constexpr std::array<std::string_view, 8> kTick = {
    ".............XX", "............XX.", "...........XX..", "XX........XX...",
    ".XX......XX....", "..XX....XX.....", "...XX..XX......", "....XXXX.......",
};
constexpr std::array<std::string_view, 4> kName = {
    "X.X..XXX..XX...X.X..XXX..X....XXX..X..X",
    "XX...X.X..X.X..X.X..XX...X.....X...XX.X",
    "X.X..X.X..XX...X.X..X....X.....X...X.XX",
    "X.X..XXX..X.X...X...XXX..XXX..XXX..X..X",
};

uint8_t BlockFor(bool top, bool bottom) {
  if (top && bottom) return kFullBlock;
  if (top) return kUpperHalf;
  if (bottom) return kLowerHalf;
  return ' ';
}

template <size_t N>
void DrawPixels(Console& console, const std::array<std::string_view, N>& pixels, int first_row, int first_column,
                uint8_t attribute) {
  for (size_t pair = 0; pair + 1 < N; pair += 2) {
    const std::string_view top = pixels[pair];
    const std::string_view bottom = pixels[pair + 1];
    for (size_t x = 0; x < top.size(); ++x) {
      const uint8_t block = BlockFor(top[x] == 'X', bottom[x] == 'X');
      console.PutCell(first_row + static_cast<int>(pair / 2), first_column + static_cast<int>(x), block, attribute);
    }
  }
}

}  // namespace

void ShowBanner(Console& console) {
  Console::Batch batch(console);
  constexpr int kColumns = layout::kScreenColumns;
  console.SetWindow(1, 1, layout::kScreenRows, kColumns);
  const uint8_t logo = TextAttribute(colour::kBrightCyan, colour::kBlue);
  for (int row = 1; row <= layout::kLogoBottomRow; ++row) console.FillCells(row, 1, kColumns, ' ', logo);
  DrawPixels(console, kTick, 2, 2, logo);
  DrawPixels(console, kName, 4, 18, logo);
  console.PutText(2, 18, std::string("Korvelin V") + std::string(kProgramVersion),
                  TextAttribute(colour::kBrightWhite, colour::kBlue));
  const uint8_t rule = TextAttribute(colour::kBrightBlue, colour::kLightGrey);
  const uint8_t panel = TextAttribute(colour::kBrightWhite, colour::kMagenta);
  console.FillCells(layout::kUpperRuleRow, 1, kColumns, kLowerHalf, rule);
  console.FillCells(layout::kPanelRow, 1, kColumns, ' ', panel);
  console.FillCells(layout::kPanelCommandRow, 1, kColumns, ' ', panel);
  console.FillCells(layout::kLowerRuleRow, 1, kColumns, kUpperHalf, rule);
  console.GotoRowCol(1, 1);
}

void PrintCentred(Console& console, int column, std::string_view text) {
  const int width = 82 - 2 * column;
  if (width <= 0) return;
  std::string field(text.substr(0, static_cast<size_t>(width)));
  field.resize(static_cast<size_t>(width), ' ');
  CentreText(field);
  console.GotoRowCol(console.CursorRow(), column);
  console.Print(field);
}

}  // namespace korvelin
