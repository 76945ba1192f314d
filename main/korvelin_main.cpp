#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fileio/dos_services.h"
#include "fileio/file_ops.h"
#include "fileio/result_codes.h"
#include "main/command_line.h"
#include "main/driver.h"
#include "main/messages.h"
#include "main/upload_arguments.h"
#include "platform/console.h"
#include "platform/dos_host.h"
#include "platform/host_environment.h"
#include "platform/process_exit.h"
#include "platform/program_location.h"
#include "platform/standard_streams.h"

#ifndef KORVELIN_DOSBIN_DIR
#define KORVELIN_DOSBIN_DIR ""
#endif

int main(int argc, char** argv) {
  using namespace korvelin;
  OpenMissingStandardStreams();
  // Pins are what this run fixes for the programs it starts, never inherited.
  unsetenv(DosPins::kVariable);
  // The bundled tools are found beside the program, installed or built. Their
  // folder goes at the end of the PATH, so the start-up check and the
  // interpreter find them without the sysop's help, while a tool of the
  // sysop's own earlier on the PATH still comes first. Like every PATH
  // element, it counts only under a mapped drive.
  const std::string dosbin = FindDosbinDirectory(OwnExecutableDirectory(), KORVELIN_DOSBIN_DIR);
  if (!dosbin.empty()) {
    const char* path = std::getenv("PATH");
    setenv("PATH", PathWithDirectory(path != nullptr ? path : "", dosbin).c_str(), 1);
  }
  std::string error;
  auto host = DosHost::FromEnvironment(error);
  if (!host) {
    std::fprintf(stderr, "%s\n", error.c_str());
    HostExit(result_code::kHelpOrBadCommandLine);
  }
  SystemClock clock;
  std::unique_ptr<Console> console = Console::OpenProcessConsole(clock);
  DosServices dos(*host);
  ProcessDosEnvironment environment(*host);
  LogHandles logs;
  Messages messages(*console, logs);
  FileOps files(dos, messages);
  messages.AttachFiles(&files);
  Program program(*console, clock, dos, environment, messages, files, logs);
  program.dosbin_directory = dosbin;
  std::vector<std::string> arguments;
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) arguments.emplace_back(argv[i]);
  RunProgram(program, JoinArguments(ArgumentsInDosForm(dos, std::move(arguments))));
}
