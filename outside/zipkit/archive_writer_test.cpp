#include "outside/zipkit/archive_writer.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "outside/zipkit/archive_reader.h"
#include "tests/support/zipkit/fixtures.h"
#include "tests/support/zipkit/zip_builder.h"

namespace korvelin::zipkit {
namespace {

using testing::BuilderMember;
using testing::MakeFixture;
using testing::ZipBuilder;

class MemoryFd {
 public:
  explicit MemoryFd(std::string_view bytes = {}) : fd_(memfd_create("archive", 0)) {
    if (!bytes.empty()) {
      EXPECT_EQ(pwrite(fd_, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }
  }
  ~MemoryFd() { close(fd_); }
  int fd() const { return fd_; }
  std::string Bytes() const {
    std::string out(static_cast<size_t>(lseek(fd_, 0, SEEK_END)), '\0');
    EXPECT_EQ(pread(fd_, out.data(), out.size(), 0), static_cast<ssize_t>(out.size()));
    return out;
  }

 private:
  int fd_;
};

ArchiveLayout Read(const std::string& bytes) {
  MemoryRandomAccess file(bytes);
  auto layout = ReadArchiveLayout(file);
  EXPECT_TRUE(layout.ok()) << CheckText(layout.error().check);
  if (!layout) return {};
  const ZipRefusal refusal = CheckLocalHeaders(file, *layout);
  EXPECT_TRUE(refusal.ok()) << CheckText(refusal.check);
  return *layout;
}

// Every member of the archive reads back with its CRC.
void ExpectReadable(const std::string& bytes, const ArchiveLayout& layout) {
  MemoryRandomAccess file(bytes);
  ArchiveReader reader(file);
  DiscardSink sink;
  for (uint64_t i = 0; i < layout.entries.size(); ++i)
    EXPECT_EQ(reader.ReadMember(layout.entries[i], sink), ZipFault::kNone) << layout.entries[i].name;
}

struct Rewritten {
  std::string bytes;
  std::vector<CentralEntry> written;
};

Rewritten Rewrite(const std::string& original, const ArchiveLayout& layout, std::vector<uint64_t> deletions,
                  std::vector<AddRequest> additions = {}) {
  MemoryFd in(original), out;
  ArchiveChange change;
  change.layout = &layout;
  change.original_fd = in.fd();
  change.deletions = std::move(deletions);
  change.additions = std::move(additions);
  change.comment = "rewritten";
  auto result = WriteChangedArchive(change, out.fd());
  EXPECT_TRUE(result.ok());
  if (!result) return {};
  return {out.Bytes(), result->entries};
}

TEST(ArchiveWriter, CopiesKeptMembersWithTheirDescriptorsAndListsWhatItWrote) {
  const std::string original = *MakeFixture("descriptor-signed");
  const ArchiveLayout layout = Read(original);
  ASSERT_EQ(layout.entries.size(), 2u);
  const Rewritten result = Rewrite(original, layout, {1});
  const ArchiveLayout again = Read(result.bytes);
  EXPECT_TRUE(ListsWhatWasWritten(again, result.written));
  ASSERT_EQ(again.entries.size(), 1u);
  EXPECT_EQ(again.comment, "rewritten");
  // The member, its data and its descriptor are the old bytes.
  const CentralEntry& kept = layout.entries[0];
  EXPECT_EQ(result.bytes.substr(0, kept.record_end), original.substr(0, kept.record_end));
  ExpectReadable(result.bytes, again);
}

TEST(ArchiveWriter, MovesAnOffsetKeptInAZip64Field) {
  ZipBuilder b;
  b.members.resize(2);
  b.members[0].name = "FIRST.TXT";
  b.members[0].data = "first member";
  b.members[1].name = "SECOND.TXT";
  b.members[1].data = "second member";
  const std::string plain = b.Build();
  const uint32_t second_at = static_cast<uint32_t>(Read(plain).entries[1].local_header_offset);
  b.members[1].central_offset = 0xFFFFFFFFu;
  b.members[1].central_extra = testing::Zip64Extra({second_at});
  const std::string original = b.Build();
  const ArchiveLayout layout = Read(original);
  ASSERT_TRUE(layout.entries[1].offset_is_64);

  const Rewritten result = Rewrite(original, layout, {0});
  const ArchiveLayout again = Read(result.bytes);
  ASSERT_EQ(again.entries.size(), 1u);
  EXPECT_EQ(again.entries[0].name, "SECOND.TXT");
  EXPECT_EQ(again.entries[0].local_header_offset, 0u);
  ExpectReadable(result.bytes, again);
}

TEST(ArchiveWriter, ReplacesAMemberInItsPlaceUnderItsOldName) {
  const std::string original = *MakeFixture("clean");
  const ArchiveLayout layout = Read(original);
  MemoryFd added("New description\r\n");
  AddRequest request;
  request.member_name = "FILE_ID.DIZ";
  request.fd = added.fd();
  request.size_bytes = 17;
  request.replaces = 1;
  const Rewritten result = Rewrite(original, layout, {}, {request});
  const ArchiveLayout again = Read(result.bytes);
  ASSERT_EQ(again.entries.size(), 3u);
  EXPECT_EQ(again.entries[1].name, layout.entries[1].name);
  EXPECT_EQ(again.entries[1].uncompressed_size, 17u);
  EXPECT_TRUE(ListsWhatWasWritten(again, result.written));
  ExpectReadable(result.bytes, again);
}

TEST(ArchiveWriter, WritesZip64EndRecordsForTheLastCountA16BitFieldCannotHold) {
  ZipBuilder b;
  b.members.reserve(65534);
  for (int i = 0; i < 65534; ++i) {
    BuilderMember m;
    m.name = "F" + std::to_string(i);
    m.method = 0;
    b.members.push_back(std::move(m));
  }
  const std::string original = b.Build();
  const ArchiveLayout layout = Read(original);
  MemoryFd added("one more\r\n");
  AddRequest request;
  request.member_name = "LAST.TXT";
  request.fd = added.fd();
  request.size_bytes = 10;
  const Rewritten result = Rewrite(original, layout, {}, {request});
  const ArchiveLayout again = Read(result.bytes);
  EXPECT_TRUE(again.zip64);
  EXPECT_EQ(again.entries.size(), 65535u);
  EXPECT_TRUE(ListsWhatWasWritten(again, result.written));
}

}  // namespace
}  // namespace korvelin::zipkit
