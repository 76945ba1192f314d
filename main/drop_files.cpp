#include "main/drop_files.h"

#include <string>

#include "fileio/text_tokens.h"
#include "platform/text_toolkit.h"

namespace korvelin {
namespace {

constexpr std::string_view kPcBoardSys = "PCBOARD.SYS";
constexpr std::string_view kDoorSys = "DOOR.SYS";

// Positions in PCBOARD.SYS, counted from 1.
constexpr size_t kSpeedAt = 19, kSpeedLength = 5;
constexpr size_t kNameAt = 85, kNameLength = 25;
constexpr size_t kNodeAt = 112;
constexpr int32_t kPcBoardRecord = 128;

// Reads a drop file whole (up to the block limit); false when it could not be
// opened or read, in which case the file operations have said why.
bool ReadWhole(FileOps& files, std::string_view name, int32_t length, std::string& text) {
  int16_t handle = 0;
  files.FileOpen(name, 0, handle);
  if (handle <= 0) return false;
  const int16_t opened = handle;
  files.FileReadBlock(name, handle, text, length);
  const bool read = handle > 0;
  // A failed read leaves -1 in the variable; the file is still ours to close.
  int16_t to_close = opened;
  files.FileClose(to_close);
  return read;
}

std::string Field(const std::string& record, size_t at, size_t length) {
  if (record.size() < at) return {};
  return std::string(Trim(std::string_view(record).substr(at - 1, length)));
}

// The node number ends up in file names ("NODE-#.LOG"); a text that could
// lead a name into another directory, or is not a name at all, is no node.
bool UsableInAFileName(std::string_view node) {
  for (const char c : node) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || c == '\\' || c == '/' || c == ':' || c == '.' || c == '*' || c == '?' || c == '"' ||
        c == '<' || c == '>' || c == '|') {
      return false;
    }
  }
  return true;
}

}  // namespace

void ReadDropFiles(FileOps& files, RunSettings& settings) {
  DosServices& dos = files.dos();

  if (dos.DosPathExists(kPcBoardSys) == 0) {
    std::string record;
    if (ReadWhole(files, kPcBoardSys, kPcBoardRecord, record)) {
      settings.CallerSpeed = Field(record, kSpeedAt, kSpeedLength);
      settings.CallerName = Field(record, kNameAt, kNameLength);
      // A record too short to hold the node byte gives no node.
      if (record.size() >= kNodeAt) {
        settings.NodeNumber = std::to_string(static_cast<unsigned char>(record[kNodeAt - 1]));
      }
    }
  }

  if (dos.DosPathExists(kDoorSys) == 0) {
    std::string text;
    if (ReadWhole(files, kDoorSys, 0, text)) {
      int32_t position = 0;
      int32_t count = 0;
      std::string line;
      PickLine(text, 0, 2, line, position, count);
      settings.CallerSpeed = line;
      PickLine(text, 0, 4, line, position, count);
      const std::string node = line.substr(0, 3);
      settings.NodeNumber = UsableInAFileName(node) ? node : std::string();
      PickLine(text, 0, 10, line, position, count);
      settings.CallerName = line;
      PickLine(text, 0, 11, line, position, count);
      settings.CallerLocation = line;
    }
  }

  if (NumericValue(settings.NodeNumber) == 0) settings.NodeNumber.assign(1, '0');
}

}  // namespace korvelin
