#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outside/command/command_line.h"
#include "platform/dos_host.h"
#include "platform/process_spawn.h"

namespace korvelin::command {

// Starts programs; the seam that lets the interpreter be tried without them.
class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  virtual SpawnOutcome Run(const SpawnRequest& request) = 0;
};

class HostProgramRunner final : public ProgramRunner {
 public:
  SpawnOutcome Run(const SpawnRequest& request) override { return RunProcess(request); }
};

// Where the interpreter's own screen lines go (standard output in the program).
class ScreenWriter {
 public:
  virtual ~ScreenWriter() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// A program file found for a command word.
struct ProgramFile {
  enum class Kind { kDosProgram, kBatchFile, kHostProgram };
  Kind kind = Kind::kDosProgram;
  std::string host_path;
};

// The interpreter's exit status when it stopped because a command could not be
// carried out (a program that cannot be started or died by a signal, a broken
// line, a missing label or redirection file). Otherwise it ends with the
// errorlevel standing at the end.
constexpr int kInterpreterFailed = kCommandNotCarriedOut;

// Runs one command line the way the board's batch files need: "@Echo Off",
// "Echo" text with ">" or ">>", "If ErrorLevel N command", "Goto", ":label",
// and programs with arguments and "<" and ">" redirection. Commands are never
// echoed. Programs are sought on the DOS PATH only, never in the current
// directory (a tool's current directory is full of a caller's upload); a
// command word with a drive or directory is taken as given.
class CommandInterpreter {
 public:
  // dos_path_value: the PATH in DOS form ("C:\DOS;D:\TOOLS").
  CommandInterpreter(DosHost& host, std::string dos_path_value, ProgramRunner& runner, ScreenWriter& screen);

  // Runs the command line of "/C" and returns the exit status.
  int RunCommandLine(std::string_view line);

  // The program file a command word names, or nullopt.
  std::optional<ProgramFile> FindProgram(std::string_view word) const;

  // Arguments for a host program: each that names a DOS path on a mapped drive
  // becomes its host path; everything else stays as written.
  std::vector<std::string> HostArguments(const std::vector<std::string>& arguments) const;

  int errorlevel() const { return errorlevel_; }

 private:
  // What a line asks the batch loop to do next.
  struct Step {
    enum class Kind { kNext, kGoto, kChain, kFail };
    Kind kind = Kind::kNext;
    std::string target;  // kGoto: the label; kChain: the batch file's host path
  };

  enum class LineSource { kCommandLine, kBatchFile };
  // Whether a name without extension may also be a host program as it stands.
  enum class PlainName { kRefused, kAccepted };

  Step ExecuteLine(std::string_view line, LineSource source);
  Step RunEcho(std::string_view after_word);
  Step RunProgram(const std::string& word, std::string_view after_word);
  int RunBatch(const std::string& host_path);
  std::optional<std::vector<std::string>> LoadBatch(const std::string& host_path);
  std::optional<ProgramFile> FindInDirectory(const std::string& dos_dir_prefix, std::string_view name,
                                             PlainName plain) const;
  Step Fail(std::string_view message);
  void WriteLine(std::string_view text);

  DosHost& host_;
  std::vector<std::string> path_elements_;
  ProgramRunner& runner_;
  ScreenWriter& screen_;
  int errorlevel_ = 0;
  bool echo_on_ = true;
};

}  // namespace korvelin::command
