#include "platform/process_exit.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <cstdio>
#include <cstdlib>

namespace korvelin {
namespace {

constexpr int kMaxRestorers = 8;
std::atomic<ExitRestorer> g_restorers[kMaxRestorers];

}  // namespace

void AddExitRestorer(ExitRestorer restorer) {
  for (auto& slot : g_restorers) {
    ExitRestorer expected = nullptr;
    if (slot.load() == restorer) return;
    if (slot.compare_exchange_strong(expected, restorer)) return;
  }
}

void RunExitRestorers() {
  for (auto& slot : g_restorers) {
    if (ExitRestorer restorer = slot.load()) restorer();
  }
}

void WriteToStandardError(std::string_view line) {
  std::string text(line);
  text += '\n';
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t put = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    rest.remove_prefix(static_cast<size_t>(put));
  }
}

void HostExit(int errorlevel) {
  RunExitRestorers();
  std::fflush(nullptr);
  std::exit(errorlevel & 0xFF);
}

}  // namespace korvelin
