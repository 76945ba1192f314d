// COMMAND.COM: the command interpreter that runs the system's batch files and
// the text editor of the configuration menus.
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "outside/command/command_interpreter.h"
#include "platform/dos_host.h"
#include "platform/host_io.h"
#include "platform/host_environment.h"

namespace {

using korvelin::command::kInterpreterFailed;

class StandardOutput final : public korvelin::command::ScreenWriter {
 public:
  void Write(std::string_view bytes) override {
    // Nobody is left to tell when the screen itself cannot be written.
    (void)korvelin::WriteFully(STDOUT_FILENO, bytes.data(), bytes.size());
  }
};

constexpr std::string_view kUsage =
    "Runs one command line: a program with its arguments, or a batch file.\r\n"
    "\r\n"
    "COMMAND.COM /C command-line\r\n"
    "\r\n"
    "Programs are sought on the PATH as .COM, .EXE and .BAT, never in the\r\n"
    "current directory; a name with a drive or directory is taken as given.\r\n";

}  // namespace

int main(int argc, char** argv) {
  StandardOutput screen;
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first.size() < 2 || first[0] != '/' || (first[1] != 'C' && first[1] != 'c')) {
    screen.Write(kUsage);
    return kInterpreterFailed;
  }
  // "/Cline" and "/C line" both work; the words after it form the line.
  std::string line(first.substr(2));
  for (int i = 2; i < argc; ++i) {
    if (!line.empty()) line += ' ';
    line += argv[i];
  }

  std::string error;
  auto host = korvelin::DosHost::FromEnvironment(error);
  if (!host) {
    screen.Write(error + "\r\n");
    return kInterpreterFailed;
  }
  const char* host_path = std::getenv("PATH");
  korvelin::command::HostProgramRunner runner;
  korvelin::command::CommandInterpreter interpreter(*host, korvelin::DosPathFromHostPath(*host, host_path ? host_path : ""),
                                                    runner, screen);
  return interpreter.RunCommandLine(line);
}
