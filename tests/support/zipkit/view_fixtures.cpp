// Archives that two readers may read as two different archives, each named
// after what makes it ambiguous, and the good shapes next to them that must
// stay readable.
#include <zlib.h>

#include <cstdint>

#include "tests/support/zipkit/fixtures.h"
#include "tests/support/zipkit/zip_builder.h"

namespace korvelin::zipkit::testing {
namespace {

constexpr size_t kEnd = 22;
constexpr uint16_t kFlagDescriptor = 0x0008;

uint32_t U32At(const std::string& bytes, size_t at) {
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + at);
  return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
}

// The directory of a finished archive without a comment.
std::string DirectoryOf(const std::string& archive) {
  const size_t record = archive.size() - kEnd;
  return archive.substr(U32At(archive, record + 16), U32At(archive, record + 12));
}

// Gives a finished archive without a comment the comment `comment`.
std::string WithComment(std::string archive, std::string_view comment) {
  const size_t record = archive.size() - kEnd;
  archive[record + 20] = static_cast<char>(comment.size() & 0xFF);
  archive[record + 21] = static_cast<char>(comment.size() >> 8);
  archive += comment;
  return archive;
}

BuilderMember Member(std::string name, std::string data, uint16_t method = 8) {
  BuilderMember m;
  m.name = std::move(name);
  m.data = std::move(data);
  m.method = method;
  return m;
}

const std::string kReadme = "Read me first\r\n";
const std::string kPayload = "PAYLOAD: a member no test may miss\r\n";

// README.TXT and AD.TXT are what the directory lists; PAYLOAD.COM lies among
// the members for a second directory to find.
ZipBuilder ListedAndHidden() {
  ZipBuilder b;
  b.members = {Member("README.TXT", kReadme), Member("AD.TXT", "Call our board!\r\n"),
               Member("PAYLOAD.COM", kPayload, 0)};
  b.listed = std::vector<size_t>{0, 1};
  return b;
}

// A second directory and end record in the comment of the first; `tail` ends
// the comment after the second end record, `second_comment` is what that
// record says its own comment holds, `second_count` how many entries it says
// its directory has (a reader that reads central headers for as long as it
// finds them compares the count only afterwards).
std::string SecondEndRecordInComment(uint16_t second_comment, std::string_view tail, uint16_t second_count = 2) {
  ZipBuilder first = ListedAndHidden();
  ZipBuilder second = first;
  second.listed = std::vector<size_t>{1, 2};
  const std::string archive = first.Build();
  const std::string directory = DirectoryOf(second.Build());
  const auto at = static_cast<uint32_t>(archive.size());  // where the comment begins
  std::string comment =
      directory + EndRecord(second_count, static_cast<uint32_t>(directory.size()), at, second_comment);
  comment += tail;
  return WithComment(archive, comment);
}

// The outer archive's comment length runs one byte past the end of the file;
// its last member is a whole archive, whose end record fits.
std::string CommentOverrunsFile() {
  ZipBuilder inner;
  inner.members = {Member("INNER.TXT", "inner member\r\n")};
  ZipBuilder outer;
  outer.members = {Member("README.TXT", kReadme), Member("PAYLOAD.COM", kPayload, 0),
                   Member("INNER.ZIP", inner.Build(), 0)};
  outer.comment = "!";
  const std::string bytes = outer.Build();
  return bytes.substr(0, bytes.size() - 1);
}

// One stored member "abc" whose local header says something else.
std::string LocalDiffers(void (*change)(BuilderMember&)) {
  ZipBuilder b;
  b.members = {Member("A.TXT", "abc", 0), Member("B.TXT", "second member\r\n")};
  change(b.members[0]);
  return b.Build();
}

// Changes four bytes of a finished archive.
std::string Patch32(std::string bytes, size_t at, uint32_t value) {
  bytes.replace(at, 4, Le32(value));
  return bytes;
}

std::string TwoMembers() {
  ZipBuilder b;
  b.members = {Member("README.TXT", kReadme), Member("AD.TXT", "Call our board!\r\n")};
  return b.Build();
}

ZipBuilder Zip64Archive(bool escaped) {
  ZipBuilder b;
  b.members = {Member("README.TXT", kReadme), Member("AD.TXT", "Call our board!\r\n")};
  b.zip64 = true;
  b.escape_end_record = escaped;
  return b;
}

// The local record (header, name, data) of one stored member, on its own.
std::string LocalRecord(const std::string& name, const std::string& data) {
  ZipBuilder b;
  b.members = {Member(name, data, 0)};
  return b.Build().substr(0, 30 + name.size() + data.size());
}

// A program in front of the members whose bytes hold `inside`.
std::string ProgramHolding(const std::string& inside) {
  ZipBuilder b;
  b.prefix = "MZ" + std::string(200, '\x90') + inside + std::string(200, '\x90');
  b.members = {Member("README.TXT", kReadme), Member("SETUP.EXE", "MZ program", 0)};
  return b.Build();
}

// A raw deflate stream, not finished, that inflates to `megabytes` MB of
// zeros from about a thousandth of that: one flushed megabyte, repeated (it
// refers back only to the zeros it made itself).
std::string UnfinishedZeros(int megabytes) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string zeros(1 << 20, '\0');
  std::string chunk(64 << 10, '\0');
  z.next_in = reinterpret_cast<Bytef*>(zeros.data());
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = reinterpret_cast<Bytef*>(chunk.data());
  z.avail_out = static_cast<uInt>(chunk.size());
  deflate(&z, Z_SYNC_FLUSH);
  chunk.resize(chunk.size() - z.avail_out);
  deflateEnd(&z);
  std::string stream;
  for (int i = 0; i < megabytes; ++i) stream += chunk;
  return stream;
}

// A local header with open sizes in the program in front, its deflated data
// inflating to 80 MB and then running into the program's bytes: more than
// the look at the data in front may make before it knows that.
std::string ProgramHoldingBigStream() {
  std::string header = LocalRecord("X", "");
  header.replace(6, 4, Le16(kFlagDescriptor) + Le16(8));
  return ProgramHolding(header + UnfinishedZeros(80));
}

// An end record in the program in front, with a directory of its own before it.
std::string ProgramHoldingEndRecord() {
  ZipBuilder inner;
  inner.members = {Member("PAYLOAD.COM", kPayload, 0)};
  const std::string bytes = inner.Build();
  const std::string directory = DirectoryOf(bytes);
  const size_t at = 2 + 200;  // where the directory lands in the program
  return ProgramHolding(directory + EndRecord(1, static_cast<uint32_t>(directory.size()), static_cast<uint32_t>(at), 0));
}

// A local header in the program whose stated size runs over the first
// member, so that a reader walking from it lands on the second: it would show
// a member of the program's bytes and the first member's stored bytes instead.
// A reader that walks from the first local header it finds takes one
// without a name as well.
std::string ProgramHeaderSpansMembers(const std::string& name = "SKIP") {
  const std::string probe = ProgramHolding(LocalRecord(name, ""));
  // The second member's header, found by its name.
  const size_t second = probe.find("PK\x03\x04\x14\x00\x00\x00\x00\x00", probe.find("README.TXT") + 10);
  const size_t data = 2 + 200 + 30 + name.size();
  std::string header = LocalRecord(name, "");
  header.replace(18, 4, Le32(static_cast<uint32_t>(second - data)));
  header.replace(22, 4, Le32(static_cast<uint32_t>(second - data)));
  return ProgramHolding(header);
}

// Data in front without adjusted offsets, and a central header signature at
// the directory's stated offset: read as stated or shifted, both lead on.
std::string AmbiguousShift() {
  ZipBuilder b;
  b.prefix = "MZ" + std::string(1022, '\x90');
  b.adjust_offsets = false;
  b.members = {Member("README.TXT", kReadme), Member("AD.TXT", "Call our board!\r\n")};
  const std::string bytes = b.Build();
  const uint32_t stated = U32At(bytes, bytes.size() - kEnd + 16);
  b.prefix.replace(stated, 4, "PK\x01\x02");
  return b.Build();
}

// The last name of the directory ends in bytes that look like a ZIP64
// locator, right where one would stand in front of the end record.
std::string LocatorInName() {
  ZipBuilder b;
  b.members = {Member("README.TXT", kReadme),
               Member(std::string("NOTE") + "PK\x06\x07" + "0000" + "00000000" + "0001", "note\r\n")};
  return b.Build();
}

// The last member's data ends in a directory and end record of its own that
// list the first member alone, its compressed size running up to them. The
// end record at the end of the file lists both members, and every check of
// ours passes; a reader that weighs every end record near the end by how much
// of the file its directory spans (names counted, extra fields not) takes the
// inner one, which a long extra field on the last member lets win.
std::string EndRecordInLastMember() {
  const std::string filler(220, 'x');
  constexpr size_t kInnerBytes = 46 + 10 + kEnd;  // README.TXT's central header, an end record
  auto build = [&](const std::string& inner) {
    ZipBuilder b;
    b.members = {Member("README.TXT", kReadme), Member("INNER.ZIP", filler + inner, 0)};
    b.members[0].gp_flags = kFlagDescriptor;  // local sizes 0: any central size agrees with them
    b.members[0].descriptor = Descriptor::kSigned;
    b.members[1].local_extra = ExtraField(0xCAFE, std::string(196, '\0'));
    return b;
  };
  const std::string probe = build(std::string(kInnerBytes, '\0')).Build();
  const auto at = static_cast<uint32_t>(probe.find(filler) + filler.size());
  ZipBuilder inner = build("");
  inner.members.resize(1);
  inner.members[0].central_compressed_size = at - 40;  // offset 0 + size + name + header = `at`
  const std::string directory = DirectoryOf(inner.Build());
  return build(directory + EndRecord(1, static_cast<uint32_t>(directory.size()), at, 0)).Build();
}

// Everything in front of the directory of a one-member archive: its local
// header and data (and descriptor), deflated.
std::string DeflatedRecord(const std::string& name, const std::string& data) {
  ZipBuilder b;
  b.members = {Member(name, data)};
  const std::string bytes = b.Build();
  return bytes.substr(0, U32At(bytes, bytes.size() - kEnd + 16));
}

// A stored member with open sizes whose data holds a signed descriptor that
// fits the data before it, and a deflated member after that: a reader that
// walks the local headers ends the member at the first descriptor and takes
// the next header for a member of its own.
std::string DescriptorInStoredData() {
  const std::string first = "innocent text\r\n";
  const std::string fake = Le32(0x08074b50) + Le32(Crc32(first)) + Le32(static_cast<uint32_t>(first.size())) +
                           Le32(static_cast<uint32_t>(first.size()));
  ZipBuilder b;
  b.members = {Member("COVER.TXT", first + fake + DeflatedRecord("PAYLOAD.COM", kPayload) + "tail", 0)};
  b.members[0].gp_flags = kFlagDescriptor;
  b.members[0].descriptor = Descriptor::kSigned;
  return b.Build();
}

// The first member's descriptor is unsigned, so a walking reader looks on,
// into the stored data of the next member, where a signed descriptor fits
// the distance from the first member's data.
std::string DescriptorInNextMember() {
  const std::string first = "innocent text\r\n";
  const std::string second_name = "NOTES.TXT";
  const auto size = static_cast<uint32_t>(first.size() + 12 + 30 + second_name.size());
  const std::string fake = Le32(0x08074b50) + Le32(0) + Le32(size) + Le32(size);
  ZipBuilder b;
  b.members = {Member("COVER.TXT", first, 0),
               Member(second_name, fake + DeflatedRecord("PAYLOAD.COM", kPayload) + "tail", 0)};
  b.members[0].gp_flags = kFlagDescriptor;
  b.members[0].descriptor = Descriptor::kUnsigned;
  return b.Build();
}

}  // namespace

std::vector<std::pair<std::string, FixtureMaker>> ViewFixtureMakers() {
  return {
      {"two-end-records", [] { return SecondEndRecordInComment(0, ""); }},
      {"end-record-in-comment", [] { return SecondEndRecordInComment(0, "Call our board!\r\n"); }},
      {"empty-end-record-in-comment", [] { return SecondEndRecordInComment(0, "xx", 0); }},
      {"comment-overruns-file", CommentOverrunsFile},
      {"local-crc-differs", [] { return LocalDiffers([](BuilderMember& m) { m.local_crc32 = Crc32("abd"); }); }},
      {"local-size-differs", [] { return LocalDiffers([](BuilderMember& m) { m.local_uncompressed_size = 4; }); }},
      {"local-compressed-size-differs",
       [] { return LocalDiffers([](BuilderMember& m) { m.local_compressed_size = 33; }); }},
      {"local-zip64-extra-differs", [] {
         return LocalDiffers([](BuilderMember& m) {
           m.local_compressed_size = m.local_uncompressed_size = 0xFFFFFFFFu;
           m.local_extra = Zip64Extra({3, 33});
         });
       }},
      {"duplicate-local-zip64-extra", [] {
         return LocalDiffers([](BuilderMember& m) {
           m.local_compressed_size = m.local_uncompressed_size = 0xFFFFFFFFu;
           m.local_extra = Zip64Extra({3, 3}) + Zip64Extra({3, 33});
         });
       }},
      {"duplicate-central-zip64-extra", [] {
         // The first field points at A.TXT, the second at B.TXT's header.
         return LocalDiffers([](BuilderMember& m) {
           m.central_offset = 0xFFFFFFFFu;
           m.central_extra = Zip64Extra({0}) + Zip64Extra({30 + 5 + 3});
         });
       }},
      {"zip64-locator-in-name", LocatorInName},
      // Only a second, independent reader finds these out.
      {"end-record-in-last-member", EndRecordInLastMember},
      {"signature-record-after-directory", [] {
         // A digital signature record closing the directory: we read past
         // it, a reader that takes directory bytes left over for more entries
         // refuses the archive.
         ZipBuilder b;
         b.members = {Member("README.TXT", kReadme)};
         const std::string plain = b.Build();
         const std::string directory = DirectoryOf(plain);
         const size_t offset = plain.size() - kEnd - directory.size();
         const std::string record = Le32(0x05054b50) + Le16(0);
         return plain.substr(0, plain.size() - kEnd) + record +
                EndRecord(1, static_cast<uint32_t>(directory.size() + record.size()), static_cast<uint32_t>(offset), 0);
       }},
      // Where the directory is.
      {"bytes-before-end-record", [] {
         ZipBuilder b;
         b.members = {Member("README.TXT", kReadme)};
         b.before_end_records = "PK\x03\x04 stray";
         return b.Build();
       }},
      {"zip64-escaped", [] { return Zip64Archive(true).Build(); }},
      {"zip64-agrees", [] { return Zip64Archive(false).Build(); }},
      {"zip64-disagrees", [] {
         const std::string bytes = Zip64Archive(false).Build();
         return Patch32(bytes, bytes.size() - kEnd + 8, 0x00010001);  // one entry, where the ZIP64 record says two
       }},
      {"zip64-record-not-before-locator", [] {
         ZipBuilder b = Zip64Archive(true);
         b.between_zip64_records = "gap!";
         return b.Build();
       }},
      {"zip64-locator-points-elsewhere", [] {
         const std::string bytes = Zip64Archive(true).Build();
         return Patch32(bytes, bytes.size() - kEnd - 20 + 8, 0);
       }},
      {"zip64-locator-without-record", [] {
         const std::string bytes = LocatorInName();
         return Patch32(bytes, bytes.size() - kEnd + 12, 0xFFFFFFFFu);  // the size says "see ZIP64"
       }},
      {"several-disks", [] {
         const std::string bytes = TwoMembers();
         return Patch32(bytes, bytes.size() - kEnd + 4, 0x00010001);
       }},
      {"ambiguous-shift", AmbiguousShift},
      {"empty-directory-shifted", [] {
         // An end record of no entries whose offset leads to a directory in
         // front of it: read as an empty archive with data in front, while
         // readers that go by the offset list what lies there.
         ZipBuilder b;
         b.members = {Member("PAYLOAD.COM", kPayload, 0)};
         const std::string bytes = b.Build();
         const uint32_t directory_at = U32At(bytes, bytes.size() - kEnd + 16);
         return bytes.substr(0, bytes.size() - kEnd) + EndRecord(0, 0, directory_at, 0);
       }},
      // How entries are read.
      {"local-method-differs", [] { return LocalDiffers([](BuilderMember& m) { m.local_method = 8; }); }},
      {"local-utf8-flag-differs", [] {
         // The same bytes, read as code page 437 from one header and as
         // UTF-8 from the other, are two names.
         ZipBuilder b;
         b.members = {Member("CAF\xC3\xA9.TXT", kReadme)};
         b.members[0].local_flags = 0x0800;
         return b.Build();
       }},
      {"local-descriptor-flag-differs",
       [] { return LocalDiffers([](BuilderMember& m) { m.local_flags = kFlagDescriptor; }); }},
      {"descriptor-signed", [] {
         return LocalDiffers([](BuilderMember& m) {
           m.gp_flags = kFlagDescriptor;
           m.descriptor = Descriptor::kSigned;
         });
       }},
      {"descriptor-unsigned", [] {
         return LocalDiffers([](BuilderMember& m) {
           m.gp_flags = kFlagDescriptor;
           m.descriptor = Descriptor::kUnsigned;
         });
       }},
      {"descriptor-disagrees", [] {
         return LocalDiffers([](BuilderMember& m) {
           m.gp_flags = kFlagDescriptor;
           m.descriptor = Descriptor::kSigned;
           m.descriptor_crc32 = Crc32("abd");
         });
       }},
      {"descriptor-in-stored-data", DescriptorInStoredData},
      {"descriptor-in-next-member", DescriptorInNextMember},
      {"descriptor-missing", [] { return LocalDiffers([](BuilderMember& m) { m.gp_flags = kFlagDescriptor; }); }},
      {"stored-sizes-differ", [] { return LocalDiffers([](BuilderMember& m) { m.uncompressed_size = 4; }); }},
      {"bytes-between-members", [] {
         ZipBuilder b;
         b.members = {Member("A.TXT", "abc", 0), Member("B.TXT", "second member\r\n")};
         b.members[0].raw = "abc-JUNK-";
         b.members[0].central_compressed_size = 3;
         b.members[0].local_compressed_size = 3;
         return b.Build();
       }},
      {"local-header-after-last-member", [] {
         ZipBuilder b = ListedAndHidden();
         return b.Build();
       }},
      {"bytes-before-directory", [] {
         ZipBuilder b;
         b.members = {Member("README.TXT", kReadme)};
         b.before_directory = "hidden bytes";
         return b.Build();
       }},
      {"prefix-holds-local-header", [] { return ProgramHolding(LocalRecord("PAYLOAD.COM", kPayload)); }},
      {"prefix-holds-end-record", ProgramHoldingEndRecord},
      {"prefix-header-spans-members", [] { return ProgramHeaderSpansMembers(); }},
      {"prefix-nameless-header-spans-members", [] { return ProgramHeaderSpansMembers(""); }},
      {"prefix-stream-inflates-past-bound", ProgramHoldingBigStream},
      {"prefix-holds-signatures", [] {
         // A program that only contains the signature bytes: a header that does
         // not fit, an end record of an empty directory.
         return ProgramHolding(std::string("PK\x03\x04", 4) + std::string(26, '\xFF') +
                               EndRecord(0, 0, 0, 0));
       }},
      {"directory-with-data", [] {
         ZipBuilder b;
         b.members = {Member("README.TXT", kReadme), Member("DOCS/", kPayload, 0)};
         return b.Build();
       }},
      {"directory-deflated-empty", [] {
         ZipBuilder b;
         b.members = {Member("DOCS/", ""), Member("DOCS/README.TXT", kReadme)};
         return b.Build();
       }},
      {"directory-deflated-open", [] {
         // As writers that stream every entry write a directory: an empty
         // final block, its sizes and CRC in a descriptor.
         ZipBuilder b;
         b.members = {Member("DOCS/", ""), Member("DOCS/README.TXT", kReadme)};
         b.members[0].gp_flags = kFlagDescriptor;
         b.members[0].descriptor = Descriptor::kSigned;
         return b.Build();
       }},
      {"directory-stored-block", [] {
         // Two bytes that begin a stored block: its length lies in the
         // descriptor's CRC, which nobody checks for a directory, and a
         // reader that inflates from here swallows the next member's header.
         ZipBuilder b;
         b.members = {Member("DOCS/", ""), Member("README.TXT", kReadme, 0)};
         b.members[0].raw = std::string("\x00\x3F", 2);
         b.members[0].gp_flags = kFlagDescriptor;
         b.members[0].descriptor = Descriptor::kUnsigned;
         return b.Build();
       }},
      {"directory-empty-block-crc", [] {
         ZipBuilder b;
         b.members = {Member("DOCS/", ""), Member("README.TXT", kReadme)};
         b.members[0].crc32 = 0x00FFC000;
         return b.Build();
       }},
      {"directory-deflated-open-no-data", [] {
         // No data and open sizes: a reader that inflates from here inflates
         // the descriptor.
         ZipBuilder b;
         b.members = {Member("DOCS/", ""), Member("README.TXT", kReadme)};
         b.members[0].raw = "";
         b.members[0].gp_flags = kFlagDescriptor;
         b.members[0].descriptor = Descriptor::kUnsigned;
         return b.Build();
       }},
      {"stream-ends-early", [] {
         ZipBuilder b;
         b.members = {Member("README.TXT", kReadme)};
         b.members[0].raw = Deflate(kReadme) + "xx";
         return b.Build();
       }},
      {"stream-runs-past", [] {
         ZipBuilder b;
         b.members = {Member("README.TXT", kReadme)};
         const std::string whole = Deflate(kReadme);
         b.members[0].raw = whole.substr(0, whole.size() - 1);
         return b.Build();
       }},
      // How names are taken.
      {"unicode-path-differs", [] {
         ZipBuilder b;
         b.members = {Member("README.TXT", kReadme)};
         b.members[0].central_extra = UnicodePathExtra("README.TXT", "PAYLOAD.COM");
         return b.Build();
       }},
      {"local-unicode-path-differs", [] {
         ZipBuilder b;
         b.members = {Member("README.TXT", kReadme)};
         b.members[0].local_extra = UnicodePathExtra("README.TXT", "PAYLOAD.COM");
         return b.Build();
       }},
      {"aes-encrypted", [] {
         // An AES member (AE-2: no CRC), its method inside its own field.
         ZipBuilder b;
         b.members = {Member("README.TXT", kReadme), Member("SECRET.TXT", "", 99)};
         BuilderMember& secret = b.members[1];
         secret.gp_flags = 0x0001;
         secret.raw = std::string(16 + 2 + 20 + 10, '\x5A');  // salt, check value, data, authentication
         secret.crc32 = 0;
         secret.uncompressed_size = 20;
         secret.local_extra = secret.central_extra = ExtraField(0x9901, Le16(2) + "AE" + "\x03" + Le16(8));
         return b.Build();
       }},
      {"unicode-path-same-name", [] {
         // 0x82 is the e with acute accent of code page 437.
         ZipBuilder b;
         b.members = {Member("CAF\x82.TXT", kReadme)};
         b.members[0].central_extra = UnicodePathExtra("CAF\x82.TXT", "CAF\xC3\xA9.TXT");
         return b.Build();
       }},
      {"name-with-nul", [] {
         ZipBuilder b;
         b.members = {Member(std::string("PAYLOAD.COM\0.TXT", 16), kPayload)};
         return b.Build();
       }},
      {"extra-field-overruns", [] {
         ZipBuilder b;
         b.members = {Member("README.TXT", kReadme)};
         b.members[0].central_extra = Le16(0x5455) + Le16(40) + "short";
         return b.Build();
       }},
  };
}

}  // namespace korvelin::zipkit::testing
