#include "pipeline/nest_stack.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "fileio/text_tokens.h"
#include "pipeline/line_reader.h"
#include "platform/text_attribute.h"
#include "platform/text_toolkit.h"
#include "screen/banner.h"
#include "screen/screen_layout.h"
#include "screen/screen_toolkit.h"

namespace korvelin {
namespace {

constexpr char kRecordSeparator = '\x15';
constexpr char kFieldSeparator = '\x16';

template <size_t N>
void PutPadded(std::array<char, N>& field, std::string_view text) {
  field.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), N), field.begin());
}

// Splits at runs of the separator; separators at the start are skipped, so no
// piece is ever empty.
std::vector<std::string_view> SplitRuns(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && text[at] == separator) ++at;
    if (at >= text.size()) break;
    const size_t end = std::min(text.find(separator, at), text.size());
    pieces.push_back(text.substr(at, end - at));
    at = end;
  }
  return pieces;
}

template <typename T>
T NumberField(std::string_view text) {
  const int64_t value = NumericValue(text);
  return static_cast<T>(std::clamp<int64_t>(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
}

}  // namespace

std::string ArchiveEntry::Name() const {
  return std::string(Trim(std::string_view(name.data(), name.size()), TrimEnds::kTrailing));
}

void ArchiveEntry::SetName(std::string_view text) { PutPadded(name, text); }

std::unique_ptr<NestStack> NestStack::Create(int nest_array_size, int wildcard_array_size) {
  if (nest_array_size < 1 || wildcard_array_size < 1) return nullptr;
  std::unique_ptr<NestStack> stack(new (std::nothrow) NestStack(nest_array_size, wildcard_array_size));
  if (!stack) return nullptr;
  const size_t levels = static_cast<size_t>(nest_array_size) + 1;
  const size_t positions = static_cast<size_t>(wildcard_array_size) + 1;
  stack->level_count_.reset(new (std::nothrow) int16_t[levels]());
  stack->level_pos_.reset(new (std::nothrow) int16_t[levels]());
  stack->level_path_.reset(new (std::nothrow) ArchivePath[levels]);
  stack->level_archives_.reset(new (std::nothrow) ArchiveEntry[levels * positions]);
  if (!stack->level_count_ || !stack->level_pos_ || !stack->level_path_ || !stack->level_archives_) return nullptr;
  return stack;
}

size_t NestStack::Index(int level) const {
  assert(level >= 0 && level <= nest_array_size_);
  return static_cast<size_t>(level);
}

ArchiveEntry& NestStack::LevelArchives(int level, int position) {
  return const_cast<ArchiveEntry&>(std::as_const(*this).LevelArchives(level, position));
}

const ArchiveEntry& NestStack::LevelArchives(int level, int position) const {
  assert(position >= 0 && position <= wildcard_array_size_);
  return level_archives_[Index(level) * (static_cast<size_t>(wildcard_array_size_) + 1) +
                         static_cast<size_t>(position)];
}

void NestStack::ClearNestStack() {
  for (int level = 1; level <= nest_array_size_; ++level) {
    for (int position = 1; position <= wildcard_array_size_; ++position) {
      ArchiveEntry& entry = LevelArchives(level, position);
      entry.name.fill(' ');
      entry.size = 0;
    }
    LevelCount(level) = 0;
    LevelPos(level) = 0;
    LevelPath(level).Clear();
  }
}

std::string NestStack::SwapFileName(std::string_view base_path) const {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%03d", static_cast<int>(SwapGeneration));
  return std::string(base_path) + "." + digits;
}

std::string NestStack::WildSwapLine(int level) const {
  std::string line;
  line.reserve(static_cast<size_t>(wildcard_array_size_) * 32);
  for (int position = 1; position <= wildcard_array_size_; ++position) {
    const ArchiveEntry& entry = LevelArchives(level, position);
    line += kRecordSeparator;
    line += kFieldSeparator;
    line.append(entry.name.data(), entry.name.size());
    line += kFieldSeparator;
    line += BasicNumber(entry.size);
    line += kFieldSeparator;
    line += kRecordSeparator;
  }
  return line;
}

std::string NestStack::PosiSwapLine(int level) const {
  const ArchivePath& path = LevelPath(level);
  std::string line;
  line += kRecordSeparator;
  line += BasicNumber(LevelCount(level));
  line += kRecordSeparator;
  line += BasicNumber(LevelPos(level));
  line += kRecordSeparator;
  line += kFieldSeparator;
  line.append(path.drive.data(), path.drive.size());
  line += kFieldSeparator;
  line.append(path.directory.data(), path.directory.size());
  line += kFieldSeparator;
  line.append(path.base_name.data(), path.base_name.size());
  line += kFieldSeparator;
  line.append(path.extension.data(), path.extension.size());
  line += kFieldSeparator;
  line += kRecordSeparator;
  return line;
}

void NestStack::ReadWildSwapLine(int level, std::string_view line) {
  const std::vector<std::string_view> records = SplitRuns(line, kRecordSeparator);
  const size_t count = std::min(records.size(), static_cast<size_t>(wildcard_array_size_));
  for (size_t k = 0; k < count; ++k) {
    const std::vector<std::string_view> fields = SplitRuns(records[k], kFieldSeparator);
    ArchiveEntry& entry = LevelArchives(level, static_cast<int>(k) + 1);
    entry.SetName(fields.empty() ? std::string_view{} : fields[0]);
    entry.size = fields.size() > 1 ? NumberField<int32_t>(fields[1]) : 0;
  }
}

void NestStack::ReadPosiSwapLine(int level, std::string_view line) {
  const std::vector<std::string_view> records = SplitRuns(line, kRecordSeparator);
  LevelCount(level) = !records.empty() ? NumberField<int16_t>(records[0]) : 0;
  LevelPos(level) = records.size() > 1 ? NumberField<int16_t>(records[1]) : 0;
  ArchivePath& path = LevelPath(level);
  path.Clear();
  if (records.size() < 3) return;
  const std::vector<std::string_view> fields = SplitRuns(records[2], kFieldSeparator);
  if (fields.size() > 0) PutPadded(path.drive, fields[0]);
  if (fields.size() > 1) PutPadded(path.directory, fields[1]);
  if (fields.size() > 2) PutPadded(path.base_name, fields[2]);
  if (fields.size() > 3) PutPadded(path.extension, fields[3]);
}

void ScreenSwapNotice::Show(std::string_view text) {
  Console::Batch batch(console_);
  constexpr layout::ScreenRect kBox = layout::kSwapBox;
  SaveScreenRect(console_, kBox.top, kBox.left, kBox.bottom, kBox.right, 0, saved_);
  DrawBox(console_, kBox.top, kBox.left, kBox.bottom, kBox.right, 1, TextAttribute(colour::kCyan, colour::kBlue), 0);
  const TextWindow window = console_.window();
  console_.SetWindow(1, 1, layout::kScreenRows, layout::kScreenColumns);
  console_.SetColours(colour::kBrightWhite + colour::kBlink, colour::kBlue);
  console_.GotoRowCol(layout::kSwapTextRow, layout::kSwapTextColumn);
  PrintCentred(console_, layout::kSwapTextColumn, text);
  console_.SetWindow(window.top, window.left, window.bottom, window.right);
  console_.SetColours(colour::kLightGrey, colour::kBlack);
  console_.PlainLine(text);
}

void ScreenSwapNotice::Remove() {
  constexpr layout::ScreenRect kBox = layout::kSwapBox;
  RestoreScreenRect(console_, kBox.top, kBox.left, kBox.bottom, kBox.right, 0, saved_);
  console_.SetColours(colour::kLightGrey, colour::kBlack);
}

void PushLevel(NestStack& stack, FileOps& files, SwapNotice& notice, std::string_view wild_swap_base,
               std::string_view posi_swap_base) {
  ++stack.Level;
  if (stack.Level <= stack.nest_array_size()) return;
  notice.Show("Swapping Array To Disk ...");
  const int levels = stack.nest_array_size();
  int16_t handle = 0;
  files.FileCreate(stack.SwapFileName(wild_swap_base), 0, handle);
  for (int level = 1; level <= levels; ++level) files.FileWriteLine(0, handle, stack.WildSwapLine(level));
  files.FileClose(handle);
  handle = 0;
  files.FileCreate(stack.SwapFileName(posi_swap_base), 0, handle);
  for (int level = 1; level <= levels; ++level) files.FileWriteLine(0, handle, stack.PosiSwapLine(level));
  files.FileClose(handle);
  stack.ClearNestStack();
  stack.Level = 1;
  ++stack.SwapGeneration;
  notice.Remove();
}

void PopLevel(NestStack& stack, FileOps& files, SwapNotice& notice, std::string_view wild_swap_base,
              std::string_view posi_swap_base) {
  --stack.Level;
  if (stack.Level >= 1 || stack.SwapGeneration <= 1) return;
  notice.Show("Swapping Array From Disk ...");
  const int levels = stack.nest_array_size();
  stack.Level = static_cast<int16_t>(levels);
  --stack.SwapGeneration;
  stack.ClearNestStack();
  // A line never needs more than the records of one level; anything longer
  // is damage and is cut.
  const size_t wild_limit = static_cast<size_t>(stack.wildcard_array_size()) * 48 + 64;
  const size_t posi_limit = 256;
  auto read_back = [&](std::string_view base, size_t limit, auto store) {
    const std::string name = stack.SwapFileName(base);
    int16_t handle = 0;
    files.FileOpen(name, 0, handle);
    LineReader reader(files.dos(), handle, limit);
    std::string line;
    for (int level = 1; level <= levels && reader.Next(line); ++level) store(level, line);
    files.FileClose(handle);
    files.FileDelete(name);
  };
  read_back(wild_swap_base, wild_limit, [&](int level, const std::string& line) { stack.ReadWildSwapLine(level, line); });
  read_back(posi_swap_base, posi_limit, [&](int level, const std::string& line) { stack.ReadPosiSwapLine(level, line); });
  notice.Remove();
}

}  // namespace korvelin
