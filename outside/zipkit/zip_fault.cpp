/*
 * Turns archive faults and refusing checks into short texts for messages and test output, and
 * turns a host error code into the fault the tools report for their own file work. Each function
 * is one switch over its input, and nothing is shared between them, so they can be called in any
 * order.
 */
#include "outside/zipkit/zip_fault.h"

#include <cerrno>

namespace korvelin::zipkit {

// Each enumerator has its own case and there is no default, so a value outside the enumerators
// leaves the switch and takes the fallback below.
std::string_view FaultText(ZipFault fault) {
  switch (fault) {
    case ZipFault::kNone: return "no error";
    case ZipFault::kNotZip: return "not a ZIP archive";
    case ZipFault::kTruncated: return "archive cut short";
    case ZipFault::kDamaged: return "archive damaged";
    case ZipFault::kTooLarge: return "central directory too large";
    case ZipFault::kUnsupportedMethod: return "unsupported compression method";
    case ZipFault::kEncrypted: return "encrypted";
    case ZipFault::kCrcMismatch: return "CRC error";
    case ZipFault::kBadData: return "compressed data damaged";
    case ZipFault::kSizeMismatch: return "size differs from header";
    case ZipFault::kStopped: return "stopped";
    case ZipFault::kReadError: return "read error";
    case ZipFault::kWriteError: return "write error";
    case ZipFault::kDiskFull: return "disk full";
    case ZipFault::kAccessDenied: return "access denied";
    case ZipFault::kNotFound: return "not found";
    case ZipFault::kNoMemory: return "out of memory";
    case ZipFault::kInternal: return "internal error";
  }
  // Reached only by a value that names no enumerator, such as one cast in from a plain number.
  return "unknown error";
}

std::string_view CheckText(ZipCheck check) {
  switch (check) {
    case ZipCheck::kUnspecified: return "unspecified";
    case ZipCheck::kNoEndRecord: return "no end record";
    case ZipCheck::kEndRecordOverrunsFile: return "end record overruns the file";
    case ZipCheck::kSeveralEndRecords: return "several end records";
    case ZipCheck::kMultiDisk: return "several disks";
    case ZipCheck::kZip64LocatorWithoutRecord: return "ZIP64 locator without record";
    case ZipCheck::kZip64RecordMisplaced: return "ZIP64 end record misplaced";
    case ZipCheck::kZip64Disagrees: return "ZIP64 end record disagrees";
    case ZipCheck::kDirectoryOutOfPlace: return "directory out of place";
    case ZipCheck::kAmbiguousShift: return "ambiguous shift";
    case ZipCheck::kDirectoryTooLarge: return "directory too large";
    case ZipCheck::kEntryCount: return "entry count";
    case ZipCheck::kCentralHeader: return "central header";
    case ZipCheck::kZip64ExtraMissing: return "ZIP64 extra missing";
    case ZipCheck::kDuplicateExtra: return "duplicate extra field";
    case ZipCheck::kExtraField: return "extra field overruns";
    case ZipCheck::kLocalOffset: return "local header offset";
    case ZipCheck::kLocalHeaderMissing: return "local header missing";
    case ZipCheck::kLocalHeaderDisagrees: return "local header disagrees";
    case ZipCheck::kLocalSizesDisagree: return "local sizes disagree";
    case ZipCheck::kDataDescriptor: return "data descriptor";
    case ZipCheck::kStoredSizes: return "stored sizes";
    case ZipCheck::kOverlap: return "overlap";
    case ZipCheck::kUncoveredBytes: return "uncovered bytes";
    case ZipCheck::kHeaderInPrefix: return "header in prefix";
    case ZipCheck::kDirectoryWithData: return "directory with data";
    case ZipCheck::kUnicodePathDiffers: return "Unicode path differs";
    case ZipCheck::kNameHasNul: return "NUL in name";
    case ZipCheck::kStreamEndsEarly: return "stream ends early";
    case ZipCheck::kStreamRunsPast: return "stream runs past";
    case ZipCheck::kSecondReaderDisagrees: return "second reader disagrees";
  }
  // As in FaultText, only a value with no enumerator of its own gets here.
  return "unknown check";
}

// Groups the host's errno codes by what the user can do about them; the result is a bare fault,
// with no check and no entry.
ZipFault FaultFromHost(const HostError& error) {
  switch (error.code) {
    // A host error with code zero names no system cause, so it is counted against the program
    // itself.
    case 0: return ZipFault::kInternal;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // a file size limit is a full disk as far as the writer can tell
      return ZipFault::kDiskFull;
    // Each of these refuses the operation on the path as it stands: permissions, a read-only
    // volume, a busy or existing file, a directory, or a link loop. All of them report as denied
    // access.
    case EACCES:
    case EPERM:
    case EROFS:
    case EWOULDBLOCK:
    case ETXTBSY:
    case EISDIR:
    case EEXIST:
    case ELOOP:
      return ZipFault::kAccessDenied;
    case ENOENT:
    case ENOTDIR:
      return ZipFault::kNotFound;
    case ENOMEM:
      return ZipFault::kNoMemory;
    // Only EIO counts as a read error; any code not listed above falls to the default and is
    // reported as a write error.
    case EIO:
      return ZipFault::kReadError;
    default:
      return ZipFault::kWriteError;
  }
}

}  // namespace korvelin::zipkit
