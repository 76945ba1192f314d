#include "screen/bar_menu.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "screen/line_editor.h"
#include "platform/text_toolkit.h"

namespace korvelin {
namespace {

using namespace keys;

constexpr uint8_t kNormal = 0x0B;  // light cyan on black
constexpr uint8_t kBar = 0x03;     // cyan on black: used as black on cyan
constexpr uint8_t kShownBar = 0x30;
constexpr uint8_t kHot = 0x0E;

const std::vector<std::string> kMainItems = {
    "   Options                   ",
    "   File Location             ",
    "   Command Line Parameters   ",
};

std::vector<std::string> NumberedItems(int count) {
  std::vector<std::string> items;
  for (int i = 1; i <= count; ++i) items.push_back("Item " + std::to_string(i));
  return items;
}

class BarMenuTest : public ::testing::Test {
 protected:
  void Press(const std::vector<int>& keys) {
    for (int key : keys) keys_.Add(key);
  }
  int Run(const std::vector<std::string>& items, int first_row, uint8_t hot = 0) {
    return BarMenu(console_, items, first_row, kNormal, hot, kBar, 0);
  }
  // Row 25 and the highlighted row each time the menu waits for a key.
  void WatchWaits(int first_row, int rows) {
    console_.AddIdleHook([this, first_row, rows] {
      hint_rows_.push_back(console_.screen().RowText(25));
      int bar_row = 0;
      for (int row = first_row; row < first_row + rows; ++row) {
        for (int column = 1; column <= 80; ++column) {
          if (console_.GetCell(row, column).attribute == kShownBar) bar_row = row;
        }
      }
      bar_rows_.push_back(bar_row);
    });
  }
  std::string ItemOnRow(int row) const {
    return std::string(Trim(console_.screen().RowText(row)));
  }

  ManualClock clock_;
  ScriptedKeys keys_{clock_};
  StringOutput output_;
  Console console_{ConsoleMode::kTerminal, output_, keys_, clock_};
  std::vector<std::string> hint_rows_;
  std::vector<int> bar_rows_;
};

TEST_F(BarMenuTest, MainMenuEdgesBeepOnlyWhereTheyShould) {
  Press({kUp, kDown, kDown, kDown, kEnter});
  EXPECT_EQ(Run(kMainItems, 12), 3);
  EXPECT_EQ(console_.bells(), 0);  // Up on the first and Down on the last do nothing, quietly

  for (int key : {kHome, kPgUp, kPgDn}) {
    const int bells = console_.bells();
    Press({key, kEsc});
    EXPECT_EQ(Run(kMainItems, 12), 0);
    EXPECT_EQ(console_.bells(), bells + 1) << key;
  }
  const int bells = console_.bells();
  Press({kEnd, kEnd, kEsc});
  EXPECT_EQ(Run(kMainItems, 12), 0);
  EXPECT_EQ(console_.bells(), bells + 1);  // only the End on the last item
}

TEST_F(BarMenuTest, DrawsCentredWithTheBarReversedAndRow25Hints) {
  WatchWaits(12, 3);
  Press({kDown, kEsc});
  EXPECT_EQ(Run(kMainItems, 12), 0);
  // (80 - 29) / 2 + 1 = 26.
  EXPECT_EQ(console_.screen().RowText(12, 26, 54), kMainItems[0]);
  EXPECT_EQ(console_.GetCell(12, 26).attribute, kNormal);
  EXPECT_EQ(console_.GetCell(12, 25).character, ' ');
  // The highlight stays on the last item it was on.
  EXPECT_EQ(console_.GetCell(13, 26).attribute, kShownBar);
  EXPECT_EQ(console_.GetCell(13, 54).attribute, kShownBar);

  ASSERT_EQ(hint_rows_.size(), 2u);
  std::string first(80, ' ');
  first.replace(18, 6, "\x19 Down");
  first.replace(72, 6, "End   ");
  EXPECT_EQ(hint_rows_[0], first);
  std::string second = first;
  second.replace(5, 6, "\x18 Up  ");
  second.replace(59, 6, "Home  ");
  EXPECT_EQ(hint_rows_[1], second);
  EXPECT_EQ(bar_rows_, (std::vector<int>{12, 13}));

  // Afterwards row 25 is blank in the normal attribute.
  EXPECT_EQ(console_.screen().RowText(25), std::string(80, ' '));
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(console_.GetCell(25, column).attribute, kNormal);
}

TEST_F(BarMenuTest, ThirtyItemsScrollInAnElevenRowWindow) {
  const std::vector<std::string> items = NumberedItems(30);
  WatchWaits(12, 11);
  std::vector<int> keys(10, kDown);
  keys.push_back(kDown);  // from the eleventh: the window moves by one
  keys.push_back(kEnter);
  Press(keys);
  EXPECT_EQ(Run(items, 12), 12);
  EXPECT_EQ(ItemOnRow(12), "Item 2");
  EXPECT_EQ(ItemOnRow(22), "Item 12");
  EXPECT_EQ(ItemOnRow(23), "");
  EXPECT_EQ(bar_rows_[10], 22);
  EXPECT_EQ(bar_rows_[11], 22);

  Press({kPgDn, kEnter});
  EXPECT_EQ(Run(items, 12), 12);
  EXPECT_EQ(ItemOnRow(12), "Item 12");
  EXPECT_EQ(ItemOnRow(22), "Item 22");
  EXPECT_EQ(console_.GetCell(12, 37).attribute, kShownBar);

  // PgDn stops at the last item; PgUp goes back a page; End and Home jump.
  Press({kPgDn, kPgDn, kPgDn, kEnter});
  EXPECT_EQ(Run(items, 12), 20);
  EXPECT_EQ(ItemOnRow(22), "Item 30");
  EXPECT_EQ(console_.bells(), 1);
  Press({kEnd, kPgUp, kEnter});
  EXPECT_EQ(Run(items, 12), 9);
  Press({kEnd, kHome, kEnter});
  EXPECT_EQ(Run(items, 12), 1);
  EXPECT_EQ(ItemOnRow(12), "Item 1");
}

TEST_F(BarMenuTest, HotKeysChooseByFirstLetterWithoutRegardToCase) {
  Press({'f', kEsc});
  EXPECT_EQ(Run(kMainItems, 12), 0);  // hot keys off: a letter only beeps
  EXPECT_EQ(console_.bells(), 1);

  const std::vector<std::string> items = {"Alpha", "Omega", "omicron", "Zeta"};
  Press({'o'});
  EXPECT_EQ(Run(items, 12, kHot), 2);
  Press({'O'});
  EXPECT_EQ(Run(items, 12, kHot), 2);
  EXPECT_EQ(console_.GetCell(12, 37).attribute, kHot);  // first letter of each item
  EXPECT_EQ(console_.GetCell(12, 38).attribute, kNormal);
  const int bells = console_.bells();
  Press({'q', kF1, kEsc});
  EXPECT_EQ(Run(items, 12, kHot), 0);
  EXPECT_EQ(console_.bells(), bells + 2);

  // Hot keys need items that all have a first character.
  Press({'a', kEsc});
  EXPECT_EQ(Run({"Alpha", "", "Zeta"}, 12, kHot), 0);
}

TEST_F(BarMenuTest, HotKeyOutsideTheWindowMovesItThere) {
  std::vector<std::string> items;
  for (char c = 'A'; c <= 'Z'; ++c) items.push_back(std::string(1, c) + " item");
  Press({'m'});
  EXPECT_EQ(Run(items, 12, kHot), 13);
  // Half a window (11 / 2 = 5) above the chosen item: the window starts at H.
  EXPECT_EQ(ItemOnRow(12), "H item");
  EXPECT_EQ(console_.GetCell(17, 38).attribute, kShownBar);
  Press({'y'});
  EXPECT_EQ(Run(items, 12, kHot), 25);
  EXPECT_EQ(ItemOnRow(22), "Z item");  // the window ends at the last item
}

TEST_F(BarMenuTest, EndOfInputEndsTheMenu) {
  Press({kDown});
  EXPECT_EQ(Run(kMainItems, 12), kNoMoreKeys);
  EXPECT_EQ(console_.screen().RowText(25), std::string(80, ' '));
  EXPECT_EQ(console_.GetCell(25, 1).attribute, kNormal);
}

}  // namespace
}  // namespace korvelin
