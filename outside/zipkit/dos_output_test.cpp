#include "outside/zipkit/dos_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace korvelin::zipkit {
namespace {

TEST(DosLineWriter, EndsEveryLineInCrLf) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  {
    DosLineWriter out(fds[1]);
    out.Line("one");
    out.Write("two");
    out.Write("\b\b");
    out.EndLine();
  }
  close(fds[1]);
  char buffer[64] = {};
  const ssize_t got = read(fds[0], buffer, sizeof buffer);
  close(fds[0]);
  EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), "one\r\ntwo\b\b\r\n");
}

TEST(DisplayName, CannotBreakOrForgeALine) {
  EXPECT_EQ(DisplayName("A\r\nPKUNZIP: forged", false), "A??PKUNZIP: forged");
  EXPECT_EQ(DisplayName("\x82t\x82.txt", false), "\x82t\x82.txt");
  EXPECT_EQ(DisplayName("\x1B[2J", false), "?[2J");
}

TEST(CommentLines, SplitAtEveryKindOfLineEnd) {
  EXPECT_EQ(CommentLines("a\r\nb\nc\rd"), (std::vector<std::string_view>{"a", "b", "c", "d"}));
  EXPECT_EQ(CommentLines("\r\n\r\nx\r\n"), (std::vector<std::string_view>{"", "", "x"}));
  EXPECT_TRUE(CommentLines("").empty());
  // The identification line keeps its backspace and its FF bytes.
  EXPECT_EQ(CommentLines("\xFF\x08*\xFFKorvelin\r\n").front(), "\xFF\x08*\xFFKorvelin");
}

}  // namespace
}  // namespace korvelin::zipkit
