// The host helpers the outside programs use instead of raw calls: the one
// directory walk, whole reads and writes, status, locks and opening files.
#include "platform/host_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/host_directory.h"
#include "platform/host_io.h"
#include "platform/host_tree.h"
#include "tests/support/temp_dir.h"

namespace korvelin {
namespace {

using testing::TempDir;

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(HostDirectoryTest, TheWalkMeetsEveryEntryButDotsAndLooksAtLinksThemselves) {
  TempDir dir;
  dir.WriteFile("a.txt", "1");
  dir.MakeDir("sub");
  ASSERT_EQ(symlink("/nonexistent/target", dir.Host("dangling").c_str()), 0);
  std::vector<std::string> seen;
  std::vector<FileKind> kinds;
  ASSERT_TRUE(WalkDirectory(dir.path(), [&](const DirectoryEntry& entry) {
    seen.emplace_back(entry.name());
    const auto status = entry.Status();
    kinds.push_back(status ? status->kind : FileKind::kOther);
    return WalkStep::kNext;
  }).ok());
  ASSERT_EQ(Sorted(seen), (std::vector<std::string>{"a.txt", "dangling", "sub"}));
  for (size_t i = 0; i < seen.size(); ++i) {
    const FileKind expected = seen[i] == "a.txt" ? FileKind::kRegular
                              : seen[i] == "sub" ? FileKind::kDirectory
                                                 : FileKind::kLink;
    EXPECT_EQ(kinds[i], expected) << seen[i];
  }
  auto listed = ListDirectory(dir.path());
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(Sorted(*listed), Sorted(seen));
}

TEST(HostDirectoryTest, AWalkStopsWhenAskedAndEveryWalkOfAnOpenDirectoryStartsAtTheBeginning) {
  TempDir dir;
  for (const char* name : {"one", "two", "three"}) dir.WriteFile(name, "x");
  auto fd = OpenDirectory(dir.path(), FollowLinks::kNo);
  ASSERT_TRUE(fd.ok());
  int visited = 0;
  ASSERT_TRUE(WalkDirectory(fd->get(), [&](const DirectoryEntry&) {
    ++visited;
    return WalkStep::kStop;
  }).ok());
  EXPECT_EQ(visited, 1);
  visited = 0;
  ASSERT_TRUE(WalkDirectory(fd->get(), [&](const DirectoryEntry&) {
    ++visited;
    return WalkStep::kNext;
  }).ok());
  EXPECT_EQ(visited, 3);
}

TEST(HostDirectoryTest, WhatCannotBeWalkedSaysWhy) {
  TempDir dir;
  dir.WriteFile("file", "x");
  ASSERT_EQ(symlink(dir.path().c_str(), dir.Host("link").c_str()), 0);
  const auto never = [](const DirectoryEntry&) { return WalkStep::kNext; };
  EXPECT_EQ(WalkDirectory(dir.Host("missing"), never).error().code, ENOENT);
  EXPECT_EQ(WalkDirectory(dir.Host("file"), never).error().code, ENOTDIR);
  EXPECT_FALSE(OpenDirectory(dir.Host("link"), FollowLinks::kNo).ok());
  EXPECT_TRUE(OpenDirectory(dir.Host("link"), FollowLinks::kYes).ok());
}

// Emptying a tree goes through the walk: nothing is left at any depth, a
// directory without permissions included, and a link's target is never touched.
TEST(HostTreeTest, EmptyingATreeRemovesEverythingBelowAndNoLinkTarget) {
  TempDir outside;
  outside.WriteFile("kept.txt", "mine");
  TempDir dir;
  dir.WriteFile("a/b/c/deep.txt", "x");
  dir.WriteFile("locked/inner.txt", "x");
  ASSERT_EQ(chmod(dir.Host("locked").c_str(), 0), 0);
  ASSERT_EQ(symlink(outside.path().c_str(), dir.Host("out").c_str()), 0);
  EXPECT_EQ(HostEmptyDirectory(dir.path()), DosError::kNone);
  auto left = ListDirectory(dir.path());
  ASSERT_TRUE(left.ok());
  EXPECT_TRUE(left->empty());
  EXPECT_EQ(outside.ReadFile("kept.txt"), "mine");
}

TEST(HostIoTest, WholeReadsAndWritesAtAndFromThePosition) {
  TempDir dir;
  auto fd = CreateNewFile(dir.Host("data"), FileAccess::kReadWrite, 0600);
  ASSERT_TRUE(fd.ok());
  ASSERT_TRUE(WriteFully(fd->get(), "hello world", 11).ok());
  ASSERT_TRUE(WriteFullyAt(fd->get(), "W", 1, 6).ok());
  char buffer[32] = {};
  auto got = ReadFullyAt(fd->get(), buffer, sizeof buffer, 6);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(buffer, *got), "World");  // fewer only at the end
  ASSERT_TRUE(TruncateFile(fd->get(), 5).ok());
  ASSERT_EQ(lseek(fd->get(), 0, SEEK_SET), 0);
  got = ReadFully(fd->get(), buffer, sizeof buffer);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(buffer, *got), "hello");
  EXPECT_TRUE(SyncFile(fd->get()).ok());
  EXPECT_TRUE(fd->Close().ok());
  EXPECT_FALSE(fd->valid());
  EXPECT_EQ(CreateNewFile(dir.Host("data"), FileAccess::kWrite, 0600).error().code, EEXIST);
}

TEST(HostIoTest, AWholeReadGathersWhatArrivesInPieces) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);
  ASSERT_TRUE(WriteFully(write_end.get(), "ab", 2).ok());
  ASSERT_TRUE(WriteFully(write_end.get(), "cd", 2).ok());
  write_end.Reset();
  char buffer[8] = {};
  auto got = ReadFully(read_end.get(), buffer, sizeof buffer);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(buffer, *got), "abcd");
  // With nothing there and nobody writing, a non-blocking read would wait.
  ASSERT_EQ(pipe(fds), 0);
  read_end.Reset(fds[0]);
  write_end.Reset(fds[1]);
  ASSERT_TRUE(SetBlocking(read_end.get(), Blocking::kNoWait).ok());
  EXPECT_TRUE(ReadSome(read_end.get(), buffer, 1).error().WouldBlock());
  // A full pipe takes what fits, then would wait.
  ASSERT_TRUE(SetBlocking(write_end.get(), Blocking::kNoWait).ok());
  const std::string block(1 << 16, 'x');
  HostResult<size_t> put = WriteSome(write_end.get(), block.data(), block.size());
  while (put && *put > 0) put = WriteSome(write_end.get(), block.data(), block.size());
  ASSERT_FALSE(put.ok());
  EXPECT_TRUE(put.error().WouldBlock());
}

TEST(FileStatusTest, StatusOfPathsLinksAndOpenFiles) {
  TempDir dir;
  dir.WriteFile("file", "12345");
  ASSERT_EQ(symlink(dir.Host("file").c_str(), dir.Host("link").c_str()), 0);
  ASSERT_EQ(chmod(dir.Host("file").c_str(), 0444), 0);
  const auto file = StatPath(dir.Host("file"), FollowLinks::kNo);
  const auto followed = StatPath(dir.Host("link"), FollowLinks::kYes);
  const auto link = StatPath(dir.Host("link"), FollowLinks::kNo);
  ASSERT_TRUE(file.ok() && followed.ok() && link.ok());
  EXPECT_TRUE(file->IsRegular());
  EXPECT_EQ(file->size_bytes, 5u);
  EXPECT_EQ(file->mode, 0444u);
  EXPECT_TRUE(file->IsReadOnly());
  EXPECT_TRUE(followed->SameFileAs(*file));
  EXPECT_TRUE(link->IsLink());
  EXPECT_FALSE(link->SameFileAs(*file));
  const auto opened = OpenForReading(dir.Host("link"), FollowLinks::kYes);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(opened->status.SameFileAs(*file));
  EXPECT_EQ(StatPath(dir.Host("missing"), FollowLinks::kYes).error().code, ENOENT);

  const mode_t mask = umask(022);
  EXPECT_EQ(NewFileMode(), 0644u);
  umask(mask);
  const auto space = DiskSpaceOf(dir.path());
  ASSERT_TRUE(space.ok());
  EXPECT_GT(space->block_bytes, 0u);
}

TEST(HostFilesTest, OpeningForReadingNeverWaitsOnAFifoAndRefusesALinkWhenAsked) {
  TempDir dir;
  dir.WriteFile("file", "x");
  ASSERT_EQ(mkfifo(dir.Host("fifo").c_str(), 0600), 0);
  ASSERT_EQ(symlink(dir.Host("file").c_str(), dir.Host("link").c_str()), 0);
  const auto fifo = OpenForReading(dir.Host("fifo"), FollowLinks::kNo);
  ASSERT_TRUE(fifo.ok());
  EXPECT_EQ(fifo->status.kind, FileKind::kOther);
  EXPECT_EQ(OpenForReading(dir.Host("link"), FollowLinks::kNo).error().code, ELOOP);
  auto file = OpenForReading(dir.Host("file"), FollowLinks::kNo);
  ASSERT_TRUE(file.ok());
  char byte = 0;
  EXPECT_EQ(ReadFully(file->fd.get(), &byte, 1).value(), 1u);
}

TEST(FileLockTest, ALockHeldByOneOpeningRefusesAnotherUntilItIsClosed) {
  TempDir dir;
  dir.WriteFile("file", "x");
  auto first = OpenForReading(dir.Host("file"), FollowLinks::kNo);
  auto second = OpenForReading(dir.Host("file"), FollowLinks::kNo);
  ASSERT_TRUE(first.ok() && second.ok());
  ASSERT_TRUE(TryLockFile(first->fd.get()).ok());
  EXPECT_TRUE(TryLockFile(second->fd.get()).error().WouldBlock());
  first->fd.Reset();
  EXPECT_TRUE(TryLockFile(second->fd.get()).ok());
}

TEST(HostFilesTest, NamesAreMadeRenamedAndRemoved) {
  TempDir dir;
  ASSERT_TRUE(MakeDirectory(dir.Host("sub"), 0755).ok());
  EXPECT_EQ(MakeDirectory(dir.Host("sub"), 0755).error().code, EEXIST);
  dir.WriteFile("sub/new", "new");
  dir.WriteFile("sub/old", "old");
  ASSERT_TRUE(RenameOver(dir.Host("sub/new"), dir.Host("sub/old")).ok());
  EXPECT_EQ(dir.ReadFile("sub/old"), "new");
  EXPECT_TRUE(SyncDirectory(dir.Host("sub")).ok());
  ASSERT_TRUE(RemoveFile(dir.Host("sub/old")).ok());
  EXPECT_EQ(RemoveFile(dir.Host("sub/old")).error().code, ENOENT);
  auto fd = CreateNewFile(dir.Host("timed"), FileAccess::kWrite, 0600);
  ASSERT_TRUE(fd.ok());
  ASSERT_TRUE(SetModifiedTime(fd->get(), HostFileTime{315532800, 0}).ok());
  ASSERT_TRUE(SetFileMode(fd->get(), 0640).ok());
  const auto status = StatOpenFile(fd->get());
  ASSERT_TRUE(status.ok());
  EXPECT_EQ(status->modified.seconds, 315532800);
  EXPECT_EQ(status->mode, 0640u);
}

}  // namespace
}  // namespace korvelin
