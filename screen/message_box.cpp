#include "screen/message_box.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "platform/key_codes.h"
#include "platform/stop_request.h"
#include "platform/text_toolkit.h"
#include "screen/banner.h"
#include "screen/screen_layout.h"
#include "screen/screen_toolkit.h"

namespace korvelin {
namespace {

constexpr layout::ScreenRect kBox = layout::kMessageBox;
constexpr size_t kDetailShown = 49;

void ShowSecondsLeft(Console& console, int seconds_left, uint8_t attribute) {
  const std::string digits = seconds_left < 10 ? " " + std::to_string(seconds_left) : std::to_string(seconds_left % 100);
  console.PutText(layout::kPromptRow, layout::kCountdownColumn, digits, attribute);
}

}  // namespace

void ShowMessageBox(Console& console, std::string_view message, std::string_view detail, int beeps, int seconds) {
  std::array<uint8_t, kBox.cells() * 2> saved{};
  SaveScreenRect(console, kBox.top, kBox.left, kBox.bottom, kBox.right, 0, saved);
  const int saved_row = console.CursorRow();
  const int saved_column = console.CursorColumn();
  const TextWindow saved_window = console.window();

  for (int i = 0; i < beeps; ++i) console.Beep();
  const uint8_t prompt_attribute = TextAttribute(colour::kBrightWhite, colour::kRed);
  {
    Console::Batch batch(console);
    DrawBox(console, kBox.top, kBox.left, kBox.bottom, kBox.right, 1, TextAttribute(colour::kBlack, colour::kRed), 0);
    console.SetWindow(1, 1, layout::kScreenRows, layout::kScreenColumns);
    console.SetAttribute(prompt_attribute);
    console.GotoRowCol(layout::kMessageRow, layout::kMessageColumn);
    PrintCentred(console, layout::kMessageColumn, message);
    const uint8_t detail_attribute = TextAttribute(colour::kBlack, colour::kLightGrey);
    console.FillCells(layout::kDetailRow, layout::kMessageColumn, layout::kDetailBarWidth, ' ', detail_attribute);
    console.PutText(layout::kDetailRow, layout::kDetailColumn, detail.substr(0, kDetailShown), detail_attribute);
    console.SetAttribute(prompt_attribute);
    console.GotoRowCol(layout::kPromptRow, layout::kMessageColumn);
    PrintCentred(console, layout::kMessageColumn, "Hit (Esc) within 00 seconds to continue ...");
  }
  console.PlainLine(Trim(message));
  if (!Trim(detail).empty()) console.PlainLine("  " + std::string(Trim(detail)));

  // The countdown runs on the steady clock, so midnight cannot stretch it.
  Clock& clock = console.clock();
  const int64_t start_ms = clock.SteadyMilliseconds();
  const int64_t end_ms = start_ms + static_cast<int64_t>(seconds > 0 ? seconds : 0) * 1000;
  int shown = 0;
  for (;;) {
    // A run told to stop waits for no one, not even for the first second.
    if (StopRequested()) break;
    const int64_t now_ms = clock.SteadyMilliseconds();
    if (now_ms >= end_ms) break;
    while (shown < seconds && now_ms >= start_ms + static_cast<int64_t>(shown) * 1000) {
      ShowSecondsLeft(console, seconds - shown, prompt_attribute);
      ++shown;
    }
    const int64_t next_ms = std::min(end_ms, start_ms + static_cast<int64_t>(shown) * 1000);
    auto key = console.WaitKey(std::max<int64_t>(next_ms - now_ms, 1));
    if (key && *key == keys::kEsc) break;
  }

  RestoreScreenRect(console, kBox.top, kBox.left, kBox.bottom, kBox.right, 0, saved);
  console.SetWindow(saved_window.top, saved_window.left, saved_window.bottom, saved_window.right);
  console.GotoRowCol(saved_row, saved_column);
  console.SetColours(colour::kLightGrey, colour::kBlack);
}

}  // namespace korvelin
