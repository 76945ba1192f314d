// PKUNZIP.EXE: tests or extracts a ZIP archive, for the system's unzip stage.
#include <cstdlib>
#include <string>
#include <vector>

#include "outside/pkunzip/unzip_options.h"
#include "outside/pkunzip/unzip_run.h"
#include "outside/pkunzip/extraction_limit.h"
#include "outside/zipkit/banners.h"
#include "outside/zipkit/dos_output.h"
#include "outside/zipkit/second_reader.h"
#include "platform/dos_host.h"

int main(int argc, char** argv) {
  using namespace korvelin;
  zipkit::KeepLocalTimeZoneLoaded();
  zipkit::DosLineWriter out;
  out.Line(zipkit::kUnzipBanner);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = pkunzip::ParseUnzipArguments(args, error);
  if (!options) {
    out.Line("PKUNZIP: " + error);
    pkunzip::ShowUnzipUsage(out);
    return static_cast<int>(pkunzip::UnzipExit::kBadSwitch);
  }
  auto host = DosHost::FromEnvironment(error);
  if (!host) {
    out.Line("PKUNZIP: " + error);
    return static_cast<int>(pkunzip::UnzipExit::kBadSwitch);
  }
  pkunzip::UnzipEnvironment env;
  if (const char* limit = std::getenv(pkunzip::kExtractLimitVariable)) env.extract_limit = limit;
  const int errorlevel = pkunzip::RunUnzip(*options, *host, out, env);
  out.Flush();
  return errorlevel;
}
