#include "outside/scan/scan_settings.h"

#include <charconv>
#include <string_view>

#include "outside/scan/clamd_engine.h"

namespace korvelin::scan {
namespace {

// A count or a size: decimal digits, for sizes with an optional K, M or G
// (powers of 1024). Zero is refused: a limit of nothing is no limit.
std::optional<uint64_t> ParsePositive(std::string_view text, bool size, uint64_t most) {
  uint64_t factor = 1;
  if (size && !text.empty()) {
    switch (text.back()) {
      case 'k': case 'K': factor = 1024; break;
      case 'm': case 'M': factor = 1024 * 1024; break;
      case 'g': case 'G': factor = 1024ull * 1024 * 1024; break;
      default: break;
    }
    if (factor != 1) text.remove_suffix(1);
  }
  uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0) return std::nullopt;
  if (value > most / factor) return std::nullopt;
  return value * factor;
}

}  // namespace

std::optional<ScanEnvironment> ReadScanEnvironment(const EnvironmentLookup& lookup, std::string& problem) {
  ScanEnvironment out;
  auto value = [&](const char* name) -> std::string_view {
    const char* text = lookup(name);
    return text != nullptr ? std::string_view(text) : std::string_view{};
  };
  if (const std::string_view address = value("KORVELIN_CLAMD"); !address.empty()) {
    std::string why;
    out.daemon = ParseClamdAddress(address, why);
    if (!out.daemon) {
      problem = "KORVELIN_CLAMD: " + why;
      return std::nullopt;
    }
  }
  if (const std::string_view seconds = value("KORVELIN_CLAMD_TIMEOUT"); !seconds.empty()) {
    auto parsed = ParsePositive(seconds, false, 3600);
    if (!parsed) {
      problem = "KORVELIN_CLAMD_TIMEOUT must be a number of seconds from 1 to 3600";
      return std::nullopt;
    }
    out.daemon_timeout_ms = static_cast<uint32_t>(*parsed * 1000);
  }
  out.database_path = std::string(value("KORVELIN_SCAN_DB"));

  struct Limit {
    const char* name;
    bool size;
    uint64_t most;
    const char* meaning;
  };
  const Limit limits[] = {
      {"KORVELIN_SCAN_MAX_FILESIZE", true, 1ull << 62, "a size in bytes (K, M or G may follow)"},
      {"KORVELIN_SCAN_MAX_SCANSIZE", true, 1ull << 62, "a size in bytes (K, M or G may follow)"},
      {"KORVELIN_SCAN_MAX_FILES", false, UINT32_MAX, "a count above 0"},
      {"KORVELIN_SCAN_MAX_RECURSION", false, UINT32_MAX, "a count above 0"},
      {"KORVELIN_SCAN_MAX_SCANTIME", false, UINT32_MAX, "a number of milliseconds above 0"},
  };
  uint64_t parsed[5] = {};
  for (size_t i = 0; i < 5; ++i) {
    const std::string_view text = value(limits[i].name);
    if (text.empty()) continue;
    auto number = ParsePositive(text, limits[i].size, limits[i].most);
    if (!number) {
      problem = std::string(limits[i].name) + " must be " + limits[i].meaning;
      return std::nullopt;
    }
    parsed[i] = *number;
  }
  out.limits.max_file_size_bytes = parsed[0];
  out.limits.max_scan_size_bytes = parsed[1];
  out.limits.max_files = static_cast<uint32_t>(parsed[2]);
  out.limits.max_recursion = static_cast<uint32_t>(parsed[3]);
  out.limits.max_scan_time_ms = static_cast<uint32_t>(parsed[4]);
  return out;
}

EngineOpening OpenConfiguredEngine(const ScanEnvironment& environment,
                                   std::function<void(const std::string&)> on_waiting) {
  if (environment.daemon) {
    ClamdSettings settings;
    settings.on_waiting = std::move(on_waiting);
    settings.address = *environment.daemon;
    settings.reply_timeout_ms = environment.daemon_timeout_ms;
    settings.max_file_size_bytes = environment.limits.max_file_size_bytes;
    return OpenClamdEngine(settings);
  }
  return OpenClamEngine(environment.database_path, environment.limits);
}

}  // namespace korvelin::scan
