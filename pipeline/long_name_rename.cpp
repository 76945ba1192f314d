#include "pipeline/long_name_rename.h"

#include <algorithm>

#include "fileio/dos_text.h"
#include "platform/dos_alias.h"
#include "platform/dos_error.h"

namespace korvelin {
namespace {

constexpr size_t kMaxHostName = 255;
constexpr int kAttempts = 100;

}  // namespace

std::string FailureHostName(std::string_view host_name, std::string_view extension, int attempt) {
  const size_t dot = host_name.rfind('.');
  std::string_view stem = dot != std::string_view::npos && dot > 0 ? host_name.substr(0, dot) : host_name;
  std::string tail = attempt > 0 ? std::to_string(attempt) : std::string();
  if (!extension.empty()) tail += "." + std::string(extension);
  if (stem.size() + tail.size() > kMaxHostName) stem = stem.substr(0, kMaxHostName - std::min(tail.size(), kMaxHostName));
  return std::string(stem) + tail;
}

LongNameRename RenameLongNamedUpload(FileOps& files, std::string_view dos_path, std::string_view extension) {
  DosServices& dos = files.dos();
  const std::string host_name = dos.DosHostName(dos_path);
  if (!NeedsDosAlias(host_name)) return LongNameRename::kNotLong;
  const std::string clean_extension = RemoveSpaces(extension);
  std::string target;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    target = FailureHostName(host_name, clean_extension, attempt);
    const int code = dos.DosRenameToHostName(dos_path, target);
    if (code == 0) return LongNameRename::kRenamed;
    if (code != ToCode(DosError::kFileExists)) break;
  }
  files.reporter().ReportError("Unable to Rename File!",
                               std::string(dos_path) + " -> " + LogSafeText(target), 0, 5);
  return LongNameRename::kFailed;
}

}  // namespace korvelin
