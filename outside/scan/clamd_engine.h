#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "outside/scan/clam_engine.h"
#include "outside/scan/clamd_protocol.h"
#include "outside/scan/scan_engine.h"

// The engine behind a running virus daemon, which keeps its signatures loaded
// between uploads. The daemon client lives in clamd_engine.cpp; its socket
// calls go through the host layer.
namespace korvelin::scan {

// How a file reaches the daemon. On a Unix socket the open descriptor is
// passed, so the daemon needs no access to the work directory; over TCP, and
// when asked for, the content is streamed.
enum class ClamdTransfer { kDescriptor, kStream };

struct ClamdSettings {
  ClamdAddress address;
  ClamdTransfer transfer = ClamdTransfer::kDescriptor;
  uint32_t connect_timeout_ms = 5000;
  // The longest wait for any one step of a request, the daemon's scan of a
  // file included: above the daemon's own default time limit of 120 seconds,
  // so that it reports a slow scan itself first.
  uint32_t reply_timeout_ms = 150000;
  // Our own size limit, checked before a file is sent; 0 for none. The
  // daemon's own limits apply as well.
  uint64_t max_file_size_bytes = 0;
  // Told once, when an answer has not come after waiting_notice_after_ms, what
  // the scan waits for and how long at most, so that whoever watches the
  // scan's report is not left before a blank screen.
  std::function<void(const std::string&)> on_waiting;
  uint32_t waiting_notice_after_ms = 2000;
};

// Checks that the daemon answers and that it reports encrypted content and
// content over its limits instead of calling it clean; refuses it otherwise.
// Each file is then one request on a connection of its own.
EngineOpening OpenClamdEngine(const ClamdSettings& settings);

}  // namespace korvelin::scan
