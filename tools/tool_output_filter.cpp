#include "tools/tool_output_filter.h"

#include <cstdint>
#include <string>

#include "fileio/dos_text.h"
#include "fileio/text_tokens.h"
#include "platform/comment_line.h"
#include "platform/text_attribute.h"
#include "platform/text_toolkit.h"
#include "screen/screen_layout.h"

namespace korvelin {
namespace {

using layout::kIndicatorColumn;
using layout::kWindowBottom;
using layout::kWindowTop;

constexpr size_t kExtendedLogWidth = 77;
constexpr char kBackspace = 8;

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool IsSeparator(char c) { return c == ' ' || c == '-' || c == '.' || c == '/' || c == '\\' || c == '_'; }

// The squeezed line up to its first colon, leading colons skipped.
std::string KeyOf(std::string_view squeezed) {
  std::string key;
  int32_t position = 0;
  int32_t count = 0;
  PickLine(squeezed, ':', 1, key, position, count);
  return key;
}

// "Archive:" ends in the column of "Function:" below it. An archive is nested
// when it lies below the top level, also on a swapped page, whose levels count
// from 1 again.
std::string HeaderArchiveLine(std::string_view archive_name, const PanelPosition& panel) {
  std::string line = "  Archive: " + std::string(archive_name);
  if (panel.level > 1 || panel.swap_generation > 1) {
    if (archive_name.size() < 13) line.append(13 - archive_name.size(), ' ');
    line += "(Nested)";
  }
  return line;
}

// Prints a line in the window only: extraction lines are too many for a log.
void WindowLine(Console& console, std::string_view line) {
  console.SetColours(colour::kLightGrey, colour::kBlack);
  console.Print(line);
  console.LineEnd();
}

class CaptureFilter {
 public:
  CaptureFilter(ToolContext& context, std::string_view mode, std::string_view archive_name, bool store_taglines)
      : context_(context), mode_(mode), archive_name_(archive_name), store_taglines_(store_taglines) {}

  void Line(std::string line) {
    Console& console = context_.console;
    console.GotoRowCol(context_.ToolOutputRow, 1);
    if (!line.empty() && line.front() == kCommentLineMark) {
      // A line of the archive comment: a tagline is taken from it, and that
      // is all. Whatever it says, it is never one of the tool's own lines.
      line.erase(0, 1);
      StoreIfOwnTagline(line, RemoveSpaces(line));
      return;
    }
    int advanced = 0;
    std::string squeezed = RemoveSpaces(line);

    StoreIfOwnTagline(line, squeezed);
    if (StartsWith(squeezed, "Zipcomment?")) {
      line = line.size() > 14 ? line.substr(14) : std::string();
      squeezed = RemoveSpaces(Trim(line, TrimEnds::kTrailing));
    }
    if (StartsWith(squeezed, "Authenticity") || StartsWith(squeezed, "Oneormore")) {
      advanced = 1;
      ReportLine(context_, mode_, std::string(11, ' ') + line);
    }

    const std::string key = KeyOf(squeezed);
    if (key == "PKZIP" || key == "PKUNZIP") {
      advanced = 2;
      ReportLine(context_, mode_, " ");
      ReportLine(context_, mode_, std::string(key == "PKZIP" ? 4 : 2, ' ') + line);
    } else if (key == "Adding" || key == "Updating" || key == "Deleting") {
      advanced = 1;
      RemoveBackspaces(line);
      TitleCase(line);
      ReportLine(context_, mode_, " " + line);
    } else if (key == "Testing") {
      advanced = 1;
      TitleCase(line);
      ReportLine(context_, mode_, "  " + line);
    } else if (key == "Exploding" || key == "Extracting" || key == "UnShrinking") {
      advanced = 1;
      TitleCase(line);
      WindowLine(console, line);
    } else if (key == "CreatingZIP" || key == "UpdatingZIP" || key == "SearchingZIP") {
      advanced = 3;
      ReportLine(context_, mode_, HeaderArchiveLine(archive_name_, context_.panel));
      ReportLine(context_, mode_, " Function: " + std::string(mode_) + " Report");
      ReportLine(context_, mode_, " ");
    }

    if (context_.ToolOutputRow < kWindowBottom) {
      context_.ToolOutputRow = static_cast<int16_t>(context_.ToolOutputRow + advanced);
      if (context_.ToolOutputRow > kWindowBottom) context_.ToolOutputRow = kWindowBottom;
    }
  }

 private:
  void StoreIfOwnTagline(const std::string& line, const std::string& squeezed) {
    if (!IsOwnTagline(squeezed) || !store_taglines_) return;
    ++tagline_counter_;
    // Past the last slot the line is not kept: the first ones win.
    (void)context_.tagline_table.Store(tagline_counter_, Trim(line));
  }

  ToolContext& context_;
  std::string_view mode_;
  std::string_view archive_name_;
  bool store_taglines_;
  int tagline_counter_ = 0;
};

}  // namespace

bool IsOwnTagline(std::string_view squeezed) {
  const auto code = [&](size_t i) { return static_cast<uint8_t>(squeezed[i]); };
  if (squeezed.size() >= 4 && code(0) == 255 && code(1) == 8 && code(3) == 255) return true;
  if (squeezed.size() >= 9 && (code(0) == 254 || code(0) == 237 || code(0) == 175 || code(0) == 4) &&
      squeezed.substr(1, 8) == "Korvelin")
    return true;
  return false;
}

void TitleCase(std::string& text) {
  text = std::string(Trim(text, TrimEnds::kTrailing));
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  bool in_word = false;
  for (char& c : text) {
    if (!in_word) {
      if (!IsSeparator(c)) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        in_word = true;
      }
    } else if (IsSeparator(c)) {
      in_word = false;
    }
  }
}

void RemoveBackspaces(std::string& text) {
  // 0-based here: the first character is never examined.
  size_t at = 1;
  while (at < text.size()) {
    if (text[at] == kBackspace) {
      text.erase(at - 1, 2);
      // The character now at the start of the removed pair comes next; a
      // backspace that has reached the first position stays.
      at = at - 1 == 0 ? 1 : at - 1;
    } else {
      ++at;
    }
  }
}

void ReportLine(ToolContext& context, std::string_view mode, std::string_view line) {
  if (mode == "Test") {
    // The tool's lines carry names and text from the archive.
    const std::string logged = LogSafeText(line);
    context.files.FileWriteLine(0, context.logs.ExtLogHandle, std::string_view(logged).substr(0, kExtendedLogWidth));
    context.files.FileWriteLine(0, context.logs.StdLogHandle, logged);
  }
  WindowLine(context.console, line);
}

void FilterToolOutput(ToolContext& context, std::string_view mode, std::string_view archive_name,
                      std::string_view taglines_to_keep, TaglineCapture capture) {
  FileOps& files = context.files;
  const std::string& dump = context.work.ScreenDumpFile;
  int16_t handle = 0;
  std::string text;
  int32_t read_length = 0;
  files.FileOpen(dump, 0, handle);
  files.FileReadBlock(dump, handle, text, read_length);
  files.FileClose(handle);
  files.FileDelete(dump);

  Console& console = context.console;
  Console::Batch batch(console);
  // The row is ours alone, but a wrong value must never put a line outside the window.
  if (context.ToolOutputRow < kWindowTop) context.ToolOutputRow = kWindowTop;
  if (context.ToolOutputRow > kWindowBottom) context.ToolOutputRow = kWindowBottom;
  console.SetWindowRows(kWindowTop, kWindowBottom);
  console.SetColours(colour::kLightGrey, colour::kBlack);
  // Erases the Working indicator of the run.
  console.PutText(context.ToolOutputRow, kIndicatorColumn, std::string(layout::kIndicatorWidth, ' '),
                  console.Attribute());
  if (context.ToolOutputRow > kWindowTop && context.ToolOutputRow < kWindowBottom) ++context.ToolOutputRow;
  console.GotoRowCol(context.ToolOutputRow, 1);
  console.Print(" ");
  console.LineEnd();

  const bool store = capture == TaglineCapture::kStore && NumericValue(taglines_to_keep) > 0;
  CaptureFilter filter(context, mode, archive_name, store);
  const auto length = static_cast<int32_t>(text.size());
  int32_t position = 1;
  while (position <= length) {
    const int32_t before = position;
    std::string line;
    NextToken(text, position, "\r\n", line);
    filter.Line(std::move(line));
    if (position <= before) break;
  }

  console.SetWindow(1, 1, TextScreen::kRows, TextScreen::kColumns);
}

}  // namespace korvelin
