#include "fileio/dos_services.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <limits>
#include <string>

#include "platform/file_status.h"
#include "platform/host_disk.h"
#include "platform/host_file.h"
#include "tests/support/other_node.h"
#include "tests/support/temp_dir.h"

namespace korvelin {
namespace {

using namespace std::string_literals;

class DosServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    drives_.dir().WriteFile("C/BBS/UPLOAD/FILE.ZIP", "PK\x03\x04 content");
    drives_.dir().MakeDir("C/BBS/EMPTY");
  }
  testing::TempDrives drives_{"CD"};
  DosHost host_ = drives_.MakeHost();
  DosServices dos_{host_};
};

TEST_F(DosServicesTest, ErrorCodesCallersTellApart) {
  int16_t handle = 0;
  EXPECT_EQ(dos_.DosOpen("C:\\BBS\\UPLOAD\\NONE.ZIP\0"s, 0, handle), 2);
  EXPECT_EQ(dos_.DosOpen("C:\\BBS\\NOWHERE\\FILE.ZIP\0"s, 0, handle), 3);
  EXPECT_EQ(dos_.DosCreate("C:\\BBS\\NOWHERE\\FILE.ZIP\0"s, 0, handle), 3);
  EXPECT_EQ(dos_.DosCreate("C:\\BBS\\EMPTY\0"s, 0, handle), 5);  // a directory of that name
  EXPECT_EQ(handle, 0);  // untouched by every failure
  // Without the appended NUL nothing is even tried.
  EXPECT_EQ(dos_.DosOpen("C:\\BBS\\UPLOAD\\FILE.ZIP", 0, handle), -1);
  EXPECT_EQ(dos_.DosFindFirst("C:\\BBS\\UPLOAD\\*.*", 0), -1);
  EXPECT_EQ(dos_.DosOpen(""s, 0, handle), -1);
  EXPECT_EQ(handle, 0);
}

TEST_F(DosServicesTest, NoFreeHandleIsFour) {
  EXPECT_EXIT(
      {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        int16_t handle = 0;
        // Use up every descriptor the lowered limit leaves.
        limit.rlim_cur = 16;
        setrlimit(RLIMIT_NOFILE, &limit);
        int code = 0;
        for (int i = 0; i < 32 && code == 0; ++i) code = dos_.DosOpen("C:\\BBS\\UPLOAD\\FILE.ZIP\0"s, 0, handle);
        _exit(code == 4 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(DosServicesTest, AFileHeldForWritingByAnotherNodeIsDenied) {
  testing::OtherNode node(drives_.dir().Host("C/BBS/UPLOAD/FILE.ZIP"));
  ASSERT_TRUE(node.holding());
  int16_t handle = 0;
  EXPECT_EQ(dos_.DosOpen("C:\\BBS\\UPLOAD\\FILE.ZIP\0"s, 1, handle), 5);
  EXPECT_EQ(dos_.DosCreate("C:\\BBS\\UPLOAD\\FILE.ZIP\0"s, 0, handle), 5);
  EXPECT_EQ(handle, 0);
  // Reading is still allowed, and the denied create did not empty the file.
  ASSERT_EQ(dos_.DosOpen("C:\\BBS\\UPLOAD\\FILE.ZIP\0"s, 0, handle), 0);
  EXPECT_EQ(dos_.DosFileLength(handle), 12);
  EXPECT_EQ(dos_.DosClose(handle), 0);
  node.Release();
  ASSERT_EQ(dos_.DosOpen("C:\\BBS\\UPLOAD\\FILE.ZIP\0"s, 1, handle), 0);
  EXPECT_EQ(dos_.DosClose(handle), 0);
}

TEST_F(DosServicesTest, FifoIsNeverOpenedNorFound) {
  ASSERT_EQ(mkfifo(drives_.dir().Host("C/BBS/UPLOAD/PIPE.ZIP").c_str(), 0644), 0);
  int16_t handle = 0;
  EXPECT_EQ(dos_.DosOpen("C:\\BBS\\UPLOAD\\PIPE.ZIP\0"s, 0, handle), 5);  // returns at once
  EXPECT_EQ(dos_.DosFindFirst("C:\\BBS\\UPLOAD\\PIPE.ZIP\0"s, 0), 2);
}

TEST_F(DosServicesTest, SearchWalksEntriesAndFillsTheCallersText) {
  drives_.dir().WriteFile("C/BBS/UPLOAD/B.ZIP", std::string(300, 'x'));
  ASSERT_EQ(dos_.DosFindFirst("C:\\BBS\\UPLOAD\\*.ZIP\0"s, 0), 0);
  std::string name(12, ' ');
  int32_t size = 0;
  dos_.DosFoundName(name);
  dos_.DosFoundSize(size);
  EXPECT_EQ(name, "B.ZIP       ");
  EXPECT_EQ(size, 300);
  ASSERT_EQ(dos_.DosFindNext(), 0);
  name.assign(12, ' ');
  dos_.DosFoundName(name);
  EXPECT_EQ(name, "FILE.ZIP    ");
  EXPECT_EQ(dos_.DosFindNext(), 18);
  std::string short_text = "abc";
  dos_.DosFoundName(short_text);
  EXPECT_EQ(short_text, "abc");
}

TEST_F(DosServicesTest, ExistenceTests) {
  EXPECT_EQ(dos_.DosPathExists("C:\\BBS\\UPLOAD\\FILE.ZIP"), 0);
  EXPECT_EQ(dos_.DosPathExists("C:\\BBS\\EMPTY"), 0);
  EXPECT_EQ(dos_.DosPathExists("C:\\BBS\\NONE"), -1);
  EXPECT_EQ(dos_.DosPathExists(""), -1);
  EXPECT_EQ(dos_.DosDirExists("C:\\BBS\\EMPTY"), 0);
  EXPECT_EQ(dos_.DosDirExists("C:\\BBS\\UPLOAD\\FILE.ZIP"), 0);  // a plain file counts too
  EXPECT_EQ(dos_.DosDirExists("C:\\BBS\\NONE"), -1);
}

TEST_F(DosServicesTest, ReadWriteAndEmptyBuffers) {
  int16_t handle = 0;
  ASSERT_EQ(dos_.DosCreate("C:\\BBS\\NEW.TXT\0"s, 0, handle), 0);
  int32_t count = 0;
  EXPECT_EQ(dos_.DosWrite(handle, "", 0, count), -1);
  EXPECT_EQ(dos_.DosWrite(handle, "abc\r\n", 5, count), 0);
  EXPECT_EQ(count, 5);
  ASSERT_EQ(dos_.DosClose(handle), 0);
  ASSERT_EQ(dos_.DosOpen("C:\\BBS\\NEW.TXT\0"s, 0, handle), 0);
  std::string empty;
  EXPECT_EQ(dos_.DosRead(handle, empty, 0, count), -1);
  std::string buffer(10, ' ');
  EXPECT_EQ(dos_.DosRead(handle, buffer, 10, count), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(buffer, "abc\r\n     ");
  EXPECT_EQ(dos_.DosClose(handle), 0);
  EXPECT_EQ(drives_.dir().ReadFile("C/BBS/NEW.TXT"), "abc\r\n");
}

TEST_F(DosServicesTest, CopyKeepsDateAndTimeAndReplaces) {
  const std::string source = drives_.dir().Host("C/BBS/SRC.BIN");
  drives_.dir().WriteFile("C/BBS/SRC.BIN", std::string(2048, 'a'));
  drives_.dir().WriteFile("C/BBS/DST.BIN", std::string(5000, 'z'));
  const timespec old_time[2] = {{0, UTIME_OMIT}, {646'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), old_time, 0), 0);
  EXPECT_EQ(dos_.DosCopy("C:\\BBS\\SRC.BIN", "C:\\BBS\\DST.BIN"), 0);
  EXPECT_EQ(drives_.dir().ReadFile("C/BBS/DST.BIN"), std::string(2048, 'a'));
  const auto copied = StatPath(drives_.dir().Host("C/BBS/DST.BIN"), FollowLinks::kYes);
  ASSERT_TRUE(copied.ok());
  EXPECT_EQ(copied->modified.seconds, 646'000'000);
  EXPECT_EQ(dos_.DosCopy("C:\\BBS\\NONE.BIN", "C:\\BBS\\X.BIN"), -1);
  EXPECT_EQ(dos_.DosCopy("", "C:\\BBS\\X.BIN"), -1);
}

TEST_F(DosServicesTest, TextCopyMakesLoneLineFeedsCrLf) {
  struct Case {
    std::string source, copy;
  };
  const Case cases[] = {
      {"A\nB\n", "A\r\nB\r\n"},
      {"A\r\nB\nC", "A\r\nB\r\nC"},
      {"\n\n", "\r\n\r\n"},
      {"A\rB\x1A\xFE", "A\rB\x1A\xFE"},
      // A CR LF split between two blocks of the copy stays one line end.
      {std::string(2047, 'x') + "\r\n" + "y\n", std::string(2047, 'x') + "\r\ny\r\n"},
      {std::string(2048, 'x') + "\n", std::string(2048, 'x') + "\r\n"},
  };
  for (const Case& c : cases) {
    drives_.dir().WriteFile("C/BBS/SRC.TXT", c.source);
    EXPECT_EQ(dos_.DosCopy("C:\\BBS\\SRC.TXT", "C:\\BBS\\DST.TXT", CopyMode::kText), 0);
    EXPECT_EQ(drives_.dir().ReadFile("C/BBS/DST.TXT"), c.copy) << ::testing::PrintToString(c.source);
    EXPECT_EQ(dos_.DosCopy("C:\\BBS\\SRC.TXT", "C:\\BBS\\BIN.TXT"), 0);
    EXPECT_EQ(drives_.dir().ReadFile("C/BBS/BIN.TXT"), c.source) << "a plain copy keeps every byte";
  }
}

TEST_F(DosServicesTest, DeleteRenameAndDirectories) {
  EXPECT_EQ(dos_.DosMakeDir("C:\\BBS\\NEWDIR"), 0);
  EXPECT_EQ(dos_.DosMakeDir("C:\\BBS\\NEWDIR"), -1);
  EXPECT_TRUE(drives_.dir().Exists("C/BBS/NEWDIR"));
  EXPECT_EQ(dos_.DosRename("C:\\BBS\\UPLOAD\\FILE.ZIP", "C:\\BBS\\NEWDIR\\FILE.BAD"), 0);  // moves within the drive
  EXPECT_TRUE(drives_.dir().Exists("C/BBS/NEWDIR/FILE.BAD"));
  drives_.dir().WriteFile("C/BBS/OTHER.ZIP", "x");
  EXPECT_EQ(dos_.DosRename("C:\\BBS\\OTHER.ZIP", "C:\\BBS\\NEWDIR\\FILE.BAD"), -1);  // never replaces
  EXPECT_EQ(dos_.DosRename("C:\\BBS\\OTHER.ZIP", "D:\\OTHER.ZIP"), -1);  // nor crosses drives
  EXPECT_EQ(dos_.DosRename("", "C:\\X"), -1);
  EXPECT_EQ(dos_.DosRemoveDir("C:\\BBS\\NEWDIR"), -1);  // not empty
  EXPECT_EQ(dos_.DosDelete("C:\\BBS\\NEWDIR\\FILE.BAD"), 0);
  EXPECT_EQ(dos_.DosDelete("C:\\BBS\\NEWDIR\\FILE.BAD"), -1);
  EXPECT_EQ(dos_.DosDelete(""), -1);
  EXPECT_EQ(dos_.DosRemoveDir("C:\\BBS\\NEWDIR"), 0);
  EXPECT_FALSE(drives_.dir().Exists("C/BBS/NEWDIR"));
}

TEST_F(DosServicesTest, CurrentDriveAndDirectory) {
  EXPECT_EQ(dos_.DosCurrentDrive(), "C:");
  EXPECT_EQ(dos_.DosCurrentDir(), "");
  EXPECT_EQ(dos_.DosChangeDir("C:\\BBS\\UPLOAD"), 0);
  EXPECT_EQ(dos_.DosCurrentDir(), "BBS\\UPLOAD");
  EXPECT_EQ(dos_.DosChangeDir("\\NONE"), -1);
  dos_.DosSelectDrive("d");  // lower case is no drive
  EXPECT_EQ(dos_.DosCurrentDrive(), "C:");
  dos_.DosSelectDrive("");
  EXPECT_EQ(dos_.DosCurrentDrive(), "C:");
  dos_.DosSelectDrive("D");
  EXPECT_EQ(dos_.DosCurrentDrive(), "D:");
}

TEST_F(DosServicesTest, FreeBytesAreCappedNotWrapped) {
  EXPECT_EQ(dos_.DosFreeBytes("c"), -1);
  EXPECT_EQ(dos_.DosFreeBytes("Q"), -1);
  EXPECT_EQ(dos_.DosFreeBytes(""), -1);
  auto real = HostFreeBytes(drives_.Root('C'));
  ASSERT_TRUE(real.ok());
  const int32_t shown = dos_.DosFreeBytes("C");
  if (*real > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    EXPECT_EQ(shown, std::numeric_limits<int32_t>::max());
  } else {
    EXPECT_EQ(shown, static_cast<int32_t>(*real));
  }
}

}  // namespace
}  // namespace korvelin
