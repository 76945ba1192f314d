/*
 * Reads and writes the line-numbered configuration file. LoadConfiguration checks the file exists,
 * reads it in one block, closes it and splits off the first 36 lines. It then picks a layout from
 * the header's version through LayoutOfHeader and VersionNumber, and copies each line into the
 * RunSettings member that kLayoutTable names for that layout. SaveConfiguration writes the current
 * layout: the header, then each field of kConfigurationFields with CR and LF removed by OneLine.
 * DefaultConfiguration builds values from a drive and directory, and CreateDefaultConfiguration
 * saves them for the current DOS drive and directory.
 */
#include "config/configuration_file.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "fileio/text_tokens.h"

namespace korvelin {
namespace {

// Every line number in kLayoutTable must be at most this, because LoadConfiguration indexes its
// lines vector with those numbers.
constexpr int kLinesRead = 36;  // the longest layout (B) ends at line 36

// The version text as a number: digits with an optional point, blanks around
// them allowed; anything else is not a number.
std::optional<double> VersionNumber(std::string_view text) {
  // Worked: " 6.5" skips the blank, takes 6, the point sets scale to 0.1, and 5 adds 0.5, giving
  // 6.5. "6.5 x" fails because the x comes after the trailing blanks and i stops short of the end.
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  double value = 0;
  double scale = 0;  // 0 before the point, then the weight of the next digit
  bool digits = false;
  for (; i < text.size() && text[i] != ' '; ++i) {
    const char c = text[i];
    // A second point finds scale already non-zero and falls to the else branch, so "6..5" and
    // "..." are rejected.
    if (c == '.' && scale == 0) {
      scale = 0.1;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      if (scale == 0) {
        value = value * 10 + (c - '0');
      } else {
        value += (c - '0') * scale;
        scale /= 10;
      }
    } else {
      return std::nullopt;
    }
  }
  while (i < text.size() && text[i] == ' ') ++i;
  // Text holding no digit, such as "." or only blanks, is rejected here.
  if (!digits || i != text.size()) return std::nullopt;
  return value;
}

// A value must stay on its own line, whatever the editor or a caller put in it.
std::string OneLine(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c != '\r' && c != '\n') out += c;
  }
  return out;
}

}  // namespace

const std::array<LayoutLine, kConfigurationFieldCount> kLayoutTable = {{
    {&RunSettings::UnzipDrive, 2, 4, 4},
    {&RunSettings::ExtractSpacePercent, 3, 5, 5},
    {&RunSettings::RenameBadArchives, 4, 12, 11},
    {&RunSettings::HeldExtension, 5, 11, 0},
    {&RunSettings::TestCrc, 6, 6, 6},
    {&RunSettings::CorruptExtension, 7, 7, 7},
    {&RunSettings::ScanArchives, 8, 8, 8},
    {&RunSettings::VirusExtension, 9, 10, 10},
    {&RunSettings::ScanVersion, 10, 9, 9},
    {&RunSettings::TaglinesToKeep, 11, 21, 0},
    {&RunSettings::IdentificationTagline, 12, 22, 0},
    {&RunSettings::InsertComment, 13, 13, 12},
    {&RunSettings::DeleteDisclaimers, 14, 14, 13},
    {&RunSettings::AddFiles, 15, 15, 14},
    {&RunSettings::ManagePassFailLog, 16, 16, 15},
    {&RunSettings::KeepResultLog, 17, 17, 16},
    {&RunSettings::MaxStdLogSize, 18, 18, 17},
    {&RunSettings::NestArraySize, 19, 19, 18},
    {&RunSettings::WildcardArraySize, 20, 20, 19},
    {&RunSettings::EditorPath, 21, 23, 20},
    {&RunSettings::StdLogFile, 22, 24, 21},
    {&RunSettings::PassLogFile, 23, 25, 22},
    {&RunSettings::FailLogFile, 24, 26, 23},
    {&RunSettings::VirusCommentTest, 25, 27, 24},
    {&RunSettings::VirusCommentUpload, 26, 28, 25},
    {&RunSettings::CommentFile, 27, 29, 26},
    {&RunSettings::DisclaimerList, 28, 30, 27},
    {&RunSettings::AddList, 29, 31, 28},
    {&RunSettings::ZipDeleteParams, 30, 35, 32},
    {&RunSettings::ZipAddParams, 31, 36, 33},
    {&RunSettings::UnzipTestParams, 32, 32, 29},
    {&RunSettings::UnzipExtractParams, 33, 33, 30},
    {&RunSettings::ScanParams, 34, 34, 31},
}};

// Offsets 10 to 12 are parsed, and a header of 10 characters or fewer gives empty text, which
// VersionNumber rejects. E.g. "Korvelin V6.61" reads "6.6" and is current, while "Korvelin V6"
// reads "6" and is layout A.
ConfigurationLayout LayoutOfHeader(std::string_view header_line) {
  const std::string_view text = header_line.size() > 10 ? header_line.substr(10, 3) : std::string_view();
  const std::optional<double> number = VersionNumber(text);
  if (!number) return ConfigurationLayout::kUnknown;
  // The versions are compared in single precision, so 6.6 and 6.4 themselves
  // fall on the side their layouts were written for.
  const float version = static_cast<float>(*number);
  if (version >= 6.6f) return ConfigurationLayout::kCurrent;
  // Among three-character versions with one decimal, only 6.5 lands between these two bounds.
  if (version > 6.4f) return ConfigurationLayout::kLayoutB;
  if (version >= 6.0f) return ConfigurationLayout::kLayoutA;
  return ConfigurationLayout::kUnknown;
}

ResultCode LoadConfiguration(std::string_view path, RunSettings& settings, FileOps& files,
                             const DosEnvironment& environment) {
  ErrorReporter& reporter = files.reporter();
  // Any non-zero result counts as absent. The notice is shown before the code is returned.
  if (files.dos().DosPathExists(path) != 0) {
    reporter.ReportError("Configuration File Missing!", path, 1, 10);
    return result_code::kConfigurationMissing;
  }

  int16_t handle = 0;
  files.FileOpen(path, 0, handle);
  // A handle of 0 or less means the open failed and carries the reason. It maps to 101 or 107, and
  // every other value becomes 108.
  if (handle <= 0) {
    // FileOpen has shown why.
    if (handle == handle_code::kFileNotFound) return result_code::kConfigurationMissing;
    if (handle == handle_code::kNoFreeHandle) return result_code::kNoFreeHandle;
    return result_code::kAccessDenied;
  }
  const int16_t opened = handle;
  std::string text;
  int32_t read_length = 0;
  files.FileReadBlock(path, handle, text, read_length);
  // A failed read leaves -1 in the variable; the file is still ours to close.
  int16_t to_close = opened;
  files.FileClose(to_close);

  // Index 0 stays unused, so lines[n] is line n of the file.
  std::vector<std::string> lines(kLinesRead + 1);
  int32_t position = 0;
  int32_t count = 0;
  for (int n = 1; n <= kLinesRead; ++n) PickLine(text, 0, n, lines[n], position, count);

  const ConfigurationLayout layout = LayoutOfHeader(lines[1]);
  // Returning here leaves every field untouched, since the assignment loop below has not run yet.
  if (layout == ConfigurationLayout::kUnknown) {
    reporter.ReportError("Unknown Configuration File Format!", path, 1, 10);
    return result_code::kUnknownConfigurationFormat;
  }

  // An unset TAGLINE and an empty one both give an empty string, which lets the file or the fixed
  // text decide the tagline.
  const std::string tagline = environment.Get(kTaglineVariable).value_or(std::string());
  for (const LayoutLine& entry : kLayoutTable) {
    const int line = layout == ConfigurationLayout::kCurrent   ? entry.current
                     : layout == ConfigurationLayout::kLayoutB ? entry.layout_b
                                                               : entry.layout_a;
    std::string& field = settings.*entry.field;
    if (entry.field == &RunSettings::ScanVersion) {
      // A ScanVersion already set before the call is kept, whatever the file holds.
      if (field.empty()) field = lines[line];
    } else if (entry.field == &RunSettings::IdentificationTagline) {
      field = tagline;
      // In layout A the line is 0, so without TAGLINE the tagline becomes "Generic Tagline".
      if (field.empty()) field = line > 0 ? lines[line] : "Generic Tagline";
    } else if (entry.field == &RunSettings::HeldExtension && line == 0) {
      field = "HLD";
    } else if (entry.field == &RunSettings::TaglinesToKeep && line == 0) {
      field = "10";
    } else {
      // Each remaining field is overwritten, so a line past the file's end gives an empty value
      // rather than keeping the old one.
      field = lines[line];
    }
  }
  return 0;
}

// The handle is tested again after the writes and after FileClose, and the result is true only if
// it stays positive through both.
bool SaveConfiguration(std::string_view path, const RunSettings& settings, FileOps& files) {
  int16_t handle = 0;
  files.FileCreate(path, 0, handle);
  if (handle <= 0) return false;
  files.FileWriteLine(0, handle, std::string(kConfigurationHeader) + std::string(kProgramVersion));
  for (const SettingField field : kConfigurationFields) files.FileWriteLine(0, handle, OneLine(settings.*field));
  const bool written = handle > 0;
  files.FileClose(handle);
  return written && handle > 0;
}

// E.g. ("C:", "BBS") gives start "C:\BBS\", so StdLogFile becomes "C:\BBS\NODE-#.LOG", while
// ("D:", "") gives "D:\NODE-#.LOG". EditorPath sits at the drive root in both cases, and the pass
// and fail logs stay bare names.
RunSettings DefaultConfiguration(std::string_view current_drive, std::string_view current_directory) {
  const std::string drive(current_drive);
  const std::string start =
      current_directory.empty() ? drive + "\\" : drive + "\\" + std::string(current_directory) + "\\";
  RunSettings d;
  // Only the first character is kept: "C:" gives "C".
  d.UnzipDrive = drive.substr(0, 1);
  d.ExtractSpacePercent = "250";
  d.RenameBadArchives = "Y";
  d.HeldExtension = "HLD";
  d.TestCrc = "Y";
  d.CorruptExtension = "BAD";
  d.ScanArchives = "N";
  d.VirusExtension = "VIR";
  d.ScanVersion = "0.0V00";
  d.TaglinesToKeep = "10";
  d.IdentificationTagline = "Generic Tagline";
  d.InsertComment = "N";
  d.DeleteDisclaimers = "N";
  d.AddFiles = "N";
  d.ManagePassFailLog = "N";
  d.KeepResultLog = "Y";
  d.MaxStdLogSize = "80";
  d.NestArraySize = "3";
  d.WildcardArraySize = "60";
  d.EditorPath = drive + "\\QEDIT\\Q.EXE";
  d.StdLogFile = start + "NODE-#.LOG";
  d.PassLogFile = "PCBPASS.TXT";
  d.FailLogFile = "PCBFAIL.TXT";
  d.VirusCommentTest = start + "VIRUSTST.CMT";
  d.VirusCommentUpload = start + "VIRUSULD.CMT";
  d.CommentFile = start + "KORVELIN.CMT";
  d.DisclaimerList = start + "KORVEDEL.LST";
  d.AddList = start + "KORVEADD.LST";
  d.ZipDeleteParams = "/dk";
  d.ZipAddParams = "/exzk";
  d.UnzipTestParams = "/t";
  d.UnzipExtractParams = "/xn /ojhsr";
  d.ScanParams = "/a /nobreak /nomem /nopause /sub";
  return d;
}

bool CreateDefaultConfiguration(std::string_view path, RunSettings& running, FileOps& files) {
  const RunSettings defaults = DefaultConfiguration(files.dos().DosCurrentDrive(), files.dos().DosCurrentDir());
  // This is set even when the save below fails, and no other running field changes.
  running.RenameBadArchives = defaults.RenameBadArchives;
  return SaveConfiguration(path, defaults, files);
}

}  // namespace korvelin
