// PKZIP.EXE: deletes, adds and comments ZIP members, for the system's zip stage.
#include <string>
#include <vector>

#include "outside/pkzip/zip_options.h"
#include "outside/pkzip/zip_run.h"
#include "outside/zipkit/banners.h"
#include "outside/zipkit/dos_output.h"
#include "outside/zipkit/second_reader.h"
#include "platform/dos_host.h"

int main(int argc, char** argv) {
  using namespace korvelin;
  zipkit::KeepLocalTimeZoneLoaded();
  zipkit::DosLineWriter out;
  out.Line(zipkit::kZipBanner);
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = pkzip::ParseZipArguments(args, error);
  if (!options) {
    out.Line("PKZIP: " + error);
    pkzip::ShowZipUsage(out);
    return static_cast<int>(pkzip::ZipExit::kBadSwitch);
  }
  auto host = DosHost::FromEnvironment(error);
  if (!host) {
    out.Line("PKZIP: " + error);
    return static_cast<int>(pkzip::ZipExit::kBadSwitch);
  }
  const int errorlevel = pkzip::RunZip(*options, *host, out, 0);
  out.Flush();
  return errorlevel;
}
