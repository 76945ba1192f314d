#include "outside/scan/virus_scan.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <utility>

#include "platform/dos_name.h"
#include "platform/file_status.h"
#include "platform/host_directory.h"

namespace korvelin::scan {
namespace {

// Deeper trees than any archive nesting could produce; past this the walk stops
// instead of exhausting the stack.
constexpr int kMaxDirectoryDepth = 64;

// Host names come from uploads: control bytes must not reach the screen as
// terminal commands.
std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return out;
}

struct Totals {
  unsigned files = 0;
  unsigned infected = 0;
  unsigned not_scanned = 0;
};

class Walk {
 public:
  Walk(const DosHost& host, bool subdirectories, ScanEngine& engine, ReportWriter& report)
      : host_(host), subdirectories_(subdirectories), engine_(engine), report_(report) {}

  // Files as host and DOS paths, reported in the order given.
  using FileList = std::vector<std::pair<std::string, std::string>>;

  void ScanFiles(const FileList& files) {
    if (files.empty()) return;
    std::vector<std::string> host_paths;
    host_paths.reserve(files.size());
    for (const auto& file : files) host_paths.push_back(file.first);
    const std::vector<FileVerdict> verdicts = engine_.ScanFiles(host_paths);
    assert(verdicts.size() == files.size());
    for (size_t i = 0; i < files.size() && i < verdicts.size(); ++i) Report(files[i].second, verdicts[i]);
  }

  void Report(const std::string& dos_path, const FileVerdict& verdict) {
    ++totals_.files;
    switch (verdict.kind) {
      case FileVerdict::Kind::kClean:
        break;
      case FileVerdict::Kind::kInfected:
        ++totals_.infected;
        Line("Found " + Printable(verdict.detail) + " in " + dos_path);
        break;
      case FileVerdict::Kind::kNotFullyScanned:
      case FileVerdict::Kind::kUnreadable:
      case FileVerdict::Kind::kEngineError:
        NotScanned(dos_path, verdict.detail);
        break;
    }
  }

  void ScanDirectory(const std::string& host_dir, const std::string& dos_dir, int depth) {
    auto listing = ListDirectory(host_dir);
    if (!listing) {
      NotScanned(dos_dir, "the directory cannot be read");
      return;
    }
    std::vector<std::string>& names = *listing;
    // In the order a DOS directory listing would sort them.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
      const std::string upper_a = UpperDos(a);
      const std::string upper_b = UpperDos(b);
      return upper_a != upper_b ? upper_a < upper_b : a < b;
    });
    // The files of a directory go to the engine together; the report keeps the
    // listing's order.
    FileList files;
    for (const std::string& name : names) {
      const std::string host_path = JoinHostPath(host_dir, name);
      const std::string dos_path = DosPathOf(host_path, dos_dir, name);
      const auto status = StatPath(host_path, FollowLinks::kNo);
      if (status && status->IsRegular()) {
        files.emplace_back(host_path, dos_path);
        continue;
      }
      ScanFiles(files);
      files.clear();
      if (!status) {
        ++totals_.files;
        NotScanned(dos_path, "cannot be examined");
      } else if (status->IsDirectory()) {
        if (!subdirectories_) continue;
        if (depth >= kMaxDirectoryDepth) {
          NotScanned(dos_path, "directories nested too deep");
          continue;
        }
        ScanDirectory(host_path, dos_path, depth + 1);
      } else {
        ++totals_.files;
        NotScanned(dos_path, status->IsLink() ? "a link, not followed" : "not a regular file");
      }
    }
    ScanFiles(files);
  }

  std::string DosPathOf(const std::string& host_path, const std::string& dos_dir, const std::string& name) const {
    if (auto dos = host_.ToDosPath(host_path)) return Printable(*dos);
    return dos_dir + "\\" + Printable(UpperDos(name));
  }

  void Line(const std::string& text) { report_.Write(text + "\r\n"); }
  void NotScanned(const std::string& dos_path, const std::string& why) {
    ++totals_.not_scanned;
    Line("Could not scan " + dos_path + ": " + Printable(why));
  }

  const Totals& totals() const { return totals_; }

 private:
  const DosHost& host_;
  bool subdirectories_;
  ScanEngine& engine_;
  ReportWriter& report_;
  Totals totals_;
};

bool EqualsIgnoreCase(std::string_view a, std::string_view b) { return UpperDos(a) == UpperDos(b); }

}  // namespace

const std::string_view kScanUsage =
    "Scans a file, or a directory, for viruses.\r\n"
    "\r\n"
    "SCAN path [/SUB] [/A] [/NOBREAK] [/NOMEM] [/NOPAUSE]\r\n"
    "\r\n"
    "  /SUB   scan the subdirectories too\r\n"
    "  /A /NOBREAK /NOMEM /NOPAUSE   accepted; every file is always scanned\r\n"
    "\r\n"
    "KORVELIN_CLAMD names a running virus daemon: /path/to/socket for a Unix\r\n"
    "socket (each file's open descriptor is passed), host:port for TCP (each\r\n"
    "file is streamed). The daemon must alert on encrypted content and on\r\n"
    "content over its limits (AlertEncrypted yes, AlertExceedsMax yes); it is\r\n"
    "checked for that first. KORVELIN_CLAMD_TIMEOUT is the longest wait, in\r\n"
    "seconds, for each answer (150). A daemon that cannot be reached, that\r\n"
    "answers with an error or that does not answer in time gives errorlevel 2.\r\n"
    "Without KORVELIN_CLAMD the signatures are loaded here, from\r\n"
    "KORVELIN_SCAN_DB (a database file or directory) or else the system's\r\n"
    "virus database.\r\n"
    "\r\n"
    "Limits, lower than the engine's own: KORVELIN_SCAN_MAX_FILESIZE and\r\n"
    "KORVELIN_SCAN_MAX_SCANSIZE (bytes; K, M or G may follow),\r\n"
    "KORVELIN_SCAN_MAX_FILES, KORVELIN_SCAN_MAX_RECURSION and\r\n"
    "KORVELIN_SCAN_MAX_SCANTIME (milliseconds). Through the daemon only the\r\n"
    "file size limit applies here; the daemon's own limits apply there.\r\n"
    "\r\n"
    "Errorlevel 0: no virus found, everything scanned.\r\n"
    "           1: a virus found.\r\n"
    "           2: not everything could be scanned: no signatures, no daemon,\r\n"
    "              a file that cannot be read, a link, content over a scan\r\n"
    "              limit, encrypted content, a scan out of time.\r\n"
    "Heuristic alerts about scan limits and encryption count as not scanned\r\n"
    "(2); every other alert, heuristic or not (overlapping ZIP members, for\r\n"
    "one), counts as a virus (1).\r\n";

std::optional<ScanOptions> ParseScanArguments(const std::vector<std::string>& arguments, std::string& problem) {
  ScanOptions options;
  bool have_target = false;
  for (const std::string& argument : arguments) {
    if (!argument.empty() && argument.front() == '/') {
      if (EqualsIgnoreCase(argument, "/SUB")) {
        options.subdirectories = true;
      } else if (!EqualsIgnoreCase(argument, "/A") && !EqualsIgnoreCase(argument, "/NOBREAK") &&
                 !EqualsIgnoreCase(argument, "/NOMEM") && !EqualsIgnoreCase(argument, "/NOPAUSE")) {
        problem = "Unknown switch " + Printable(argument);
        return std::nullopt;
      }
      continue;
    }
    if (have_target) {
      problem = "Only one path may be scanned";
      return std::nullopt;
    }
    options.target = argument;
    have_target = true;
  }
  if (!have_target) {
    problem = "No path to scan";
    return std::nullopt;
  }
  return options;
}

int ScanTarget(const DosHost& host, const ScanOptions& options, const EngineOpener& open_engine, ReportWriter& report) {
  auto line = [&](const std::string& text) { report.Write(text + "\r\n"); };
  auto target = host.Resolve(options.target);
  // The target itself may be reached through a link: the caller named it.
  const auto status = target && target->exists ? StatPath(target->host, FollowLinks::kYes) : HostError{ENOENT};
  if (!status || (!status->IsRegular() && !status->IsDirectory())) {
    line("Path not found: " + Printable(options.target));
    return kAbnormal;
  }
  EngineOpening opening = open_engine();
  if (!opening.engine) {
    line("Cannot scan: " + Printable(opening.error));
    return kAbnormal;
  }
  const std::string dos_target = Printable(host.ToDosPath(target->host).value_or(UpperDos(options.target)));
  const bool directory = status->IsDirectory();
  line("Scanning " + dos_target + (directory && options.subdirectories ? " and its subdirectories" : ""));

  Walk walk(host, options.subdirectories, *opening.engine, report);
  if (directory) {
    walk.ScanDirectory(target->host, dos_target, 0);
  } else {
    walk.ScanFiles({{target->host, dos_target}});
  }
  const Totals& totals = walk.totals();
  line("Files scanned: " + std::to_string(totals.files) + ", infected: " + std::to_string(totals.infected) +
       ", not scanned fully: " + std::to_string(totals.not_scanned));
  if (totals.infected > 0) return kVirusFound;
  if (totals.not_scanned > 0) return kAbnormal;
  return kNoVirus;
}

}  // namespace korvelin::scan
