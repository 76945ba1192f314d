#include "fileio/dos_text.h"

#include <cstdio>

#include "platform/text_toolkit.h"

namespace korvelin {
namespace {

constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};
constexpr int kDaysBeforeMonth[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

template <size_t N>
std::string FieldText(const std::array<char, N>& field) {
  return std::string(Trim(std::string_view(field.data(), N), TrimEnds::kTrailing));
}

template <size_t N>
void Put(std::array<char, N>& field, std::string_view text) {
  for (size_t i = 0; i < N && i < text.size(); ++i) field[i] = text[i];
}

// The leap rule of the old DOS date routines: every fourth year, no century rule.
int DayOfYear(const LocalDateTime& date) {
  const int month = date.month >= 1 && date.month <= 12 ? date.month : 1;
  int day = kDaysBeforeMonth[month - 1] + date.day;
  if (month > 2 && date.year % 4 == 0) ++day;
  return day;
}

std::string ThreeDigits(int value) {
  char out[8];
  std::snprintf(out, sizeof out, "%03d", value % 1000);
  return out;
}

}  // namespace

std::string ArchivePath::Drive() const { return FieldText(drive); }
std::string ArchivePath::Directory() const { return FieldText(directory); }
std::string ArchivePath::BaseName() const { return FieldText(base_name); }
std::string ArchivePath::Extension() const { return FieldText(extension); }
std::string ArchivePath::Record() const {
  std::string out;
  out.append(drive.data(), drive.size());
  out.append(directory.data(), directory.size());
  out.append(base_name.data(), base_name.size());
  out.append(extension.data(), extension.size());
  return out;
}

std::string DateText(std::string_view selector, const LocalDateTime& today) {
  if (selector.empty()) return {};
  const int month_index = today.month >= 1 && today.month <= 12 ? today.month - 1 : 0;
  const int weekday = today.weekday >= 0 && today.weekday <= 6 ? today.weekday : 0;
  char year4[8];
  std::snprintf(year4, sizeof year4, "%04d", today.year % 10000);
  switch (selector.front()) {
    case 'W': case 'w':
      return kDayNames[weekday];
    case 'M': case 'm':
      return kMonthNames[month_index];
    case 'D': case 'd':
      return ThreeDigits(DayOfYear(today));
    case 'J': case 'j':
      return TwoDigits(today.year) + ThreeDigits(DayOfYear(today));
    case 'N': case 'n':
      return TwoDigits(today.day) + " " + std::string(kMonthNames[month_index], 3) + " " + year4;
    case 'U': case 'u':
      return TwoDigits(today.month) + "/" + TwoDigits(today.day) + "/" + TwoDigits(today.year);
    case 'E': case 'e':
      return TwoDigits(today.day) + "/" + TwoDigits(today.month) + "/" + TwoDigits(today.year);
    case 'O': case 'o':
      return TwoDigits(today.year) + "/" + TwoDigits(today.month) + "/" + TwoDigits(today.day);
    case 'S': case 's':
      return std::string(year4) + TwoDigits(today.month) + TwoDigits(today.day);
    default:
      return {};
  }
}

void CentreText(std::string& text) {
  if (text.size() <= 1) return;
  const std::string body(Trim(text));
  if (body.empty()) return;
  const size_t free_width = text.size() - body.size();
  text.assign(free_width / 2, ' ');
  text += body;
  text.append(free_width - free_width / 2, ' ');
}

std::string RemoveSpaces(std::string_view text) { return RemoveChar(text, " "); }

std::string RemoveChar(std::string_view text, std::string_view character) {
  if (character.empty()) return {};
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != character.front()) out += c;
  return out;
}

int SplitPath(std::string_view path, ArchivePath& record) {
  if (path.empty()) return -1;
  record.Clear();
  const size_t cut = path.find_last_of("\\:");
  const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  std::string_view directory = cut == std::string_view::npos ? std::string_view{} : path.substr(0, cut + 1);
  // An empty name part (a path ending in '\' or ':') is refused like an
  // over-long one: the callers need a file name.
  if (name.empty()) return -1;
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.size() > 8 || extension.size() > 3) return -1;
  if (directory.size() >= 2 && directory[1] == ':') {
    Put(record.drive, directory.substr(0, 2));
    directory.remove_prefix(2);
  }
  if (directory.size() > record.directory.size()) return -1;
  Put(record.base_name, base);
  Put(record.extension, extension);
  Put(record.directory, directory);
  return 0;
}

std::string LogSafeText(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = '?';
  }
  return out;
}

}  // namespace korvelin
