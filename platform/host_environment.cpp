#include "platform/host_environment.h"

#include <cstdlib>

#include "platform/host_disk.h"
#include "platform/text_toolkit.h"

namespace korvelin {

std::string DosPathFromHostPath(const DosHost& host, std::string_view host_path_value) {
  std::string out;
  while (!host_path_value.empty()) {
    const size_t colon = host_path_value.find(':');
    const std::string_view element = host_path_value.substr(0, colon);
    host_path_value = colon == std::string_view::npos ? std::string_view{} : host_path_value.substr(colon + 1);
    if (element.empty() || element.front() != '/') continue;
    auto dos = host.ToDosPath(element);
    if (!dos) continue;
    if (!out.empty()) out += ';';
    out += *dos;
  }
  return out;
}

std::string FindInterpreter(const DosEnvironment& environment, const DosHost& host, std::string_view bundled_dir) {
  if (const std::optional<std::string> comspec = environment.Get("COMSPEC")) {
    const std::string_view name = Trim(*comspec);
    if (!name.empty()) {
      if (auto resolved = host.Resolve(name); resolved && resolved->exists && HostIsRegularFile(resolved->host))
        return resolved->host;
    }
  }
  return JoinHostPath(bundled_dir, "COMMAND.COM");
}

std::optional<std::string> ProcessDosEnvironment::Get(std::string_view name) const {
  const std::string key(name);
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  if (key == "PATH") return DosPathFromHostPath(host_, value);
  return std::string(value);
}

}  // namespace korvelin
