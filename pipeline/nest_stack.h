#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fileio/dos_text.h"
#include "fileio/file_ops.h"
#include "platform/console.h"
#include "screen/screen_layout.h"

namespace korvelin {

// One archive found at a level: its 8.3 name, space-padded, and its size.
struct ArchiveEntry {
  std::array<char, 12> name;
  int32_t size = 0;

  ArchiveEntry() { name.fill(' '); }
  // The name without its padding.
  std::string Name() const;
  void SetName(std::string_view text);
};

// The per-level state of the descent into nested archives. Levels 1 to N are
// held in memory (N = NestArraySize); a deeper level starts a new page, and
// the pages above it wait on disk in the swap files until the descent comes
// back. Index 0 of every array is never used.
class NestStack {
 public:
  // nullptr when the memory for the arrays cannot be had; the sizes must be
  // above 0 (the driver allows 2 to 999).
  static std::unique_ptr<NestStack> Create(int nest_array_size, int wildcard_array_size);

  int nest_array_size() const { return nest_array_size_; }
  int wildcard_array_size() const { return wildcard_array_size_; }

  int16_t Level = 1;
  int16_t NestDirCount = 0;
  int16_t SwapGeneration = 1;

  int16_t& LevelCount(int level) { return level_count_[Index(level)]; }
  int16_t& LevelPos(int level) { return level_pos_[Index(level)]; }
  ArchivePath& LevelPath(int level) { return level_path_[Index(level)]; }
  ArchiveEntry& LevelArchives(int level, int position);
  int16_t LevelCount(int level) const { return level_count_[Index(level)]; }
  int16_t LevelPos(int level) const { return level_pos_[Index(level)]; }
  const ArchivePath& LevelPath(int level) const { return level_path_[Index(level)]; }
  const ArchiveEntry& LevelArchives(int level, int position) const;

  // The levels of the user's own archives: the first page's level 1.
  bool AtTopLevel() const { return Level == 1 && SwapGeneration == 1; }
  // How deep the current level lies below the top level, 0 at the top.
  int AbsoluteDepth() const { return (Level - 1) + nest_array_size_ * (SwapGeneration - 1); }

  // Blanks levels 1 to N.
  void ClearNestStack();
  // The base path, "." and the page number in at least three digits.
  std::string SwapFileName(std::string_view base_path) const;

  // The line layouts of the two swap files for one level.
  std::string WildSwapLine(int level) const;
  std::string PosiSwapLine(int level) const;
  // Stores what a line holds into the level; fields missing from a damaged
  // line leave the level's entries blank.
  void ReadWildSwapLine(int level, std::string_view line);
  void ReadPosiSwapLine(int level, std::string_view line);

 private:
  NestStack(int nest_array_size, int wildcard_array_size) : nest_array_size_(nest_array_size), wildcard_array_size_(wildcard_array_size) {}
  size_t Index(int level) const;

  int nest_array_size_;
  int wildcard_array_size_;
  std::unique_ptr<int16_t[]> level_count_;
  std::unique_ptr<int16_t[]> level_pos_;
  std::unique_ptr<ArchivePath[]> level_path_;
  std::unique_ptr<ArchiveEntry[]> level_archives_;
};

// The boxed notice shown while a page of levels goes to disk or comes back.
class SwapNotice {
 public:
  virtual ~SwapNotice() = default;
  virtual void Show(std::string_view text) = 0;
  virtual void Remove() = 0;
};

// The notice on the screen: a cyan-on-blue box over rows 17 to 21.
class ScreenSwapNotice final : public SwapNotice {
 public:
  explicit ScreenSwapNotice(Console& console) : console_(console) {}
  void Show(std::string_view text) override;
  void Remove() override;

 private:
  Console& console_;
  std::array<uint8_t, layout::kSwapBox.cells() * 2> saved_{};
};

// Enters the next level; past level N the whole page goes to the swap files
// "<WildSwap base>.nnn" and "<PosiSwap base>.nnn".
void PushLevel(NestStack& stack, FileOps& files, SwapNotice& notice, std::string_view wild_swap_base,
               std::string_view posi_swap_base);
// Leaves the current level; below level 1 of a later page the page before
// comes back from its swap files, which are then deleted.
void PopLevel(NestStack& stack, FileOps& files, SwapNotice& notice, std::string_view wild_swap_base,
              std::string_view posi_swap_base);

}  // namespace korvelin
