#pragma once

#include <optional>
#include <string>

#include "outside/pkunzip/unzip_options.h"
#include "outside/zipkit/dos_output.h"
#include "platform/dos_host.h"

namespace korvelin::pkunzip {

struct UnzipEnvironment {
  std::optional<std::string> extract_limit;  // KORVELIN_EXTRACT_LIMIT
};

// The file that an extraction makes of the bytes in front of the first member
// (a self-extractor's program), so that they are scanned like the members.
inline constexpr const char* kProgramPartName = "SFXPROG.EXE";

// Tests or extracts one archive, writing the screen lines; returns the errorlevel.
// A fault of the archive as a whole ends the run with its errorlevel; a failing
// member is reported and the others still run (the worst errorlevel wins), except
// that a full disk or the extraction limit ends everything.
int RunUnzip(const UnzipOptions& options, const DosHost& host, zipkit::DosLineWriter& out, const UnzipEnvironment& env);

}  // namespace korvelin::pkunzip
