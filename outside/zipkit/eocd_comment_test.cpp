#include "outside/zipkit/eocd_comment.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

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
 public:
  int Open(const std::string& name, const std::string& bytes) {
    dir_.WriteFile(name, bytes);
    return open(dir_.Host(name).c_str(), O_RDWR);
  }

 private:
  korvelin::testing::TempDir dir_;
};

// Copies `archive` with the comment `comment`; the copy, or nullopt when the
// copy failed.
std::optional<std::string> CopiedWith(CommentWriter& t, const std::string& archive, std::string_view comment) {
  const int src = t.Open("A.ZIP", archive);
  const int dst = t.Open("B.ZIP", "");
  MemoryRandomAccess file(archive);
  auto layout = ReadArchiveLayout(file);
  EXPECT_TRUE(layout.ok());
  std::optional<std::string> copy;
  if (layout && CopyWithComment(src, *layout, dst, comment) == ZipFault::kNone) copy = ReadAll(dst);
  close(src);
  close(dst);
  return copy;
}

TEST_F(CommentWriter, StoresCodePage437BytesAsTheyCame) {
  const std::string archive = *testing::MakeFixture("clean");
  const std::string comment = "\xFF\x08*\xFFKorvelin 6.6\r\n\xFE scanned \xFE\r\n";
  const auto bytes = CopiedWith(*this, archive, comment);
  ASSERT_TRUE(bytes.has_value());
  MemoryRandomAccess file(*bytes);
  auto layout = ReadArchiveLayout(file);
  ASSERT_TRUE(layout.ok());
  EXPECT_EQ(layout->comment, comment);
  EXPECT_EQ(bytes->substr(0, archive.size() - 2), archive.substr(0, archive.size() - 2));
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
  EXPECT_FALSE(CopiedWith(*this, *testing::MakeFixture("clean"), std::string(70000, 'x')).has_value());
}

}  // namespace
}  // namespace korvelin::zipkit
