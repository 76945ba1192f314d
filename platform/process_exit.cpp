#include "platform/process_exit.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <cstdio>
#include <cstdlib>

#include "platform/host_io.h"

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
  (void)WriteFully(STDERR_FILENO, text.data(), text.size());
}

void HostExit(int errorlevel) {
  RunExitRestorers();
  std::fflush(nullptr);
  std::exit(errorlevel & 0xFF);
}

}  // namespace korvelin
