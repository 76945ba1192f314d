#include "outside/zipkit/eocd_comment.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/zipkit/fixtures.h"
#include "tests/support/temp_dir.h"

namespace korvelin::zipkit {
namespace {

std::string ReadAll(int fd) {
  std::string out;
  char buffer[4096];
  off_t pos = 0;
  ssize_t got;
  while ((got = pread(fd, buffer, sizeof buffer, pos)) > 0) {
    out.append(buffer, static_cast<size_t>(got));
    pos += got;
  }
  return out;
}

class CommentWriter : public ::testing::Test {
 protected:
  int Open(const std::string& name, const std::string& bytes) {
    dir_.WriteFile(name, bytes);
    return open(dir_.Host(name).c_str(), O_RDWR);
  }
  korvelin::testing::TempDir dir_;
};

TEST_F(CommentWriter, StoresCodePage437BytesAsTheyCame) {
  const std::string archive = *testing::MakeFixture("clean");
  const int fd = Open("A.ZIP", archive);
  const std::string comment = "\xFF\x08*\xFFKorvelin 6.6\r\n\xFE scanned \xFE\r\n";
  ASSERT_EQ(AppendEndRecordComment(fd, archive.size(), comment), ZipFault::kNone);
  const std::string bytes = ReadAll(fd);
  close(fd);
  MemoryRandomAccess file(bytes);
  auto layout = ReadArchiveLayout(file);
  ASSERT_TRUE(layout.ok());
  EXPECT_EQ(layout->comment, comment);
  EXPECT_EQ(bytes.substr(0, archive.size() - 2), archive.substr(0, archive.size() - 2));
}

TEST_F(CommentWriter, RefusesAnEndThatIsNotAnEmptyEndRecord) {
  const std::string archive = *testing::MakeFixture("commented");
  const int fd = Open("A.ZIP", archive);
  EXPECT_EQ(AppendEndRecordComment(fd, archive.size(), "x"), ZipFault::kInternal);
  EXPECT_EQ(ReadAll(fd), archive);
  close(fd);
}

TEST_F(CommentWriter, CopiesWithANewCommentAndDropsTrailingBytes) {
  const std::string archive = *testing::MakeFixture("commented") + "trailing junk";
  const int src = Open("A.ZIP", archive);
  const int dst = Open("B.ZIP", "");
  MemoryRandomAccess file(archive);
  auto layout = ReadArchiveLayout(file);
  ASSERT_TRUE(layout.ok());
  ASSERT_EQ(CopyWithComment(src, *layout, dst, "new"), ZipFault::kNone);
  const std::string copy = ReadAll(dst);
  close(src);
  close(dst);
  MemoryRandomAccess copied(copy);
  auto again = ReadArchiveLayout(copied);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->comment, "new");
  EXPECT_EQ(copy.size(), layout->eocd_offset + kEndRecordBytes + 3);
}

TEST_F(CommentWriter, RefusesACommentTooLongForTheRecord) {
  const std::string archive = *testing::MakeFixture("clean");
  const int fd = Open("A.ZIP", archive);
  EXPECT_NE(AppendEndRecordComment(fd, archive.size(), std::string(70000, 'x')), ZipFault::kNone);
  close(fd);
}

}  // namespace
}  // namespace korvelin::zipkit
