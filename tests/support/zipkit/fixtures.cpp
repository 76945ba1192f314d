/*
 * Makes test archives on demand by name. A map from name to maker function is built once, on first
 * use, and holds both hand-made archives and the ones from ViewFixtureMakers. Hand-made archives
 * come from ZipBuilder, sometimes with fields overridden or bytes patched after building; "real"
 * ones are written by libzip through BuildWithLibzip. MakeFixture runs the maker on every call, so
 * no bytes are cached. The patching helpers assume a finished archive without a comment, whose end
 * record is therefore its last kEndRecordBytes bytes.
 */
#include "tests/support/zipkit/fixtures.h"

#include <zip.h>

#include <functional>
#include <map>

#include "outside/zipkit/central_directory.h"
#include "tests/support/zipkit/zip_builder.h"

namespace korvelin::zipkit::testing {
namespace {

std::string Repeat(std::string_view text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

// Deterministic, varied bytes: byte i is (7i + i/13) mod 256, so i = 13 gives 92 and i = 14 gives
// 99.
std::string Pattern(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * 7 + i / 13) & 0xFF);
  return out;
}

const std::string kReadme = Repeat("Readme line\r\n", 40);
const std::string kDiz = "Clean archive\r\n";

std::vector<LibzipMember> CleanMembers() {
  // FILE_ID.DIZ is stored and the other two members are deflated, so the clean archive holds both
  // methods.
  return {{"README.TXT", kReadme, true}, {"FILE_ID.DIZ", kDiz, false}, {"DATA.BIN", Pattern(3000), true}};
}

std::string Clean() { return BuildWithLibzip(CleanMembers()); }

// Sets the comment of a finished archive (its end record is the last 22 bytes).
std::string WithComment(std::string archive, std::string_view comment) {
  // This only finds the end record if the archive has no comment yet; otherwise the last 22 bytes
  // are the end of the old comment.
  const size_t record = archive.size() - kEndRecordBytes;
  // The comment length is little-endian at offsets 20 and 21 of the end record, so a 300-byte
  // comment writes 0x2C and then 0x01.
  archive[record + 20] = static_cast<char>(comment.size() & 0xFF);
  archive[record + 21] = static_cast<char>(comment.size() >> 8);
  archive += comment;
  return archive;
}

// The directory offset of a finished archive without a comment.
size_t DirectoryOffset(const std::string& archive) {
  // Offset 16 of the end record holds the start of the central directory.
  const auto* p = reinterpret_cast<const uint8_t*>(archive.data() + archive.size() - kEndRecordBytes);
  return LoadU32(p + 16);
}

// Method 8 is deflate, the default here; the callers pass 0 for a stored member.
BuilderMember Member(std::string name, std::string data, uint16_t method = 8) {
  BuilderMember m;
  m.name = std::move(name);
  m.data = std::move(data);
  m.method = method;
  return m;
}

std::string SelfExtractor(bool adjusted) {
  ZipBuilder b;
  // The prefix is 1024 bytes in all: "MZ" plus 1022 pattern bytes.
  b.prefix = "MZ" + Pattern(1022);  // a DOS program, as far as anyone can tell
  b.adjust_offsets = adjusted;
  b.members = {Member("README.TXT", kReadme), Member("SETUP.EXE", "MZ" + Pattern(500), 0),
               Member("AD.TXT", "Call our board!\r\n")};
  b.comment = "Self-extracting archive\r\n";
  return b.Build();
}

// Member A's sizes grow to take in member B's header and data: B lies inside A.
std::string OverlappingKernel() {
  ZipBuilder b;
  b.members = {Member("A.TXT", "aaaa", 0), Member("B.TXT", Repeat("b", 100), 0)};
  std::string bytes = b.Build();
  // B's whole local record is its header, the five bytes of "B.TXT" and its 100 data bytes.
  const uint32_t b_record = static_cast<uint32_t>(kLocalHeaderBytes + 5 + 100);
  auto grow = [&](size_t at) {
    auto* p = reinterpret_cast<uint8_t*>(bytes.data() + at);
    StoreU32(p, LoadU32(p) + b_record);
  };
  // A is the first member and there is no prefix, so its local header starts at offset 0; offsets
  // 18 and 22 are its sizes, giving 4 plus B's record.
  grow(18);  // local compressed size
  grow(22);  // local uncompressed size
  const size_t cd = DirectoryOffset(bytes);
  // A's central header is the first entry of the directory, and its compressed and uncompressed
  // sizes sit at offsets 20 and 24.
  grow(cd + 20);
  grow(cd + 24);
  return bytes;
}

std::string EmptyArchive() {
  ZipBuilder b;
  return b.Build();
}

using Maker = FixtureMaker;

// The map is allocated and never freed, so it lives until the program ends; std::less<> lets find
// take a string_view without building a string.
std::map<std::string, Maker, std::less<>>* NewMakers() {
  auto* makers = new std::map<std::string, Maker, std::less<>>{
      {"clean", Clean},
      {"commented",
       [] { return WithComment(Clean(), "\xFF\x08*\xFFKorvelin 6.6: Other Board\r\n  Call 555-0100\r\n"); }},
      {"crc-mismatch",
       [] {
         ZipBuilder b;
         b.members = {Member("GOOD.TXT", kReadme), Member("BAD.TXT", kReadme), Member("BAD2.TXT", kDiz, 0)};
         // Flipping one bit makes the stored CRC wrong: the lowest bit here and the top bit for
         // BAD2.TXT, which is stored.
         b.members[1].crc32 = Crc32(kReadme) ^ 0x1u;
         b.members[2].crc32 = Crc32(kDiz) ^ 0x80000000u;
         return b.Build();
       }},
      {"bad-deflate-data",
       [] {
         ZipBuilder b;
         b.members = {Member("BROKEN.TXT", kReadme)};
         // The first byte sets the final-block bit and block type 3, which deflate reserves, so
         // inflating fails at once.
         b.members[0].raw = std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 8);
         return b.Build();
       }},
      {"truncated-half", [] { const std::string c = Clean(); return CutTo(c, c.size() / 2); }},
      {"truncated-central-directory", [] { const std::string c = Clean(); return CutTo(c, DirectoryOffset(c) + 10); }},
      {"not-a-zip", [] { return std::string("This is just a text file.\r\n"); }},
      {"empty", EmptyArchive},
      {"directories-only",
       [] {
         ZipBuilder b;
         b.members = {Member("DOCS/", "", 0), Member("SRC/", "", 0)};
         return b.Build();
       }},
      {"path-traversal",
       [] {
         ZipBuilder b;
         b.members = {Member("../../EVIL1.TXT", "1"), Member("/etc/EVIL2.TXT", "2"), Member("C:\\EVIL3.TXT", "3"),
                      Member("..\\..\\EVIL4.TXT", "4"), Member("a/../../EVIL5.TXT", "5"),
                      Member("sub/dir/DEEP.TXT", "6")};
         return b.Build();
       }},
      {"symlink-member",
       [] {
         ZipBuilder b;
         b.members = {Member("LINK", "/etc/passwd", 0)};
         b.members[0].version_made_by = 0x0314;           // Unix
         // The octal mode 0120777 is a symbolic link with all permission bits, kept in the high 16
         // bits of the external attributes.
         b.members[0].external_attributes = 0120777u << 16;  // a symbolic link
         return b.Build();
       }},
      {"executable-member",
       [] {
         ZipBuilder b;
         b.members = {Member("RUN.SH", "#!/bin/sh\necho hi\n")};
         b.members[0].version_made_by = 0x0314;
         // 0100755 is a regular file that its owner may write and anyone may run.
         b.members[0].external_attributes = 0100755u << 16;
         return b.Build();
       }},
      {"duplicate-names",
       [] {
         ZipBuilder b;
         // One name repeated exactly and one that differs only in case.
         b.members = {Member("A.TXT", "first"), Member("A.TXT", "second"), Member("a.txt", "third")};
         return b.Build();
       }},
      {"long-names",
       [] {
         ZipBuilder b;
         b.members = {Member("A very long file name.text", "long"), Member("another.long.name.zip", "zip"),
                      Member("CON", "device"), Member("nul.txt", "device too"), Member("ok.txt", "fine")};
         return b.Build();
       }},
      {"utf8-names",
       [] {
         ZipBuilder b;
         b.members = {Member("caf\xC3\xA9.txt", "coffee")};
         b.members[0].gp_flags = kFlagUtf8Names;
         return b.Build();
       }},
      {"zeros-10m",
       [] {
         ZipBuilder b;
         // 10u << 20 is 10 MiB of zeros, which deflate shrinks to a small fraction of that.
         b.members = {Member("ZEROS.DAT", std::string(10u << 20, '\0'))};
         return b.Build();
       }},
      {"understated-size",
       [] {
         ZipBuilder b;
         b.members = {Member("SMALL.DAT", std::string(10u << 20, '\0'))};
         // The header claims 1000 bytes while the data inflates to 10 MiB.
         b.members[0].uncompressed_size = 1000;
         return b.Build();
       }},
      {"bomb-level",
       [] {
         ZipBuilder b;
         // Sixteen members of 1 MiB each, 16 MiB in all, none of them large on its own.
         for (int i = 0; i < 16; ++i) b.members.push_back(Member("PART" + std::to_string(i) + ".DAT", std::string(1u << 20, '\0')));
         return b.Build();
       }},
      {"zeros-32m",
       [] {
         ZipBuilder b;
         b.members = {Member("BIG.DAT", std::string(32u << 20, '\0'))};
         return b.Build();
       }},
      {"nested-3",
       [] {
         const std::string level3 = BuildWithLibzip({{"DEEP.TXT", "At the bottom\r\n", true}});
         const std::string level2 = BuildWithLibzip({{"LEVEL3.ZIP", level3, false}, {"MIDDLE.TXT", "middle\r\n", true}});
         return BuildWithLibzip({{"LEVEL2.ZIP", level2, true}, {"TOP.TXT", "top\r\n", true}});
       }},
      {"overlapping-members",
       [] {
         ZipBuilder b;
         b.members = {Member("SAME.TXT", kReadme)};
         b.repeat_central_of = {0, 0};
         return b.Build();
       }},
      {"overlapping-kernel", OverlappingKernel},
      {"encrypted",
       [] {
         ZipBuilder b;
         b.members = {Member("PLAIN.TXT", "plain"), Member("SECRET.TXT", Pattern(64), 0)};
         b.members[1].gp_flags = kFlagEncrypted;
         return b.Build();
       }},
      {"unsupported-method",
       [] {
         ZipBuilder b;
         b.members = {Member("ODD.DAT", "data", 97)};
         return b.Build();
       }},
      {"imploded",
       [] {
         ZipBuilder b;
         b.members = {Member("OLD.TXT", "old", 6)};
         b.members[0].raw = std::string("\x0D\x02\x01\x12\x23\x14\x15\x36", 8);
         return b.Build();
       }},
      {"local-header-mismatch",
       [] {
         ZipBuilder b;
         b.members = {Member("NAME.TXT", "shown"), Member("OTHER.TXT", "other")};
         b.members[0].local_name = "EVIL.EXE";
         return b.Build();
       }},
      {"sfx-adjusted", [] { return SelfExtractor(true); }},
      {"sfx-unadjusted", [] { return SelfExtractor(false); }},
      {"many-members",
       [] {
         ZipBuilder b;
         b.members.reserve(65535);
         // 65535 is the largest entry count the 16-bit fields of a plain end record can hold.
         for (int i = 0; i < 65535; ++i) b.members.push_back(Member("F" + std::to_string(i), "", 0));
         return b.Build();
       }},
      {"long-names-directory",  // a directory just under the 8 MB we hold
       [] {
         ZipBuilder b;
         b.members.reserve(28000);
         // Each name is 6 digits plus 244 letters, 250 bytes in all. With a 46-byte header and no
         // extra field that makes 296 bytes per entry: 28000 entries give 8,288,000 bytes, under 8
         // MiB (8,388,608), and the 30000 below give 8,880,000, over it.
         for (int i = 0; i < 28000; ++i) b.members.push_back(Member(std::to_string(100000 + i) + std::string(244, 'n'), "", 0));
         return b.Build();
       }},
      {"oversized-directory",  // a directory just over it
       [] {
         ZipBuilder b;
         b.members.reserve(30000);
         for (int i = 0; i < 30000; ++i) b.members.push_back(Member(std::to_string(100000 + i) + std::string(244, 'n'), "", 0));
         return b.Build();
       }},
      {"nested-bomb",
       [] {
         std::vector<LibzipMember> inner_members;
         // Four 4 MiB members make 16 MiB per inner archive, and four copies of that reach 64 MiB
         // once both levels are inflated.
         for (int i = 0; i < 4; ++i) inner_members.push_back({"ZEROS" + std::to_string(i) + ".DAT", std::string(4u << 20, '\0'), true});
         const std::string inner = BuildWithLibzip(inner_members);
         std::vector<LibzipMember> outer;
         for (int i = 0; i < 4; ++i) outer.push_back({"INNER" + std::to_string(i) + ".ZIP", inner, true});
         return BuildWithLibzip(outer);
       }},
      {"disclaimers",
       [] {
         // The ad texts lie in the root, under another extension and in a subdirectory, next to a
         // document and a stored program.
         return BuildWithLibzip({{"README.TXT", kReadme, true},
                                 {"AD1.TXT", "Call board one\r\n", true},
                                 {"AD2.NFO", "Call board two\r\n", true},
                                 {"docs/AD3.TXT", "Call board three\r\n", true},
                                 {"KEEP.DOC", Pattern(2000), true},
                                 {"PKZIP.EXE", "MZ" + Pattern(100), false}});
       }},
      {"random-64k",
       [] {
         std::string out(64 * 1024, '\0');
         // An xorshift generator with a fixed seed, so the 64 KiB are the same on every run and
         // are no archive at all.
         uint32_t x = 2463534242u;
         for (char& c : out) {
           x ^= x << 13;
           x ^= x >> 17;
           x ^= x << 5;
           c = static_cast<char>(x & 0xFF);
         }
         return out;
       }},
      {"only-disclaimers",
       [] { return BuildWithLibzip({{"AD1.TXT", "one\r\n", true}, {"AD2.TXT", "two\r\n", true}}); }},
  };
  // emplace leaves an existing key alone, so a view fixture with a name already used here would be
  // dropped.
  for (auto& [name, maker] : ViewFixtureMakers()) makers->emplace(name, std::move(maker));
  return makers;
}

const std::map<std::string, Maker, std::less<>>& Makers() {
  // A function-local static is initialised once, on the first call, even when several threads call
  // at once.
  static const auto* makers = NewMakers();
  return *makers;
}

}  // namespace

std::string BuildWithLibzip(const std::vector<LibzipMember>& members) {
  zip_error_t error;
  zip_error_init(&error);
  // The archive is written into an in-memory buffer source. zip_source_keep keeps that buffer
  // alive after zip_close frees the archive, so the bytes can be read back.
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  // Results of the libzip calls are not checked; a member whose add fails leaves index at -1.
  for (const LibzipMember& m : members) {
    zip_source_t* data = zip_source_buffer(archive, m.data.data(), m.data.size(), 0);
    const zip_int64_t index = zip_file_add(archive, m.name.c_str(), data, ZIP_FL_ENC_CP437);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), m.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), 849787200, 0);  // fixed, for stable bytes
  }
  zip_close(archive);
  std::string out;
  zip_stat_t st;
  // If the buffer cannot be stat'ed or opened, the result is an empty string.
  if (zip_source_stat(buffer, &st) == 0 && zip_source_open(buffer) == 0) {
    out.resize(st.size);
    zip_source_read(buffer, out.data(), st.size);
    zip_source_close(buffer);
  }
  zip_source_free(buffer);
  zip_error_fini(&error);
  return out;
}

// Each call runs the maker again, so two calls give two separate copies of the bytes.
std::optional<std::string> MakeFixture(std::string_view name) {
  const auto& makers = Makers();
  auto found = makers.find(name);
  if (found == makers.end()) return std::nullopt;
  return found->second();
}

std::vector<std::string> FixtureNames() {
  std::vector<std::string> names;
  // The names come in the map's sorted order and include the view fixtures.
  for (const auto& [name, maker] : Makers()) names.push_back(name);
  return names;
}

}  // namespace korvelin::zipkit::testing
