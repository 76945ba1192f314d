#include "screen/bar_menu.h"

#include <algorithm>
#include <cassert>
#include <optional>

#include "platform/key_codes.h"
#include "platform/text_attribute.h"
#include "screen/line_editor.h"

namespace korvelin {
namespace {

constexpr int kHintRow = 25;
constexpr int kLastItemRow = 22;
constexpr size_t kMaxHotKeyItems = 36;

class Menu {
 public:
  Menu(Console& console, const std::vector<std::string>& items, int first_row, uint8_t normal, uint8_t hot,
       uint8_t bar)
      : console_(console), items_(items), first_row_(first_row), normal_(normal), hot_(hot) {
    count_ = static_cast<int>(items.size());
    window_ = std::max(1, std::min(count_, kLastItemRow + 1 - first_row));
    for (const std::string& item : items) width_ = std::max(width_, static_cast<int>(item.size()));
    width_ = std::min(width_, TextScreen::kColumns);
    left_ = (TextScreen::kColumns - width_) / 2 + 1;
    // A bar in the text's own colours on black is shown reversed.
    bar_ = BackgroundOf(bar) == colour::kBlack && !Blinks(bar) ? ReversedAttribute(bar) : bar;
    hot_keys_ = hot != 0 && items.size() <= kMaxHotKeyItems &&
                std::none_of(items.begin(), items.end(), [](const std::string& item) { return item.empty(); });
    bottom_ = window_ - 1;
  }

  int Run() {
    console_.FillCells(kHintRow, 1, TextScreen::kColumns, ' ', bar_);
    DrawWindow();
    for (;;) {
      DrawBar();
      if (result_) {
        console_.FillCells(kHintRow, 1, TextScreen::kColumns, ' ', normal_);
        return *result_;
      }
      DrawHints();
      const std::optional<int> key = console_.WaitKey();
      if (!key) {
        console_.FillCells(kHintRow, 1, TextScreen::kColumns, ' ', normal_);
        return kNoMoreKeys;
      }
      Console::Batch batch(console_);
      DrawItem(current_);
      Act(*key);
    }
  }

 private:
  int Last() const { return count_ - 1; }

  void Act(int key) {
    switch (key) {
      case keys::kEsc:
        result_ = 0;
        return;
      case keys::kUp:
        if (current_ > top_) {
          --current_;
        } else if (top_ > 0) {
          --top_;
          --bottom_;
          --current_;
          DrawWindow();
        }
        return;
      case keys::kDown:
        if (current_ < bottom_) {
          ++current_;
        } else if (bottom_ < Last()) {
          ++top_;
          ++bottom_;
          ++current_;
          DrawWindow();
        }
        return;
      case keys::kPgUp:
        if (top_ == 0) {
          console_.Beep();
          return;
        }
        top_ = std::max(0, top_ - window_);
        current_ = top_;
        bottom_ = top_ + window_ - 1;
        DrawWindow();
        return;
      case keys::kPgDn:
        if (bottom_ == Last()) {
          console_.Beep();
          return;
        }
        bottom_ = std::min(Last(), bottom_ + window_);
        top_ = bottom_ - window_ + 1;
        current_ = top_;
        DrawWindow();
        return;
      case keys::kHome:
        if (current_ == 0) {
          console_.Beep();
          return;
        }
        current_ = 0;
        if (top_ != 0) {
          top_ = 0;
          bottom_ = window_ - 1;
          DrawWindow();
        }
        return;
      case keys::kEnd:
        if (current_ == Last()) {
          console_.Beep();
          return;
        }
        current_ = Last();
        if (bottom_ != Last()) {
          bottom_ = Last();
          top_ = bottom_ - window_ + 1;
          DrawWindow();
        }
        return;
      case keys::kEnter:
        Choose(current_);
        return;
      default:
        break;
    }
    if (hot_keys_ && key >= 0 && key <= 255) {
      const int wanted = key | 0x20;
      for (int i = 0; i < count_; ++i) {
        if ((static_cast<uint8_t>(items_[static_cast<size_t>(i)][0]) | 0x20) == wanted) {
          Choose(i);
          return;
        }
      }
    }
    console_.Beep();
  }

  void Choose(int item) {
    current_ = item;
    result_ = item + 1;
    if (item >= top_ && item <= bottom_) return;
    top_ = std::max(0, item - window_ / 2);
    if (top_ + window_ - 1 > Last()) top_ = count_ - window_;
    bottom_ = top_ + window_ - 1;
    DrawWindow();
  }

  int RowOf(int item) const { return first_row_ + item - top_; }

  void DrawItem(int item) {
    const std::string& text = items_[static_cast<size_t>(item)];
    const int row = RowOf(item);
    console_.FillCells(row, left_, width_, ' ', normal_);
    console_.PutText(row, left_, text.substr(0, static_cast<size_t>(width_)), normal_);
    if (hot_keys_) console_.PutCell(row, left_, static_cast<uint8_t>(text[0]), hot_);
  }

  void DrawWindow() {
    Console::Batch batch(console_);
    for (int item = top_; item <= bottom_; ++item) DrawItem(item);
  }

  void DrawBar() {
    const std::string& text = items_[static_cast<size_t>(current_)];
    const int row = RowOf(current_);
    Console::Batch batch(console_);
    console_.FillCells(row, left_, width_, ' ', normal_);
    console_.PutText(row, left_, text.substr(0, static_cast<size_t>(width_)), bar_);
  }

  void DrawHints() {
    struct Hint {
      int column;
      std::string_view text;
      bool shown;
    };
    const Hint hints[] = {
        {6, "\x18 Up  ", current_ != 0},   {19, "\x19 Down", current_ != Last()}, {34, "PgUp  ", top_ != 0},
        {47, "PgDn  ", bottom_ != Last()}, {60, "Home  ", current_ != 0},          {73, "End   ", current_ != Last()},
    };
    Console::Batch batch(console_);
    for (const Hint& hint : hints) console_.PutText(kHintRow, hint.column, hint.shown ? hint.text : "      ", bar_);
  }

  Console& console_;
  const std::vector<std::string>& items_;
  int first_row_;
  uint8_t normal_;
  uint8_t hot_;
  uint8_t bar_ = 0;
  int count_ = 0;
  int window_ = 1;
  int width_ = 0;
  int left_ = 1;
  bool hot_keys_ = false;
  int current_ = 0;
  int top_ = 0;
  int bottom_ = 0;
  std::optional<int> result_;
};

}  // namespace

int BarMenu(Console& console, const std::vector<std::string>& items, int first_row, uint8_t normal_attribute,
            uint8_t hot_attribute, uint8_t bar_attribute, int /*page*/) {
  assert(!items.empty());
  if (items.empty()) return 0;
  return Menu(console, items, first_row, normal_attribute, hot_attribute, bar_attribute).Run();
}

}  // namespace korvelin
