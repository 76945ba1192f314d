/*
 * Tests LoadConfiguration, SaveConfiguration, LayoutOfHeader, DefaultConfiguration and
 * CreateDefaultConfiguration against files on temporary drives C and D. Most load tests build a
 * file with NumberedFile, where line n holds "Vn", so each field's value names the line it was
 * read from and checks one kLayoutTable column. The fixture wires the temp drives, a DOS host, DOS
 * services, a recording reporter and FileOps, and its Load writes the text to C:\BBS\KORVELIN.CFG
 * before loading it. Save tests read the written file back with FileLines and often reload it to
 * check the round trip. The last test feeds random and oversized input.
 */
#include "config/configuration_file.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/fake_reporter.h"
#include "tests/support/temp_dir.h"

namespace korvelin {
namespace {

using testing::Notice;

// Field name -> member, so that expectations read as the file's documentation.
const std::map<std::string, SettingField>& FieldsByName() {
  // The map is built once on first use. Lookups go through at(), so a misspelled name in an
  // expectation throws instead of passing silently.
  static const std::map<std::string, SettingField> fields = {
      {"UnzipDrive", &RunSettings::UnzipDrive},
      {"ExtractSpacePercent", &RunSettings::ExtractSpacePercent},
      {"RenameBadArchives", &RunSettings::RenameBadArchives},
      {"HeldExtension", &RunSettings::HeldExtension},
      {"TestCrc", &RunSettings::TestCrc},
      {"CorruptExtension", &RunSettings::CorruptExtension},
      {"ScanArchives", &RunSettings::ScanArchives},
      {"VirusExtension", &RunSettings::VirusExtension},
      {"ScanVersion", &RunSettings::ScanVersion},
      {"TaglinesToKeep", &RunSettings::TaglinesToKeep},
      {"IdentificationTagline", &RunSettings::IdentificationTagline},
      {"InsertComment", &RunSettings::InsertComment},
      {"DeleteDisclaimers", &RunSettings::DeleteDisclaimers},
      {"AddFiles", &RunSettings::AddFiles},
      {"ManagePassFailLog", &RunSettings::ManagePassFailLog},
      {"KeepResultLog", &RunSettings::KeepResultLog},
      {"MaxStdLogSize", &RunSettings::MaxStdLogSize},
      {"NestArraySize", &RunSettings::NestArraySize},
      {"WildcardArraySize", &RunSettings::WildcardArraySize},
      {"EditorPath", &RunSettings::EditorPath},
      {"StdLogFile", &RunSettings::StdLogFile},
      {"PassLogFile", &RunSettings::PassLogFile},
      {"FailLogFile", &RunSettings::FailLogFile},
      {"VirusCommentTest", &RunSettings::VirusCommentTest},
      {"VirusCommentUpload", &RunSettings::VirusCommentUpload},
      {"CommentFile", &RunSettings::CommentFile},
      {"DisclaimerList", &RunSettings::DisclaimerList},
      {"AddList", &RunSettings::AddList},
      {"ZipDeleteParams", &RunSettings::ZipDeleteParams},
      {"ZipAddParams", &RunSettings::ZipAddParams},
      {"UnzipTestParams", &RunSettings::UnzipTestParams},
      {"UnzipExtractParams", &RunSettings::UnzipExtractParams},
      {"ScanParams", &RunSettings::ScanParams},
  };
  return fields;
}

// A file whose header carries `version` and whose line n (2 .. lines) holds "Vn".
std::string NumberedFile(const std::string& version, int lines) {
  std::string text = "Korvelin V" + version + "\r\n";
  for (int n = 2; n <= lines; ++n) text += "V" + std::to_string(n) + "\r\n";
  return text;
}

class ConfigurationFileTest : public ::testing::Test {
 protected:
  ResultCode Load(const std::string& content) {
    // The temp directory's C/BBS is what the DOS path C:\BBS reaches, so the file written here is
    // the one loaded next.
    drives_.dir().WriteFile("C/BBS/KORVELIN.CFG", content);
    return LoadConfiguration("C:\\BBS\\KORVELIN.CFG", settings_, files_, environment_);
  }
  // Splits on CR LF, e.g. "A\r\nB\r\n" gives {"A", "B"}.
  std::vector<std::string> FileLines(const std::string& relative) const {
    const std::string text = drives_.dir().ReadFile(relative);
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", from)) {
      lines.push_back(text.substr(from, at - from));
      from = at + 2;
    }
    // Any text after the last CR LF is left out of the result and fails this check.
    EXPECT_EQ(from, text.size()) << "every line ends in CR LF";
    return lines;
  }

  // Members are initialised in declaration order: host_ needs drives_, dos_ needs host_, and
  // files_ needs dos_ and reporter_, so reordering these would hand out members not yet built.
  testing::TempDrives drives_{"CD"};
  DosHost host_ = drives_.MakeHost();
  DosServices dos_{host_};
  testing::RecordingReporter reporter_;
  FileOps files_{dos_, reporter_};
  testing::FakeEnvironment environment_;
  RunSettings settings_;
};

// One version with its line count and the value each field should get from NumberedFile.
struct LayoutCase {
  std::string version;
  int lines;
  std::map<std::string, std::string> expected;  // all 33 fields
};

// Combines the fixture with a LayoutCase parameter.
class LayoutTable : public ConfigurationFileTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTable, FieldsComeFromTheirLines) {
  const LayoutCase& c = GetParam();
  // Guards that each case lists every field, so no field goes unchecked.
  ASSERT_EQ(c.expected.size(), kConfigurationFieldCount);
  ASSERT_EQ(Load(NumberedFile(c.version, c.lines)), 0);
  // A successful load shows no notice at all.
  EXPECT_TRUE(reporter_.notices.empty());
  for (const auto& [name, value] : c.expected) {
    EXPECT_EQ(settings_.*FieldsByName().at(name), value) << "version " << c.version << ", field " << name;
  }
}

// Each line count is the last line its layout uses: 34, 36 and 33. The expected values mirror the
// table's columns, e.g. RenameBadArchives is V4 in the current layout, V12 in layout B and V11 in
// layout A.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutTable,
    ::testing::Values(
        LayoutCase{"6.6",
                   34,
                   {{"UnzipDrive", "V2"},          {"ExtractSpacePercent", "V3"}, {"RenameBadArchives", "V4"},
                    {"HeldExtension", "V5"},       {"TestCrc", "V6"},             {"CorruptExtension", "V7"},
                    {"ScanArchives", "V8"},        {"VirusExtension", "V9"},      {"ScanVersion", "V10"},
                    {"TaglinesToKeep", "V11"},     {"IdentificationTagline", "V12"}, {"InsertComment", "V13"},
                    {"DeleteDisclaimers", "V14"},  {"AddFiles", "V15"},           {"ManagePassFailLog", "V16"},
                    {"KeepResultLog", "V17"},      {"MaxStdLogSize", "V18"},      {"NestArraySize", "V19"},
                    {"WildcardArraySize", "V20"},  {"EditorPath", "V21"},         {"StdLogFile", "V22"},
                    {"PassLogFile", "V23"},        {"FailLogFile", "V24"},        {"VirusCommentTest", "V25"},
                    {"VirusCommentUpload", "V26"}, {"CommentFile", "V27"},        {"DisclaimerList", "V28"},
                    {"AddList", "V29"},            {"ZipDeleteParams", "V30"},    {"ZipAddParams", "V31"},
                    {"UnzipTestParams", "V32"},    {"UnzipExtractParams", "V33"}, {"ScanParams", "V34"}}},
        LayoutCase{"6.5",
                   36,
                   {{"UnzipDrive", "V4"},          {"ExtractSpacePercent", "V5"}, {"RenameBadArchives", "V12"},
                    {"HeldExtension", "V11"},      {"TestCrc", "V6"},             {"CorruptExtension", "V7"},
                    {"ScanArchives", "V8"},        {"VirusExtension", "V10"},     {"ScanVersion", "V9"},
                    {"TaglinesToKeep", "V21"},     {"IdentificationTagline", "V22"}, {"InsertComment", "V13"},
                    {"DeleteDisclaimers", "V14"},  {"AddFiles", "V15"},           {"ManagePassFailLog", "V16"},
                    {"KeepResultLog", "V17"},      {"MaxStdLogSize", "V18"},      {"NestArraySize", "V19"},
                    {"WildcardArraySize", "V20"},  {"EditorPath", "V23"},         {"StdLogFile", "V24"},
                    {"PassLogFile", "V25"},        {"FailLogFile", "V26"},        {"VirusCommentTest", "V27"},
                    {"VirusCommentUpload", "V28"}, {"CommentFile", "V29"},        {"DisclaimerList", "V30"},
                    {"AddList", "V31"},            {"ZipDeleteParams", "V35"},    {"ZipAddParams", "V36"},
                    {"UnzipTestParams", "V32"},    {"UnzipExtractParams", "V33"}, {"ScanParams", "V34"}}},
        // Layout A does not store three fields: their lines say nothing.
        LayoutCase{"6.2",
                   33,
                   {{"UnzipDrive", "V4"},          {"ExtractSpacePercent", "V5"}, {"RenameBadArchives", "V11"},
                    {"HeldExtension", "HLD"},      {"TestCrc", "V6"},             {"CorruptExtension", "V7"},
                    {"ScanArchives", "V8"},        {"VirusExtension", "V10"},     {"ScanVersion", "V9"},
                    {"TaglinesToKeep", "10"},      {"IdentificationTagline", "Generic Tagline"},
                    {"InsertComment", "V12"},      {"DeleteDisclaimers", "V13"},  {"AddFiles", "V14"},
                    {"ManagePassFailLog", "V15"},  {"KeepResultLog", "V16"},      {"MaxStdLogSize", "V17"},
                    {"NestArraySize", "V18"},      {"WildcardArraySize", "V19"},  {"EditorPath", "V20"},
                    {"StdLogFile", "V21"},         {"PassLogFile", "V22"},        {"FailLogFile", "V23"},
                    {"VirusCommentTest", "V24"},   {"VirusCommentUpload", "V25"}, {"CommentFile", "V26"},
                    {"DisclaimerList", "V27"},     {"AddList", "V28"},            {"ZipDeleteParams", "V32"},
                    {"ZipAddParams", "V33"},       {"UnzipTestParams", "V29"},    {"UnzipExtractParams", "V30"},
                    {"ScanParams", "V31"}}}));

// Worked: "Korvelin V10." reads "10." and is current, "Korvelin V 6." reads " 6." and is layout A,
// and "Korvelin V..." fails at the second point. "V6,6" and "V-6." fail on a character that is
// neither digit nor point, and "" and "Korvelin V" leave no version text.
TEST(LayoutOfHeader, VersionBoundaries) {
  const std::pair<std::string, ConfigurationLayout> cases[] = {
      {"Korvelin V6.6", ConfigurationLayout::kCurrent},  {"Korvelin V6.7", ConfigurationLayout::kCurrent},
      {"Korvelin V7", ConfigurationLayout::kCurrent},    {"Korvelin V10.", ConfigurationLayout::kCurrent},
      {"Korvelin V6.61", ConfigurationLayout::kCurrent},  // only characters 11 to 13 count
      {"Korvelin V6.5", ConfigurationLayout::kLayoutB},  {"Korvelin V6.4", ConfigurationLayout::kLayoutA},
      {"Korvelin V6.0", ConfigurationLayout::kLayoutA},  {"Korvelin V6", ConfigurationLayout::kLayoutA},
      {"Korvelin V 6.", ConfigurationLayout::kLayoutA},  {"Korvelin V5.9", ConfigurationLayout::kUnknown},
      {"Korvelin VABC", ConfigurationLayout::kUnknown},  {"Korvelin V6,6", ConfigurationLayout::kUnknown},
      {"Korvelin V-6.", ConfigurationLayout::kUnknown},  {"Korvelin V", ConfigurationLayout::kUnknown},
      {"Korvelin V...", ConfigurationLayout::kUnknown},  {"", ConfigurationLayout::kUnknown},
      // The ten characters before the version are not checked.
      {"Whatever  6.6", ConfigurationLayout::kCurrent},
  };
  for (const auto& [header, layout] : cases) EXPECT_EQ(LayoutOfHeader(header), layout) << header;
}

TEST_F(ConfigurationFileTest, MissingFile) {
  // Code 101, with the notice naming the path and the two numbers LoadConfiguration passes.
  EXPECT_EQ(LoadConfiguration("C:\\BBS\\NONE.CFG", settings_, files_, environment_), 101);
  EXPECT_EQ(reporter_.notices, (std::vector<Notice>{{"Configuration File Missing!", "C:\\BBS\\NONE.CFG", 1, 10}}));
  // Without /C the path is empty, with the same outcome.
  reporter_.notices.clear();
  EXPECT_EQ(LoadConfiguration("", settings_, files_, environment_), 101);
  EXPECT_EQ(reporter_.notices, (std::vector<Notice>{{"Configuration File Missing!", "", 1, 10}}));
}

TEST_F(ConfigurationFileTest, UnopenableFileIsAccessDenied) {
  // A directory of that name exists but cannot be opened as a file.
  drives_.dir().MakeDir("C/BBS/KORVELIN.CFG");
  // The directory passes the existence check but fails to open, and a failure other than not-found
  // or no-free-handle gives 108.
  EXPECT_EQ(LoadConfiguration("C:\\BBS\\KORVELIN.CFG", settings_, files_, environment_), 108);
  // The notice comes from FileOpen, not from LoadConfiguration.
  EXPECT_EQ(reporter_.notices.back().message, "Unable To Open File!");
}

TEST_F(ConfigurationFileTest, UnknownVersionAssignsNothing) {
  // "5.9" is a number below 6.0 and "ABC" is no number, and both give 113.
  for (const std::string version : {"5.9", "ABC"}) {
    // Settings and notices are reset on each pass, so one version's outcome cannot mask the
    // other's.
    settings_ = RunSettings{};
    settings_.UnzipDrive = "untouched";
    reporter_.notices.clear();
    EXPECT_EQ(Load(NumberedFile(version, 34)), 113) << version;
    EXPECT_EQ(reporter_.notices,
              (std::vector<Notice>{{"Unknown Configuration File Format!", "C:\\BBS\\KORVELIN.CFG", 1, 10}}));
    // A field set beforehand keeps its value, and one never set stays empty.
    EXPECT_EQ(settings_.UnzipDrive, "untouched");
    EXPECT_EQ(settings_.ScanParams, "");
  }
}

TEST_F(ConfigurationFileTest, TaglineVariableWinsOverTheFile) {
  environment_.values["TAGLINE"] = "Our Board";
  ASSERT_EQ(Load(NumberedFile("6.6", 34)), 0);
  EXPECT_EQ(settings_.IdentificationTagline, "Our Board");
  EXPECT_EQ(settings_.TaglinesToKeep, "V11");
  // Layout A stores no tagline: the variable still gives it.
  ASSERT_EQ(Load(NumberedFile("6.2", 33)), 0);
  EXPECT_EQ(settings_.IdentificationTagline, "Our Board");
  // An empty variable counts as not set.
  environment_.values["TAGLINE"] = "";
  ASSERT_EQ(Load(NumberedFile("6.5", 36)), 0);
  EXPECT_EQ(settings_.IdentificationTagline, "V22");
}

TEST_F(ConfigurationFileTest, ScanVersionFromTheCommandLineStays) {
  // settings_ keeps this value across all three loads, so each layout is tested with a ScanVersion
  // already set.
  settings_.ScanVersion = "1.2345";
  for (const auto& [version, lines] : {std::pair{"6.6", 34}, std::pair{"6.5", 36}, std::pair{"6.2", 33}}) {
    ASSERT_EQ(Load(NumberedFile(version, lines)), 0);
    EXPECT_EQ(settings_.ScanVersion, "1.2345") << version;
  }
}

TEST_F(ConfigurationFileTest, ShortFileLeavesTheRestEmpty) {
  // A preset value is here to show that a missing line empties the field rather than keeping it.
  settings_.EditorPath = "old";
  ASSERT_EQ(Load(NumberedFile("6.6", 20)), 0);
  EXPECT_EQ(settings_.WildcardArraySize, "V20");
  for (auto field : {&RunSettings::EditorPath, &RunSettings::StdLogFile, &RunSettings::ZipAddParams,
                     &RunSettings::ScanParams}) {
    EXPECT_EQ(settings_.*field, "");
  }
}

TEST_F(ConfigurationFileTest, ValuesAreTakenAsTheyStand) {
  std::string text = NumberedFile("6.6", 34);
  // Line 4 (RenameBadArchives) lower-case y, line 5 with leading blanks, line 6 empty.
  text.replace(text.find("V4\r\n"), 2, "y");
  text.replace(text.find("V5\r\n"), 2, "  H#");
  text.replace(text.find("V6\r\n"), 2, "");
  ASSERT_EQ(Load(text), 0);
  EXPECT_EQ(settings_.RenameBadArchives, "y") << "a hand-typed y is kept and does not count as yes";
  EXPECT_EQ(settings_.HeldExtension, "  H#");
  EXPECT_EQ(settings_.TestCrc, "");
  EXPECT_EQ(settings_.CorruptExtension, "V7");
}

// A file saved by a Unix editor: every field as from the CR LF file, so a
// check does not end with an array size read as empty.
TEST_F(ConfigurationFileTest, UnixLineEndsReadAsCrLf) {
  std::string text = NumberedFile("6.6", 34);
  ASSERT_EQ(Load(text), 0);
  const RunSettings from_crlf = settings_;
  // Each pass erases the CR and searches again from the LF that now sits at the same offset,
  // turning every CR LF into LF.
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  settings_ = RunSettings{};
  ASSERT_EQ(Load(text), 0);
  // Every field, not only a sample, must equal the CR LF load.
  for (const auto& [name, field] : FieldsByName()) EXPECT_EQ(settings_.*field, from_crlf.*field) << name;
  EXPECT_EQ(settings_.NestArraySize, "V19");
}

TEST_F(ConfigurationFileTest, SaveWritesTheCurrentLayoutWithCrLf) {
  RunSettings s = DefaultConfiguration("C:", "BBS");
  s.IdentificationTagline = "Tagline with blanks   ";
  s.ZipAddParams = "  /ex";
  // The directory must exist first, since SaveConfiguration does not create one.
  drives_.dir().MakeDir("C/BBS");
  ASSERT_TRUE(SaveConfiguration("C:\\BBS\\NEW.CFG", s, files_));
  const std::vector<std::string> lines = FileLines("C/BBS/NEW.CFG");
  // 34 lines: the header plus 33 fields.
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[0], "Korvelin V6.6");
  EXPECT_EQ(lines[1], "C");
  EXPECT_EQ(lines[11], "Tagline with blanks");
  EXPECT_EQ(lines[30], "  /ex");
  EXPECT_EQ(lines[33], "/a /nobreak /nomem /nopause /sub");

  // A fresh RunSettings has an empty ScanVersion, so the file's value is read into it.
  RunSettings loaded;
  ASSERT_EQ(LoadConfiguration("C:\\BBS\\NEW.CFG", loaded, files_, environment_), 0);
  // The expectation is trimmed to match what was written.
  s.IdentificationTagline = "Tagline with blanks";
  for (const SettingField field : kConfigurationFields) EXPECT_EQ(loaded.*field, s.*field);
}

TEST_F(ConfigurationFileTest, OlderLayoutIsRewrittenInTheCurrentOne) {
  ASSERT_EQ(Load(NumberedFile("6.5", 36)), 0);
  // The layout B file is saved over itself in the current layout.
  ASSERT_TRUE(SaveConfiguration("C:\\BBS\\KORVELIN.CFG", settings_, files_));
  RunSettings again;
  ASSERT_EQ(LoadConfiguration("C:\\BBS\\KORVELIN.CFG", again, files_, environment_), 0);
  for (const SettingField field : kConfigurationFields) EXPECT_EQ(again.*field, settings_.*field);
  // 34 lines, down from the 36 of layout B.
  EXPECT_EQ(FileLines("C/BBS/KORVELIN.CFG").size(), 34u);
}

TEST_F(ConfigurationFileTest, SavedValueCannotShiftTheLines) {
  RunSettings s = DefaultConfiguration("C:", "");
  s.TestCrc = "Y\r\nN";
  s.ScanVersion = "1.0\r\n";
  ASSERT_TRUE(SaveConfiguration("C:\\A.CFG", s, files_));
  const std::vector<std::string> lines = FileLines("C/A.CFG");
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[5], "YN");
  EXPECT_EQ(lines[9], "1.0");
}

TEST_F(ConfigurationFileTest, SaveIntoAMissingDirectoryReportsAndGoesOn) {
  // The save returns false when the directory does not exist.
  EXPECT_FALSE(SaveConfiguration("C:\\NODIR\\A.CFG", DefaultConfiguration("C:", ""), files_));
  // The notice comes from the failed create.
  EXPECT_EQ(reporter_.notices.back().message, "Unable To Create File!");
  // The missing directory is not created as a side effect.
  EXPECT_FALSE(drives_.dir().Exists("C/NODIR"));
}

TEST(DefaultConfiguration, InADirectoryAndInARoot) {
  const RunSettings in_dir = DefaultConfiguration("C:", "BBS");
  EXPECT_EQ(in_dir.UnzipDrive, "C");
  EXPECT_EQ(in_dir.StdLogFile, "C:\\BBS\\NODE-#.LOG");
  // EditorPath sits at the drive root even though the directory is BBS.
  EXPECT_EQ(in_dir.EditorPath, "C:\\QEDIT\\Q.EXE");
  EXPECT_EQ(in_dir.PassLogFile, "PCBPASS.TXT");
  EXPECT_EQ(in_dir.FailLogFile, "PCBFAIL.TXT");
  EXPECT_EQ(in_dir.VirusCommentTest, "C:\\BBS\\VIRUSTST.CMT");
  EXPECT_EQ(in_dir.AddList, "C:\\BBS\\KORVEADD.LST");

  const RunSettings in_root = DefaultConfiguration("D:", "");
  EXPECT_EQ(in_root.UnzipDrive, "D");
  // With an empty directory, start is just the drive and a backslash.
  EXPECT_EQ(in_root.StdLogFile, "D:\\NODE-#.LOG");
  EXPECT_EQ(in_root.EditorPath, "D:\\QEDIT\\Q.EXE");
  EXPECT_EQ(in_root.DisclaimerList, "D:\\KORVEDEL.LST");
  EXPECT_EQ(in_root.CommentFile, "D:\\KORVELIN.CMT");
}

TEST_F(ConfigurationFileTest, CreateDefaultsFromTheCurrentDirectory) {
  drives_.dir().MakeDir("C/BBS/NODE1");
  // The relative path below is written into this current directory.
  ASSERT_EQ(dos_.DosChangeDir("C:\\BBS\\NODE1"), 0);
  RunSettings running;
  running.RenameBadArchives = "N";
  running.TestCrc = "untouched";
  ASSERT_TRUE(CreateDefaultConfiguration("KORVELIN.CFG", running, files_));
  // RenameBadArchives changes from "N" to "Y", and TestCrc shows the other running fields stay as
  // they were.
  EXPECT_EQ(running.RenameBadArchives, "Y");
  EXPECT_EQ(running.TestCrc, "untouched");
  const std::vector<std::string> lines = FileLines("C/BBS/NODE1/KORVELIN.CFG");
  // The header, then the defaults in the current layout's line order.
  const std::vector<std::string> expected = {"Korvelin V6.6",
                                             "C",
                                             "250",
                                             "Y",
                                             "HLD",
                                             "Y",
                                             "BAD",
                                             "N",
                                             "VIR",
                                             "0.0V00",
                                             "10",
                                             "Generic Tagline",
                                             "N",
                                             "N",
                                             "N",
                                             "N",
                                             "Y",
                                             "80",
                                             "3",
                                             "60",
                                             "C:\\QEDIT\\Q.EXE",
                                             "C:\\BBS\\NODE1\\NODE-#.LOG",
                                             "PCBPASS.TXT",
                                             "PCBFAIL.TXT",
                                             "C:\\BBS\\NODE1\\VIRUSTST.CMT",
                                             "C:\\BBS\\NODE1\\VIRUSULD.CMT",
                                             "C:\\BBS\\NODE1\\KORVELIN.CMT",
                                             "C:\\BBS\\NODE1\\KORVEDEL.LST",
                                             "C:\\BBS\\NODE1\\KORVEADD.LST",
                                             "/dk",
                                             "/exzk",
                                             "/t",
                                             "/xn /ojhsr",
                                             "/a /nobreak /nomem /nopause /sub"};
  EXPECT_EQ(lines, expected);
}

TEST_F(ConfigurationFileTest, CreateDefaultsInADriveRoot) {
  dos_.DosSelectDrive("D");
  // The current directory on D is the root here, so the paths have no directory part.
  ASSERT_EQ(dos_.DosCurrentDrive(), "D:");
  RunSettings running;
  ASSERT_TRUE(CreateDefaultConfiguration("D:\\KORVELIN.CFG", running, files_));
  const std::vector<std::string> lines = FileLines("D/KORVELIN.CFG");
  ASSERT_EQ(lines.size(), 34u);
  EXPECT_EQ(lines[1], "D");
  EXPECT_EQ(lines[20], "D:\\QEDIT\\Q.EXE");
  EXPECT_EQ(lines[21], "D:\\NODE-#.LOG");
  EXPECT_EQ(lines[22], "PCBPASS.TXT");
}

// Damaged and hostile files load without a crash, by the same rules.
TEST_F(ConfigurationFileTest, HostileFiles) {
  // Binary junk: no number at characters 11 to 13.
  std::mt19937 random(7);
  // A fixed seed makes the junk the same on every run.
  std::string junk(20000, '\0');
  for (char& c : junk) c = static_cast<char>(random());
  // Writing "xyz" at offsets 10 to 12 makes sure random bytes cannot form a version number there.
  junk.replace(10, 3, "xyz");
  EXPECT_EQ(Load(junk), 113);

  // Junk after a good header, with NULs, lone CRs and LFs.
  std::string noisy = "Korvelin V6.6\r\n";
  for (int i = 0; i < 3000; ++i) noisy += static_cast<char>(random() % 256);
  // Any bytes after a valid header still give 0.
  EXPECT_EQ(Load(noisy), 0);

  // 8 KB without a line end: the header line itself is cut at 8192 bytes.
  EXPECT_EQ(Load("Korvelin V6.6" + std::string(9000, 'x')), 0);
  // There is no second line, so UnzipDrive is empty.
  EXPECT_EQ(settings_.UnzipDrive, "");

  // A value far longer than its field is taken as it stands; the block end
  // marker lands on the line where the 8192 bytes ran out.
  std::string long_value = "Korvelin V6.6\r\nC\r\n" + std::string(5000, 'A') + "\r\n";
  for (int n = 4; n <= 34; ++n) long_value += std::string(200, 'B') + "\r\n";
  ASSERT_EQ(Load(long_value), 0);
  EXPECT_EQ(settings_.UnzipDrive, "C");
  EXPECT_EQ(settings_.ExtractSpacePercent.size(), 5000u);
  EXPECT_EQ(settings_.NestArraySize, std::string(142, 'B') + " ///EOI///");
  EXPECT_EQ(settings_.ScanParams, "");

  // Header only, and an empty file.
  EXPECT_EQ(Load("Korvelin V6.6"), 0);
  EXPECT_EQ(settings_.UnzipDrive, "");
  // An empty file gives an empty header, which has no version text, so the result is 113.
  EXPECT_EQ(Load(""), 113);
}

}  // namespace
}  // namespace korvelin
