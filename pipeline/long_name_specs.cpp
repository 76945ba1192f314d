#include "pipeline/long_name_specs.h"

#include "fileio/dos_text.h"
#include "platform/dos_alias.h"
#include "platform/dos_name.h"
#include "tools/tool_runner.h"

namespace korvelin {

bool NeedsDosForm(std::string_view spec) {
  if (spec.find('/') != std::string_view::npos) return true;
  if (spec.size() >= 2 && spec[1] == ':') spec.remove_prefix(2);
  while (!spec.empty()) {
    const size_t sep = spec.find('\\');
    const std::string_view part = spec.substr(0, sep);
    const bool last = sep == std::string_view::npos;
    spec = last ? std::string_view{} : spec.substr(sep + 1);
    if (part.empty() || part == "." || part == "..") continue;
    if (last && HasWildcards(part)) continue;
    if (!FitsEightThree(part)) return true;
  }
  return false;
}

std::string SpecInDosForm(DosServices& dos, std::string_view spec) {
  if (!NeedsDosForm(spec)) return std::string(spec);
  std::optional<std::string> form = dos.host().PinDosForm(spec);
  return form ? *form : std::string(spec);
}

void ReportHostName(FileOps& files, LogHandles& logs, std::string_view dos_path) {
  const std::string host_name = files.dos().DosHostName(dos_path);
  if (!NeedsDosAlias(host_name)) return;
  files.FileWriteLine(0, logs.ExtLogHandle, ModeLabel("Host") + LogSafeText(host_name));
}

}  // namespace korvelin
