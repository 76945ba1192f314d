#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/run_settings.h"
#include "fileio/file_ops.h"
#include "fileio/result_codes.h"
#include "platform/host_environment.h"

namespace korvelin {

// The configuration file: a header line "Korvelin V" + version, then one value
// per line, known only by its line number. Files of earlier versions use one
// of two older layouts; the file is always written in the current one.
enum class ConfigurationLayout { kCurrent, kLayoutB, kLayoutA, kUnknown };

// The layout chosen by the version text at characters 11 to 13 of the header
// line: 6.6 or above the current one, 6.5 layout B, 6.0 to 6.4 layout A;
// anything below 6.0, or not a number, is unknown.
ConfigurationLayout LayoutOfHeader(std::string_view header_line);

// Where each field sits in each layout; 0 means the layout does not store it.
struct LayoutLine {
  SettingField field;
  int current;
  int layout_b;
  int layout_a;
};
extern const std::array<LayoutLine, kConfigurationFieldCount> kLayoutTable;

inline constexpr std::string_view kConfigurationHeader = "Korvelin V";
inline constexpr std::string_view kTaglineVariable = "TAGLINE";

// Fills the 33 configuration fields from the file. The file's ScanVersion is
// taken only while settings.ScanVersion is empty (no /S); IdentificationTagline
// comes from TAGLINE when that is set and not empty. Returns 0, or the code the
// run ends with after the failure has been shown:
//   101 file missing or not found ("Configuration File Missing!")
//   107 no free file handle, 108 access refused or the file cannot be opened
//   113 version below 6.0 or not a number ("Unknown Configuration File Format!")
// A file with too few lines is no error: the missing values are empty.
[[nodiscard]] ResultCode LoadConfiguration(std::string_view path, RunSettings& settings, FileOps& files,
                                           const DosEnvironment& environment);

// Writes the file in the current layout, lines ended by CR LF, values without
// trailing blanks. The create and the writes report their own failures; the
// result only tells whether everything reached the file.
bool SaveConfiguration(std::string_view path, const RunSettings& settings, FileOps& files);

// The defaults of a new file, for a system whose current drive is `current_drive`
// ("C:") with `current_directory` ("BBS", empty in the root) current on it.
RunSettings DefaultConfiguration(std::string_view current_drive, std::string_view current_directory);

// Writes the defaults for the current drive and directory to the file. Of the
// running settings only RenameBadArchives is set (to "Y"); the caller loads the
// new file afterwards.
bool CreateDefaultConfiguration(std::string_view path, RunSettings& running, FileOps& files);

}  // namespace korvelin
