#include "platform/stop_request.h"

#include <signal.h>

#include <atomic>

namespace korvelin {
namespace {

// A signal handler reaches nothing else; only this flag is shared with it.
std::atomic<int> g_stop_signal{0};

constexpr int kStopSignals[] = {SIGHUP, SIGTERM, SIGINT};

struct SavedActions {
  bool armed = false;
  struct sigaction stop[3] {};
};
SavedActions g_saved;

void OnStopSignal(int signal_number) { RequestStop(signal_number); }

}  // namespace

void RequestStop(int signal_number) {
  int none = 0;
  // The first request names the signal; later ones change nothing.
  (void)g_stop_signal.compare_exchange_strong(none, signal_number);
}

bool StopRequested() { return g_stop_signal.load() != 0; }

int StopSignal() { return g_stop_signal.load(); }

void ClearStopRequest() { g_stop_signal.store(0); }

void ArmStopRequests() {
  if (g_saved.armed) return;
  g_saved.armed = true;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait in progress returns at once and sees the request.
  action.sa_flags = 0;
  for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &action, &g_saved.stop[i]);
}

void DisarmStopRequests() {
  if (!g_saved.armed) return;
  g_saved.armed = false;
  for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &g_saved.stop[i], nullptr);
}

void IgnoreClosedOutput() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

std::string SignalName(int signal_number) {
  switch (signal_number) {
    case SIGHUP:
      return "SIGHUP";
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
    default:
      return "Signal " + std::to_string(signal_number);
  }
}

}  // namespace korvelin
