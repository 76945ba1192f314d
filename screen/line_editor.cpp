#include "screen/line_editor.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "platform/text_toolkit.h"
#include "screen/banner.h"

namespace korvelin {
namespace {

constexpr std::string_view kF2Hint = "Press F2 to Edit File";
constexpr int kHintRow = 22;

int ExitIndexOf(int key, int exits) {
  for (int i = 0; i < exits; ++i) {
    if (kLineEditExitKeys[static_cast<size_t>(i)] == key) return i;
  }
  return -1;
}

bool IsValidCharacter(std::string_view valid, int key) {
  return valid.find(static_cast<char>(key)) != std::string_view::npos;
}

// The state of one LineEdit call.
class FieldEditor {
 public:
  FieldEditor(Console& console, std::string& text, int row, int column, uint8_t attribute)
      : console_(console), text_(text), row_(row), column_(column), attribute_(ReversedAttribute(attribute)) {}

  void Draw() {
    // One update for the whole field, so the terminal never shows the cursor
    // running along it.
    Console::Batch batch(console_);
    console_.FillCells(row_, column_, Width(), ' ', attribute_);
    console_.PutText(row_, column_, text_, attribute_);
  }

  void PlaceCursor() { console_.GotoRowCol(row_, column_ + cursor_); }
  int Width() const { return static_cast<int>(text_.size()); }

  // One editing key; false when the key was no editing key at all.
  bool Edit(int key) {
    const int width = Width();
    switch (key) {
      case keys::kIns:
        insert_ = !insert_;
        console_.SetCursorShape(insert_ ? CursorShape::kInsert : CursorShape::kOverwrite);
        return true;
      case keys::kDel:
        Delete();
        return true;
      case keys::kBackspace:
        if (cursor_ > 0) {
          --cursor_;
          Delete();
        }
        return true;
      case keys::kLeft:
        if (cursor_ > 0) {
          --cursor_;
        } else {
          console_.Beep();
        }
        return true;
      case keys::kRight:
        if (cursor_ < width) {
          ++cursor_;
        } else {
          console_.Beep();
        }
        return true;
      case keys::kHome:
        cursor_ = 0;
        return true;
      case keys::kEnd: {
        cursor_ = static_cast<int>(Trim(text_, TrimEnds::kTrailing).size());
        return true;
      }
      case keys::kCtrlHome:
        std::fill(text_.begin(), text_.end(), ' ');
        cursor_ = 0;
        Draw();
        return true;
      case keys::kCtrlEnd:
        std::fill(text_.begin() + cursor_, text_.end(), ' ');
        Draw();
        return true;
      case keys::kCtrlBackspace:
        std::fill(text_.begin(), text_.begin() + std::min(cursor_ + 1, width), ' ');
        Draw();
        return true;
      default:
        return false;
    }
  }

  void Type(int key, std::string_view valid) {
    if (key < 32 || key > 126 || !IsValidCharacter(valid, key) || cursor_ >= Width()) {
      console_.Beep();
      return;
    }
    const char character = static_cast<char>(key);
    if (insert_) {
      if (text_.back() != ' ') {
        console_.Beep();  // the field is full
        return;
      }
      text_.pop_back();
      text_.insert(text_.begin() + cursor_, character);
    } else {
      text_[static_cast<size_t>(cursor_)] = character;
    }
    ++cursor_;
    Draw();
  }

 private:
  void Delete() {
    if (cursor_ >= Width()) return;
    text_.erase(text_.begin() + cursor_);
    text_.push_back(' ');
    Draw();
  }

  Console& console_;
  std::string& text_;
  int row_;
  int column_;
  uint8_t attribute_;
  int cursor_ = 0;
  bool insert_ = false;
};

}  // namespace

std::string TextCharacters() {
  std::string set = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRUSTUVWXYZ";
  for (int code = 33; code <= 126; ++code) {
    if (std::isalnum(code) == 0 && code != '"') set += static_cast<char>(code);
  }
  for (int code = 128; code <= 255; ++code) set += static_cast<char>(code);
  set += ' ';
  return set;
}

int LineEdit(Console& console, std::string_view valid, std::string& text, int row, int column, uint8_t attribute,
             int /*page*/, int exit_count) {
  const int exits = exit_count <= 0 ? static_cast<int>(kLineEditExitKeys.size()) : std::min(exit_count, 50) + 1;
  const int saved_row = console.CursorRow();
  const int saved_column = console.CursorColumn();
  const CursorShape saved_shape = console.GetCursorShape();
  auto finish = [&](int result) {
    Console::Batch batch(console);
    console.GotoRowCol(saved_row, saved_column);
    console.SetCursorShape(saved_shape);
    return result;
  };

  FieldEditor field(console, text, row, column, attribute);
  {
    Console::Batch batch(console);
    console.SetCursorShape(CursorShape::kOverwrite);
    field.Draw();
    field.PlaceCursor();
  }
  for (;;) {
    const std::optional<int> key = console.WaitKey();
    if (!key) return finish(kNoMoreKeys);
    if (const int index = ExitIndexOf(*key, exits); index >= 0) return finish(index);
    if (!field.Edit(*key)) field.Type(*key, valid);
    field.PlaceCursor();
  }
}

int EditField(Console& console, int row, int column, int width, CaseMode case_mode, HintMode hint_mode,
              std::string& value, std::string_view valid) {
  if (hint_mode == HintMode::kShowF2) {
    console.SetColours(colour::kBrightWhite, colour::kBlue);
    console.GotoRowCol(kHintRow, 12);
    PrintCentred(console, 12, kF2Hint);
  } else if (hint_mode == HintMode::kClear) {
    console.SetColours(colour::kLightGrey, colour::kBlack);
    console.GotoRowCol(kHintRow, 2);
    console.Print(std::string(78, ' '));
  }

  width = std::max(width, 1);
  value.resize(static_cast<size_t>(width), ' ');
  const uint8_t field_attribute = TextAttribute(colour::kCyan, colour::kBlack);
  int exit_index;
  do {
    exit_index = LineEdit(console, valid, value, row, column, field_attribute, 0, kExitF2);
  } while (exit_index == kExitCtrlG || exit_index == kExitCtrlA || exit_index == kExitF1);

  for (char& c : value) {
    if (case_mode == CaseMode::kUpper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (case_mode == CaseMode::kLower && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  // Written as cells: a value from a hand-edited file may hold control
  // characters, which must show as glyphs and never move the output.
  console.SetColours(colour::kBrightCyan, colour::kBlack);
  console.PutText(row, column, value, console.Attribute());
  console.GotoRowCol(std::min(row + 1, TextScreen::kRows), console.window().left);
  value = std::string(Trim(value, TrimEnds::kTrailing));
  return exit_index;
}

void NextFieldIndex(int exit_index, int& field_index, int field_count) {
  switch (exit_index) {
    case kExitEnter:
    case kExitTab:
    case kExitDown:
      ++field_index;
      break;
    case kExitCtrlEnter:
    case kExitShiftTab:
    case kExitUp:
      --field_index;
      break;
    default:
      break;
  }
  if (field_index > field_count) field_index = 1;
  if (field_index <= 0) field_index = field_count;
}

}  // namespace korvelin
