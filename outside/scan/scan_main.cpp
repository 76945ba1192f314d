// SCAN.EXE: the virus scanner that the system runs over its work directory.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "outside/scan/scan_settings.h"
#include "outside/scan/virus_scan.h"
#include "platform/dos_host.h"
#include "platform/host_io.h"

namespace {

using namespace korvelin::scan;

class StandardOutput final : public ReportWriter {
 public:
  void Write(std::string_view bytes) override {
    // Nobody is left to tell when the screen itself cannot be written.
    (void)korvelin::WriteFully(STDOUT_FILENO, bytes.data(), bytes.size());
  }
};

}  // namespace

int main(int argc, char** argv) {
  StandardOutput report;
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::string problem;
  auto options = ParseScanArguments(arguments, problem);
  if (!options) {
    report.Write(problem + "\r\n\r\n");
    report.Write(kScanUsage);
    return kAbnormal;
  }
  std::string error;
  auto host = korvelin::DosHost::FromEnvironment(error);
  if (!host) {
    report.Write(error + "\r\n");
    return kAbnormal;
  }
  auto environment = ReadScanEnvironment([](const char* name) { return std::getenv(name); }, problem);
  if (!environment) {
    report.Write(problem + "\r\n");
    return kAbnormal;
  }
  // A daemon slow to answer is named in the report at once, with the longest wait.
  auto waiting = [&report](const std::string& line) { report.Write(line + "\r\n"); };
  return ScanTarget(*host, *options, [&] { return OpenConfiguredEngine(*environment, waiting); }, report);
}
