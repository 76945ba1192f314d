#include "outside/command/command_interpreter.h"

#include <array>
#include <utility>

#include "platform/dos_name.h"
#include "platform/file_status.h"
#include "platform/host_file.h"
#include "platform/text_toolkit.h"
#include "platform/unique_fd.h"

namespace korvelin::command {
namespace {

// Batch files are small texts the system writes itself; anything bigger is
// not one of them.
constexpr size_t kMaxBatchBytes = 1 << 20;
constexpr char kEndOfFile = 0x1A;

constexpr std::array<const char*, 3> kDosExtensions = {"COM", "EXE", "BAT"};

bool IsRegularFile(const std::string& host_path) {
  const auto status = StatPath(host_path, FollowLinks::kYes);
  return status && status->IsRegular();
}

bool HasExplicitPlace(std::string_view word) { return word.find_first_of("\\/:") != std::string_view::npos; }

// The extension of the last name in a path, upper case, empty when none.
std::string ExtensionOf(std::string_view word) {
  const size_t name_start = word.find_last_of("\\/:");
  const std::string_view name = name_start == std::string_view::npos ? word : word.substr(name_start + 1);
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return UpperDos(name.substr(dot + 1));
}

ProgramFile::Kind KindOfExtension(const std::string& extension) {
  if (extension == "BAT") return ProgramFile::Kind::kBatchFile;
  if (extension == "COM" || extension == "EXE") return ProgramFile::Kind::kDosProgram;
  return ProgramFile::Kind::kHostProgram;
}

bool LooksLikeDosPath(std::string_view argument) {
  const bool drive = argument.size() >= 2 && argument[1] == ':' &&
                     ((argument[0] >= 'A' && argument[0] <= 'Z') || (argument[0] >= 'a' && argument[0] <= 'z'));
  return drive || argument.find('\\') != std::string_view::npos;
}

std::vector<std::string> SplitPathValue(std::string_view value) {
  std::vector<std::string> out;
  while (!value.empty()) {
    const size_t semicolon = value.find(';');
    const std::string_view element = Trim(value.substr(0, semicolon), TrimEnds::kBoth, kBlanksAndTabs);
    if (!element.empty()) {
      std::string prefix(element);
      // "D:" alone stands for that drive's current directory.
      if (prefix.back() != '\\' && prefix.back() != ':') prefix += '\\';
      out.push_back(std::move(prefix));
    }
    if (semicolon == std::string_view::npos) break;
    value.remove_prefix(semicolon + 1);
  }
  return out;
}

// Opens the file of a ">" (emptied) or ">>" (written at its end) redirection.
DosResult<int> OpenOutputFile(const ResolvedPath& target, bool append) {
  if (!append || !target.exists) return HostCreateFile(target.host);
  auto fd = HostOpenFile(target.host, FileAccess::kWrite);
  if (!fd) return fd;
  if (!HostSeekEnd(*fd)) {
    (void)HostClose(*fd);
    return DosError::kWriteFault;
  }
  return fd;
}

}  // namespace

CommandInterpreter::CommandInterpreter(DosHost& host, std::string dos_path_value, ProgramRunner& runner,
                                       ScreenWriter& screen)
    : host_(host), path_elements_(SplitPathValue(dos_path_value)), runner_(runner), screen_(screen) {}

void CommandInterpreter::WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  screen_.Write(line);
}

CommandInterpreter::Step CommandInterpreter::Fail(std::string_view message) {
  WriteLine(message);
  return Step{Step::Kind::kFail, {}};
}

std::optional<ProgramFile> CommandInterpreter::FindInDirectory(const std::string& dos_dir_prefix, std::string_view name,
                                                               PlainName plain) const {
  const std::string extension = ExtensionOf(name);
  std::vector<std::string> candidates;
  if (!extension.empty()) {
    candidates.push_back(dos_dir_prefix + std::string(name));
  } else {
    for (const char* dos_extension : kDosExtensions) candidates.push_back(dos_dir_prefix + std::string(name) + "." + dos_extension);
    if (plain == PlainName::kAccepted) candidates.push_back(dos_dir_prefix + std::string(name));
  }
  for (const std::string& candidate : candidates) {
    auto resolved = host_.Resolve(candidate);
    if (!resolved || !resolved->exists || !IsRegularFile(resolved->host)) continue;
    return ProgramFile{KindOfExtension(ExtensionOf(candidate)), resolved->host};
  }
  return std::nullopt;
}

std::optional<ProgramFile> CommandInterpreter::FindProgram(std::string_view word) const {
  if (word.empty()) return std::nullopt;
  // Taken as given: the caller named the place, and any host program may run.
  if (HasExplicitPlace(word)) return FindInDirectory({}, word, PlainName::kAccepted);
  const std::string extension = ExtensionOf(word);
  if (!extension.empty() && KindOfExtension(extension) == ProgramFile::Kind::kHostProgram) return std::nullopt;
  // DOS looked in the current directory first. Here the current directory of a
  // tool run is a nest directory full of a caller's upload, where a planted
  // PKUNZIP.BAT would run in place of the real tool; so only the PATH counts.
  for (const std::string& prefix : path_elements_) {
    if (auto found = FindInDirectory(prefix, word, PlainName::kRefused)) return found;
  }
  return std::nullopt;
}

std::vector<std::string> CommandInterpreter::HostArguments(const std::vector<std::string>& arguments) const {
  std::vector<std::string> out;
  out.reserve(arguments.size());
  for (const std::string& argument : arguments) {
    if (LooksLikeDosPath(argument)) {
      auto resolved = host_.Resolve(argument);
      if (resolved) {
        out.push_back(resolved->host);
        continue;
      }
    }
    out.push_back(argument);
  }
  return out;
}

int CommandInterpreter::RunCommandLine(std::string_view line) {
  const Step step = ExecuteLine(line, LineSource::kCommandLine);
  switch (step.kind) {
    case Step::Kind::kFail:
      return kInterpreterFailed;
    case Step::Kind::kChain:
      return RunBatch(step.target);
    case Step::Kind::kNext:
    case Step::Kind::kGoto:
      break;
  }
  return errorlevel_;
}

CommandInterpreter::Step CommandInterpreter::ExecuteLine(std::string_view line, LineSource source) {
  std::string_view text = Trim(line, TrimEnds::kLeading, kBlanksAndTabs);
  if (!text.empty() && text.front() == '@') text = Trim(text.substr(1), TrimEnds::kLeading, kBlanksAndTabs);
  if (text.empty() || text.front() == ':') return {};
  const CommandWord command = TakeCommandWord(text);
  const std::string word = UpperDos(command.word);
  if (word == "IF") {
    auto condition = ParseIfErrorLevel(command.rest);
    if (!condition) return Fail("Syntax error");
    if (errorlevel_ < condition->level) return {};
    return ExecuteLine(condition->command, source);
  }
  if (word == "GOTO") {
    if (source != LineSource::kBatchFile) return {};
    return Step{Step::Kind::kGoto, GotoLabel(command.rest)};
  }
  if (word == "ECHO") return RunEcho(command.rest);
  return RunProgram(command.word, command.rest);
}

CommandInterpreter::Step CommandInterpreter::RunEcho(std::string_view after_word) {
  auto split = SplitRedirections(after_word);
  if (!split) return Fail("Syntax error");
  const EchoAction action = ParseEcho(split->text);
  std::string text;
  switch (action.kind) {
    case EchoAction::Kind::kOn:
    case EchoAction::Kind::kOff:
      echo_on_ = action.kind == EchoAction::Kind::kOn;
      return {};
    case EchoAction::Kind::kShowState:
      text = echo_on_ ? "ECHO is on" : "ECHO is off";
      break;
    case EchoAction::Kind::kPrint:
      text = action.text;
      break;
  }
  text += "\r\n";
  const Redirections& redirections = split->redirections;
  if (!redirections.output) {
    screen_.Write(text);
    return {};
  }
  auto resolved = host_.Resolve(*redirections.output);
  if (!resolved) return Fail("File creation error");
  auto fd = OpenOutputFile(*resolved, redirections.append);
  if (!fd) return Fail("File creation error");
  UniqueFd handle(*fd);
  auto written = HostWrite(handle.get(), text.data(), text.size());
  if (!written || *written != text.size()) return Fail("File creation error");
  return {};
}

CommandInterpreter::Step CommandInterpreter::RunProgram(const std::string& word, std::string_view after_word) {
  auto split = SplitRedirections(after_word);
  if (!split) return Fail("Syntax error");
  auto program = FindProgram(word);
  if (!program) return Fail("Bad command or file name");
  // As in DOS, a batch file named in a batch file takes over: the rest of the
  // first one does not run.
  if (program->kind == ProgramFile::Kind::kBatchFile) return Step{Step::Kind::kChain, program->host_path};

  std::vector<std::string> arguments = SplitArguments(split->text);
  if (program->kind == ProgramFile::Kind::kHostProgram) arguments = HostArguments(arguments);

  const Redirections& redirections = split->redirections;
  UniqueFd input;
  UniqueFd output;
  if (redirections.input) {
    auto resolved = host_.Resolve(*redirections.input);
    if (!resolved || !resolved->exists) return Fail("File not found");
    auto fd = HostOpenFile(resolved->host, FileAccess::kRead);
    if (!fd) return Fail("File not found");
    input = UniqueFd(*fd);
  }
  if (redirections.output) {
    auto resolved = host_.Resolve(*redirections.output);
    if (!resolved) return Fail("File creation error");
    auto fd = OpenOutputFile(*resolved, redirections.append);
    if (!fd) return Fail("File creation error");
    output = UniqueFd(*fd);
  }

  SpawnRequest request;
  request.program = program->host_path;
  request.arguments = std::move(arguments);
  request.stdin_fd = input.get();
  request.stdout_fd = output.get();
  const SpawnOutcome outcome = runner_.Run(request);
  // A program that never ran, or that was killed, has no errorlevel; keeping
  // the old one would let a later "If ErrorLevel 0" report a test that never
  // happened as passed. The batch ends here instead.
  if (!outcome.Exited()) return Fail("Bad command or file name");
  errorlevel_ = outcome.exit_status;
  return {};
}

std::optional<std::vector<std::string>> CommandInterpreter::LoadBatch(const std::string& host_path) {
  auto fd = HostOpenFile(host_path, FileAccess::kRead);
  if (!fd) return std::nullopt;
  UniqueFd handle(*fd);
  std::string content;
  char buffer[8192];
  for (;;) {
    auto got = HostRead(handle.get(), buffer, sizeof buffer);
    if (!got) return std::nullopt;
    if (*got == 0) break;
    content.append(buffer, *got);
    if (content.size() > kMaxBatchBytes) return std::nullopt;
  }
  const size_t end_of_file = content.find(kEndOfFile);
  if (end_of_file != std::string::npos) content.resize(end_of_file);
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find_first_of("\r\n", start);
    if (end == std::string::npos) end = content.size();
    lines.push_back(content.substr(start, end - start));
    if (end < content.size() && content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

int CommandInterpreter::RunBatch(const std::string& host_path) {
  auto lines = LoadBatch(host_path);
  if (!lines) {
    WriteLine("Batch file missing");
    return kInterpreterFailed;
  }
  size_t next = 0;
  while (next < lines->size()) {
    Step step = ExecuteLine((*lines)[next], LineSource::kBatchFile);
    switch (step.kind) {
      case Step::Kind::kNext:
        ++next;
        break;
      case Step::Kind::kFail:
        return kInterpreterFailed;
      case Step::Kind::kGoto: {
        size_t found = lines->size();
        for (size_t i = 0; i < lines->size(); ++i) {
          auto label = LabelOfLine((*lines)[i]);
          if (label && !step.target.empty() && SameLabel(*label, step.target)) {
            found = i;
            break;
          }
        }
        if (found == lines->size()) {
          WriteLine("Label not found");
          return kInterpreterFailed;
        }
        next = found + 1;
        break;
      }
      case Step::Kind::kChain:
        lines = LoadBatch(step.target);
        if (!lines) {
          WriteLine("Batch file missing");
          return kInterpreterFailed;
        }
        next = 0;
        break;
    }
  }
  return errorlevel_;
}

}  // namespace korvelin::command
