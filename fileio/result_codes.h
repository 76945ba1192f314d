#pragma once

#include <cstdint>

namespace korvelin {

// What every stage returns: 0 passed, anything else failed; a stage runs only
// while the code is 0. The run ends with the code as its errorlevel (a
// negative one as 255, every one as 0 when failed archives are renamed).
using ResultCode = int16_t;

namespace result_code {

inline constexpr ResultCode kPassed = 0;
// The archive could not be checked: a name check failed, a nest directory
// could not be made, a tool could not run or its errorlevel not be read back.
inline constexpr ResultCode kNotChecked = -1;
// The result of an archive, and of a run, cut short by a stop request ("Run
// Interrupted!"): like a tool that could not run it verified nothing, so the
// archive is held and the run ends with errorlevel 255 (0 with renaming on).
inline constexpr ResultCode kRunInterrupted = -2;

// SCAN.
inline constexpr ResultCode kVirusFound = 10;         // "One or More Virii Found!"
inline constexpr ResultCode kScanAbnormalEnd = 11;    // "Abnormal Termination!"

// PKUNZIP.
inline constexpr ResultCode kUnzipCrcFailed = 20;     // "Zip Failed CRC Check!"
inline constexpr ResultCode kUnzipZipError = 21;      // "Error in Zip File!"
inline constexpr ResultCode kUnzipNoMemory = 22;      // "Insufficient Memory!"
inline constexpr ResultCode kUnzipArchiveMissing = 23;  // "Archive File Missing!"
inline constexpr ResultCode kUnzipBadParameters = 24;   // "Illegal Parameters Specified!"
inline constexpr ResultCode kUnzipNoFiles = 25;       // "No Files in Archive to Test!"
inline constexpr ResultCode kUnzipDiskFull = 26;      // "Disk Full!"
inline constexpr ResultCode kUnzipUnexpectedEof = 27;   // "Unexpected EOF in Zip File!"

// PKZIP.
inline constexpr ResultCode kZipBadName = 40;         // "Bad File Name or File Spec!"
inline constexpr ResultCode kZipZipError = 41;        // "Error in Zip File!"
inline constexpr ResultCode kZipNoMemory = 42;        // "Insufficient Memory!"
inline constexpr ResultCode kZipNothingToDelete = 43;   // "No Files to Delete!"
inline constexpr ResultCode kZipFileNotFound = 44;    // "File Not Found!"
inline constexpr ResultCode kZipDiskFull = 45;        // "Disk Full!"
inline constexpr ResultCode kZipReadOnly = 46;        // "Archive is Read-Only!"
inline constexpr ResultCode kZipBadParameters = 47;   // "Bad or Illegal Parameters!"
inline constexpr ResultCode kZipTooManyFiles = 48;    // "Too Many Files!"

// The expansion's "no archive at this nested level". It shares its number
// with PKUNZIP's CRC failure and never leaves the pipeline: it becomes 0.
inline constexpr ResultCode kNothingAtNestedLevel = 20;

// Run control.
inline constexpr ResultCode kHelpOrBadCommandLine = 100;
inline constexpr ResultCode kConfigurationMissing = 101;    // "Configuration File Missing!"
inline constexpr ResultCode kWorkDirectoryNotMade = 103;
inline constexpr ResultCode kNoMatchingFiles = 104;         // "Invalid Path or No Matching Files!"
inline constexpr ResultCode kInsufficientSpace = 105;       // "Insuficient Drive Space Available!"
inline constexpr ResultCode kWorkDirectoryNotRemoved = 106;  // "Unable to Remove Work Directory!"
inline constexpr ResultCode kNoFreeHandle = 107;
inline constexpr ResultCode kAccessDenied = 108;
inline constexpr ResultCode kIllegalArraySize = 110;        // nest or wildcard array
inline constexpr ResultCode kNotAnArchive = 111;            // "Illegal Compression Method Used!"
inline constexpr ResultCode kZeroByteFile = 112;            // "Zero Byte File!"
inline constexpr ResultCode kUnknownConfigurationFormat = 113;
inline constexpr ResultCode kToolNotFound = 114;            // "Unable to Locate File in Path!"
// A descent bound was crossed: too deep, too many nested archives, too many
// bytes extracted, or an archive nested within itself.
inline constexpr ResultCode kDescentLimit = 115;
inline constexpr ResultCode kWildcardArrayFull = 200;       // "Too Many Files for Wildcard Array!"

// The errorlevel a negative code leaves the program with.
inline constexpr int kNegativeErrorlevel = 255;

}  // namespace result_code

// A virus was found, or the scanner ended abnormally: the archive gets the
// virus extension and the report the virus comment.
constexpr bool IsVirus(int code) { return code == result_code::kVirusFound || code == result_code::kScanAbnormalEnd; }

// PKUNZIP or PKZIP failed on the archive or on one nested in it: the archive
// gets the corrupt extension.
constexpr bool IsCorrupt(int code) {
  return code >= result_code::kUnzipCrcFailed && code <= result_code::kZipTooManyFiles;
}

}  // namespace korvelin
