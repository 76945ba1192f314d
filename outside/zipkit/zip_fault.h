#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/host_error.h"
#include "platform/result.h"

namespace korvelin::zipkit {

// What went wrong with an archive, a member or the disk, in the terms the two
// tools turn into errorlevels. Codes of libzip and of the host are translated
// into these in one place each (second_reader.cpp, FaultFromHost).
enum class ZipFault {
  kNone,
  kNotZip,             // no ZIP structure at all
  kTruncated,          // the file ends before its ZIP structures do
  kDamaged,            // headers wrong, inconsistent or overlapping
  kTooLarge,           // a directory bigger than we are willing to hold in memory
  kUnsupportedMethod,  // a compression method nothing here decodes
  kEncrypted,          // the member's data cannot be read without a password
  kCrcMismatch,        // decoded, but the CRC-32 differs
  kBadData,            // the compressed data does not decode
  kSizeMismatch,       // decoded to another size than the header states
  kStopped,            // the receiving side refused more data (it knows why)
  kReadError,
  kWriteError,
  kDiskFull,
  kAccessDenied,
  kNotFound,
  kNoMemory,
  kInternal,
};

// Which check refused an archive or a member. An archive that two readers
// could read as two different archives is damaged; these say where the two
// readings would part. The tools print only the fault; the check is for the
// tests and for whoever looks into a refusal.
enum class ZipCheck {
  kUnspecified,
  // Where the directory is.
  kNoEndRecord,             // no end record at all
  kEndRecordOverrunsFile,   // the last end record's comment runs past the end of the file
  kSeveralEndRecords,       // another end record also leads to a directory
  kMultiDisk,               // disk numbers other than one disk
  kZip64LocatorWithoutRecord,  // a locator, escaped 32-bit values, and no ZIP64 end record
  kZip64RecordMisplaced,    // not both where the locator points and right before it
  kZip64Disagrees,          // 32-bit and ZIP64 end values differ where the 32-bit ones are not escapes
  kDirectoryOutOfPlace,     // the directory is not where the end records say, or not right before them
  kAmbiguousShift,          // the offsets lead to a directory both as stated and shifted by the data in front
  kDirectoryTooLarge,
  kEntryCount,              // the count and the directory's entries differ
  kCentralHeader,           // a central header's signature or lengths
  kZip64ExtraMissing,       // an escaped value without a ZIP64 extra field that holds it
  kDuplicateExtra,          // a ZIP64 or Unicode Path extra field twice in one header
  kExtraField,              // an extra field that runs past the end of the header's extra block
  kLocalOffset,             // a local header offset outside the members' area
  // How entries are read.
  kLocalHeaderMissing,      // no local header where the entry points
  kLocalHeaderDisagrees,    // name, method or flag bits 0, 3 and 11 differ from the directory
  kLocalSizesDisagree,      // CRC or sizes differ from the directory (flag bit 3 clear)
  kDataDescriptor,          // a data descriptor missing, misshapen or disagreeing
  kStoredSizes,             // a stored member whose two sizes differ
  kOverlap,                 // members sharing bytes
  kUncoveredBytes,          // bytes between the first member and the directory that no member covers
  kHeaderInPrefix,          // the data in front holds a whole local header or an end record
  kDirectoryWithData,       // a directory entry with data other than none or an empty deflate block
  // How names and data are taken.
  kUnicodePathDiffers,      // a Unicode Path extra field that names another name
  kNameHasNul,              // a name with a NUL byte: cut there by some readers, kept or changed by others
  kStreamEndsEarly,         // the compressed stream ends before its stated compressed size
  kStreamRunsPast,          // the compressed stream needs more than its stated compressed size
  // A second, independent reader.
  kSecondReaderDisagrees,   // it refuses the archive, or lists another count, name, size, CRC, method or encryption
};

// A short name of the check ("several end records"), for test output.
std::string_view CheckText(ZipCheck check);

// A fault with the check that found it and the entry (its index in the
// directory) it was found at, when it concerns one. A fault of the disk, the
// memory or the file system was found by no check of the archive.
struct [[nodiscard]] ZipRefusal {
  ZipFault fault = ZipFault::kNone;
  ZipCheck check = ZipCheck::kUnspecified;
  std::optional<uint64_t> entry;

  ZipRefusal() = default;
  explicit ZipRefusal(ZipFault fault_found, ZipCheck check_fired = ZipCheck::kUnspecified,
                      std::optional<uint64_t> at_entry = std::nullopt)
      : fault(fault_found), check(check_fired), entry(at_entry) {}

  bool ok() const { return fault == ZipFault::kNone; }
  friend bool operator==(const ZipRefusal&, const ZipRefusal&) = default;
};

inline ZipRefusal Refuse(ZipFault fault, ZipCheck check, std::optional<uint64_t> entry = std::nullopt) {
  return ZipRefusal{fault, check, entry};
}
inline ZipRefusal Damaged(ZipCheck check, std::optional<uint64_t> entry = std::nullopt) {
  return Refuse(ZipFault::kDamaged, check, entry);
}

// A short lower-case description for messages ("crc mismatch").
std::string_view FaultText(ZipFault fault);

// A host error to fault, for our own file work.
ZipFault FaultFromHost(const HostError& error);

// A value or the refusal that prevented it; a bare fault is a refusal no check fired.
template <typename T>
using ZipResult = Result<T, ZipRefusal>;

}  // namespace korvelin::zipkit
