/*
 * Tests ByteCursor's sequential reading and its stop on short input, then checks each record
 * reader and writer against records built field by field. CountingRecord gives every field a
 * different number, so a field read at another offset or width shows up as a wrong value. Writing
 * the read fields back must also reproduce the input byte for byte.
 */
#include "outside/zipkit/zip_records.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace korvelin::zipkit {
namespace {

TEST(ByteCursor, ReadsInSequenceAndStopsShort) {
  const std::string bytes("\x01\x02\x03\x04\x05\x06\x07", 7);
  ByteCursor in(bytes);
  // Little-endian order: bytes 01 02 read as 0x0201, and the next four bytes as 0x06050403.
  EXPECT_EQ(in.U16(), 0x0201u);
  EXPECT_EQ(in.U32(), 0x06050403u);
  EXPECT_FALSE(in.ran_short());
  EXPECT_EQ(in.left(), 1u);
  // Two bytes where one is left: nothing read, and nothing after it either.
  EXPECT_EQ(in.U16(), 0u);
  EXPECT_TRUE(in.ran_short());
  EXPECT_EQ(in.left(), 0u);
  // Once the cursor has run short it yields no bytes, even where one is left.
  EXPECT_EQ(in.Bytes(1), "");
}

// A record whose fields, of the given widths, hold 1, 2, 3 ... in turn.
std::string CountingRecord(uint32_t signature, std::initializer_list<int> widths) {
  std::string out;
  AppendU32(out, signature);
  uint64_t value = 1;
  for (const int width : widths) {
    // Only a field's first byte holds its number and the rest are zero, so with little-endian
    // fields the nth field reads as n whatever its width.
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>(i == 0 ? value : 0));
    ++value;
  }
  return out;
}

// Reads the record, checks the fields `check` looks at, and writes it back
// byte for byte; a byte less or another signature reads as nothing.
template <typename Fields, typename Check>
void ReadsAndWritesBack(const std::string& bytes, size_t record_bytes, std::optional<Fields> (*read)(ByteCursor&),
                        void (*append)(std::string&, const Fields&), Check check) {
  // The widths must add up to the record size: for the local header, 4 signature bytes plus 26
  // field bytes make 30.
  ASSERT_EQ(bytes.size(), record_bytes);
  ByteCursor in(bytes);
  const auto fields = read(in);
  ASSERT_TRUE(fields.has_value());
  EXPECT_EQ(in.left(), 0u);
  check(*fields);
  std::string written;
  append(written, *fields);
  EXPECT_EQ(written, bytes);

  ByteCursor cut(std::string_view(bytes).substr(0, bytes.size() - 1));
  EXPECT_FALSE(read(cut).has_value());
  std::string other = bytes;
  // Byte 3 is the signature's high byte, which is between 0x02 and 0x07 in every signature tested
  // here, so 0x7F turns each one into another signature.
  other[3] = 0x7F;
  ByteCursor wrong(other);
  EXPECT_FALSE(read(wrong).has_value());
}

TEST(ZipRecords, FieldsStandWhereTheFormatPutsThem) {
  ReadsAndWritesBack(CountingRecord(kLocalHeaderSignature, {2, 2, 2, 2, 2, 4, 4, 4, 2, 2}), kLocalHeaderBytes,
                     ReadLocalHeader, AppendLocalHeader, [](const HeaderFields& f) {
                       EXPECT_EQ(f.version_needed, 1);
                       EXPECT_EQ(f.method, 3);
                       EXPECT_EQ(f.crc32, 6u);
                       EXPECT_EQ(f.uncompressed_size, 8u);
                       EXPECT_EQ(f.extra_bytes, 10);
                     });
  // The central header has one extra field in front of the shared part, so shared fields read one
  // higher than in the local header: name_bytes is the tenth field.
  ReadsAndWritesBack(CountingRecord(kCentralHeaderSignature, {2, 2, 2, 2, 2, 2, 4, 4, 4, 2, 2, 2, 2, 2, 4, 4}),
                     kCentralHeaderBytes, ReadCentralHeader, AppendCentralHeader, [](const CentralHeaderFields& f) {
                       EXPECT_EQ(f.version_made_by, 1);
                       EXPECT_EQ(f.shared.version_needed, 2);
                       EXPECT_EQ(f.shared.name_bytes, 10);
                       EXPECT_EQ(f.comment_bytes, 12);
                       EXPECT_EQ(f.disk, 13);
                       EXPECT_EQ(f.external_attributes, 15u);
                       EXPECT_EQ(f.local_header_offset, 16u);
                     });
  ReadsAndWritesBack(CountingRecord(kEndRecordSignature, {2, 2, 2, 2, 4, 4, 2}), kEndRecordBytes, ReadEndRecord,
                     AppendEndRecord, [](const EndRecordFields& f) {
                       EXPECT_EQ(f.disk, 1);
                       EXPECT_EQ(f.entries, 4);
                       EXPECT_EQ(f.directory_offset, 6u);
                       EXPECT_EQ(f.comment_bytes, 7);
                     });
  // Widths 8+2+2+4+4+8+8+8+8 make 52 bytes, which with the 4-byte signature give
  // kZip64EndRecordBytes, 56.
  ReadsAndWritesBack(CountingRecord(kZip64EndRecordSignature, {8, 2, 2, 4, 4, 8, 8, 8, 8}), kZip64EndRecordBytes,
                     ReadZip64EndRecord, AppendZip64EndRecord, [](const Zip64EndRecordFields& f) {
                       EXPECT_EQ(f.record_bytes, 1u);
                       EXPECT_EQ(f.directory_disk, 5u);
                       EXPECT_EQ(f.entries, 7u);
                       EXPECT_EQ(f.directory_offset, 9u);
                     });
  ReadsAndWritesBack(CountingRecord(kZip64LocatorSignature, {4, 8, 4}), kZip64LocatorBytes, ReadZip64Locator,
                     AppendZip64Locator, [](const Zip64LocatorFields& f) {
                       EXPECT_EQ(f.record_disk, 1u);
                       EXPECT_EQ(f.record_offset, 2u);
                       EXPECT_EQ(f.disks, 3u);
                     });
}

}  // namespace
}  // namespace korvelin::zipkit
