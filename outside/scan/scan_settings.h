#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "outside/scan/clam_engine.h"
#include "outside/scan/clamd_protocol.h"
#include "outside/scan/scan_engine.h"

// Which engine SCAN uses and with which limits, from its environment.
namespace korvelin::scan {

struct ScanEnvironment {
  std::optional<ClamdAddress> daemon;  // KORVELIN_CLAMD: scan through the daemon
  uint32_t daemon_timeout_ms = 150000; // KORVELIN_CLAMD_TIMEOUT, in seconds there
  std::string database_path;           // KORVELIN_SCAN_DB, in-process engine only
  ScanLimits limits;                   // KORVELIN_SCAN_MAX_*
};

// The value of an environment variable, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// An unset or empty variable keeps the default. nullopt and a problem sentence
// naming the variable when a value is not understood.
std::optional<ScanEnvironment> ReadScanEnvironment(const EnvironmentLookup& lookup, std::string& problem);

// The daemon when one is named (only the file size limit is ours to apply
// there; the daemon's own limits apply too), else the in-process engine.
// on_waiting gets the line to show when the daemon is slow to answer.
EngineOpening OpenConfiguredEngine(const ScanEnvironment& environment,
                                   std::function<void(const std::string&)> on_waiting = {});

}  // namespace korvelin::scan
