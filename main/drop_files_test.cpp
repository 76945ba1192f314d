#include "main/drop_files.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/support/fake_reporter.h"
#include "tests/support/temp_dir.h"

namespace korvelin {
namespace {

// A PCBOARD.SYS record of `length` bytes with the fields at their places.
std::string PcBoardSys(const std::string& speed, const std::string& name, unsigned char node, size_t length = 128) {
  std::string record(128, '-');
  record.replace(18, 5, (speed + std::string(5, ' ')).substr(0, 5));
  record.replace(84, 25, (name + std::string(25, ' ')).substr(0, 25));
  record[111] = static_cast<char>(node);
  record.resize(length);
  return record;
}

std::string DoorSys(const std::string& speed, const std::string& node, const std::string& name,
                    const std::string& location) {
  return "COM1:\r\n" + speed + "\r\n8\r\n" + node + "\r\nY\r\nY\r\nY\r\nY\r\nDATA\r\n" + name + "\r\n" + location +
         "\r\n555-1212\r\n";
}

class DropFilesTest : public ::testing::Test {
 protected:
  void Write(const std::string& name, const std::string& content) { drives_.dir().WriteFile("C/" + name, content); }

  testing::TempDrives drives_;
  DosHost host_ = drives_.MakeHost();
  DosServices dos_{host_};
  testing::RecordingReporter reporter_;
  FileOps files_{dos_, reporter_};
  RunSettings settings_;
};

TEST_F(DropFilesTest, NoDropFilesAndNoNodeGiveNodeZero) {
  ReadDropFiles(files_, settings_);
  EXPECT_EQ(settings_.NodeNumber, "0");
  EXPECT_EQ(settings_.CallerName, "");
  EXPECT_TRUE(reporter_.notices.empty());
}

TEST_F(DropFilesTest, NodeFromTheCommandLineStaysWithoutDropFiles) {
  for (const auto& [given, expected] : {std::pair{"7", "7"}, std::pair{"X", "0"}, std::pair{"00", "0"}}) {
    settings_.NodeNumber = given;
    ReadDropFiles(files_, settings_);
    EXPECT_EQ(settings_.NodeNumber, expected) << given;
  }
}

TEST_F(DropFilesTest, PcBoardSysFields) {
  Write("PCBOARD.SYS", PcBoardSys(" 2400", "  JOHN CALLER", 3));
  settings_.NodeNumber = "9";
  ReadDropFiles(files_, settings_);
  EXPECT_EQ(settings_.NodeNumber, "3");
  EXPECT_EQ(settings_.CallerName, "JOHN CALLER");
  EXPECT_EQ(settings_.CallerSpeed, "2400");
  EXPECT_EQ(settings_.CallerLocation, "");
}

TEST_F(DropFilesTest, PcBoardSysNodeByteIsUnsigned) {
  Write("PCBOARD.SYS", PcBoardSys("9600", "A B", 200));
  ReadDropFiles(files_, settings_);
  EXPECT_EQ(settings_.NodeNumber, "200");
}

TEST_F(DropFilesTest, ShortPcBoardSysGivesNoNode) {
  // 111 bytes: no node byte, but the speed and the name are there.
  Write("PCBOARD.SYS", PcBoardSys("2400", "JANE", 5, 111));
  settings_.NodeNumber = "4";
  ReadDropFiles(files_, settings_);
  EXPECT_EQ(settings_.NodeNumber, "4");
  EXPECT_EQ(settings_.CallerName, "JANE");
  // 112 bytes hold it.
  Write("PCBOARD.SYS", PcBoardSys("2400", "JANE", 5, 112));
  ReadDropFiles(files_, settings_);
  EXPECT_EQ(settings_.NodeNumber, "5");
  // A record cut before the name gives empty fields.
  Write("PCBOARD.SYS", std::string(30, 'x'));
  settings_.NodeNumber = "4";
  ReadDropFiles(files_, settings_);
  EXPECT_EQ(settings_.NodeNumber, "4");
  EXPECT_EQ(settings_.CallerName, "");
}

TEST_F(DropFilesTest, NodeByteZeroBecomesZero) {
  Write("PCBOARD.SYS", PcBoardSys("2400", "JANE", 0));
  settings_.NodeNumber = "4";
  ReadDropFiles(files_, settings_);
  EXPECT_EQ(settings_.NodeNumber, "0");
}

TEST_F(DropFilesTest, DoorSysFields) {
  Write("DOOR.SYS", DoorSys("19200", "12345", "JOHN CALLER", "SPRINGFIELD, XX"));
  ReadDropFiles(files_, settings_);
  EXPECT_EQ(settings_.NodeNumber, "123") << "the first three characters";
  EXPECT_EQ(settings_.CallerSpeed, "19200");
  EXPECT_EQ(settings_.CallerName, "JOHN CALLER");
  EXPECT_EQ(settings_.CallerLocation, "SPRINGFIELD, XX");
}

// A board on Linux may write DOOR.SYS with LF alone.
TEST_F(DropFilesTest, DoorSysWithUnixLineEnds) {
  std::string text = DoorSys("19200", "4", "JOHN CALLER", "SPRINGFIELD, XX");
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  Write("DOOR.SYS", text);
  ReadDropFiles(files_, settings_);
  EXPECT_EQ(settings_.NodeNumber, "4");
  EXPECT_EQ(settings_.CallerSpeed, "19200");
  EXPECT_EQ(settings_.CallerName, "JOHN CALLER");
  EXPECT_EQ(settings_.CallerLocation, "SPRINGFIELD, XX");
}

TEST_F(DropFilesTest, DoorSysWinsOverPcBoardSys) {
  Write("PCBOARD.SYS", PcBoardSys("2400", "PCB NAME", 2));
  Write("DOOR.SYS", DoorSys("9600", "7", "DOOR NAME", "HERE"));
  ReadDropFiles(files_, settings_);
  EXPECT_EQ(settings_.NodeNumber, "7");
  EXPECT_EQ(settings_.CallerName, "DOOR NAME");
  EXPECT_EQ(settings_.CallerSpeed, "9600");
}

TEST_F(DropFilesTest, DoorSysWithMissingLines) {
  Write("DOOR.SYS", "COM1:\r\n2400\r\n8\r\n5\r\n");
  settings_.CallerName = "old";
  ReadDropFiles(files_, settings_);
  EXPECT_EQ(settings_.NodeNumber, "5");
  EXPECT_EQ(settings_.CallerSpeed, "2400");
  EXPECT_EQ(settings_.CallerName, "") << "a line the file does not have gives an empty text";
  EXPECT_EQ(settings_.CallerLocation, "");
}

// Deliberate: DOOR.SYS lines are counted by the shared line splitter, which
// skips an empty first line, so such a file's fields move up by one.
TEST_F(DropFilesTest, DoorSysEmptyFirstLineIsSkipped) {
  Write("DOOR.SYS", "\r\n" + DoorSys("2400", "5", "NAME", "CITY"));
  ReadDropFiles(files_, settings_);
  EXPECT_EQ(settings_.CallerSpeed, "2400");
  EXPECT_EQ(settings_.NodeNumber, "5");
  EXPECT_EQ(settings_.CallerName, "NAME");
}

TEST_F(DropFilesTest, DoorSysNodeThatCouldLeadOutOfADirectoryIsNoNode) {
  for (const std::string node : {"1\\X", "../", "1:X", "2.."}) {
    Write("DOOR.SYS", DoorSys("2400", node, "N", "L"));
    settings_.NodeNumber = "6";
    ReadDropFiles(files_, settings_);
    EXPECT_EQ(settings_.NodeNumber, "0") << node;
  }
}

TEST_F(DropFilesTest, HostileDropFiles) {
  std::mt19937 random(11);
  std::string junk(5000, '\0');
  for (char& c : junk) c = static_cast<char>(random());
  Write("PCBOARD.SYS", junk);
  Write("DOOR.SYS", std::string(9000, 'A'));  // 8 KB without a line end
  ReadDropFiles(files_, settings_);
  EXPECT_EQ(settings_.NodeNumber, "0");
  EXPECT_EQ(settings_.CallerSpeed, "");
  EXPECT_EQ(settings_.CallerName, "");

  Write("DOOR.SYS", junk);
  ReadDropFiles(files_, settings_);
  EXPECT_FALSE(settings_.NodeNumber.empty());
  EXPECT_LE(settings_.NodeNumber.size(), 3u);
}

TEST_F(DropFilesTest, EmptyDropFilesAreFilesWithoutLines) {
  Write("PCBOARD.SYS", "");
  Write("DOOR.SYS", "");
  settings_.NodeNumber = "3";
  ReadDropFiles(files_, settings_);
  EXPECT_EQ(settings_.NodeNumber, "0") << "DOOR.SYS without a line 4 gives an empty node";
}

TEST_F(DropFilesTest, UnopenableDropFileIsReportedAndNotUsed) {
  drives_.dir().MakeDir("C/DOOR.SYS");  // a directory of that name cannot be opened
  settings_.NodeNumber = "3";
  ReadDropFiles(files_, settings_);
  EXPECT_EQ(settings_.NodeNumber, "3");
  EXPECT_EQ(reporter_.notices.back().message, "Unable To Open File!");
}

}  // namespace
}  // namespace korvelin
