#include "outside/scan/clam_engine.h"

#include <clamav.h>

#include <cerrno>
#include <mutex>

#include "outside/scan/clam_alerts.h"
#include "platform/file_status.h"
#include "platform/host_files.h"
#include "platform/text_toolkit.h"

namespace korvelin::scan {
namespace {

// libclamav reports through one process-wide callback without a context for
// database loading; the last error it gave is kept here for our own message.
std::string& LastEngineMessage() {
  static std::string message;
  return message;
}

void OnEngineMessage(enum cl_msg severity, const char* /*full_message*/, const char* message, void* /*context*/) {
  if (severity != CL_MSG_ERROR || message == nullptr) return;
  LastEngineMessage() = std::string(Trim(message, TrimEnds::kTrailing, " \r\n"));
}

cl_error_t InitialiseOnce() {
  static std::once_flag once;
  static cl_error_t result = CL_SUCCESS;
  std::call_once(once, [] {
    // Silence the library's own printing: the screen belongs to the report.
    cl_set_clcb_msg(OnEngineMessage);
    result = cl_init(CL_INIT_DEFAULT);
  });
  return result;
}

FileVerdict Verdict(FileVerdict::Kind kind, std::string detail) { return FileVerdict{kind, std::move(detail)}; }

// The one place where libclamav's codes become ours.
FileVerdict Translate(cl_error_t code, const char* virus_name) {
  switch (code) {
    case CL_CLEAN:
      return Verdict(FileVerdict::Kind::kClean, {});
    case CL_VIRUS:
      return VerdictForAlert(virus_name != nullptr ? virus_name : "Unnamed");
    case CL_ETIMEOUT:
      return Verdict(FileVerdict::Kind::kNotFullyScanned, "took longer than the scan time limit");
    case CL_EMAXREC:
    case CL_EMAXSIZE:
    case CL_EMAXFILES:
      return Verdict(FileVerdict::Kind::kNotFullyScanned, "over a scan limit");
    case CL_EOPEN:
    case CL_EACCES:
    case CL_ESTAT:
    case CL_EREAD:
    case CL_ESEEK:
    case CL_EMAP:
      return Verdict(FileVerdict::Kind::kUnreadable, cl_strerror(code));
    default:
      return Verdict(FileVerdict::Kind::kEngineError, cl_strerror(code));
  }
}

std::string LoadErrorText(cl_error_t code) {
  std::string text = cl_strerror(code);
  if (!LastEngineMessage().empty()) text += " (" + LastEngineMessage() + ")";
  return text;
}

// What the engine's alert callback saw during one scan. For some alerts (a file
// over the size limit) the library names the alert only through the callback.
struct ScanContext {
  std::string alert;
};

void OnVirusFound(int /*fd*/, const char* virus_name, void* context) {
  if (context == nullptr || virus_name == nullptr) return;
  auto* scan = static_cast<ScanContext*>(context);
  if (scan->alert.empty()) scan->alert = virus_name;
}

class ClamEngine final : public ScanEngine {
 public:
  explicit ClamEngine(cl_engine* engine) : engine_(engine) { cl_engine_set_clcb_virus_found(engine_, OnVirusFound); }
  ~ClamEngine() override { cl_engine_free(engine_); }
  ClamEngine(const ClamEngine&) = delete;
  ClamEngine& operator=(const ClamEngine&) = delete;

  FileVerdict ScanFile(const std::string& host_path) override {
    // Never through a link, and never block on a FIFO put in the file's place.
    auto opened = OpenForReading(host_path, FollowLinks::kNo);
    if (!opened) {
      if (opened.error().code == ELOOP) return Verdict(FileVerdict::Kind::kUnreadable, "a link, not followed");
      return Verdict(FileVerdict::Kind::kUnreadable, opened.error().Text());
    }
    if (!opened->status.IsRegular()) return Verdict(FileVerdict::Kind::kUnreadable, "not a regular file");

    cl_scan_options options{};
    options.parse = ~0u;
    options.general = CL_SCAN_GENERAL_HEURISTICS;
    options.heuristic = CL_SCAN_HEURISTIC_EXCEEDS_MAX | CL_SCAN_HEURISTIC_ENCRYPTED_ARCHIVE | CL_SCAN_HEURISTIC_ENCRYPTED_DOC;
    const char* virus_name = nullptr;
    unsigned long int scanned = 0;
    ScanContext context;
    const cl_error_t code =
        cl_scandesc_callback(opened->fd.get(), host_path.c_str(), &virus_name, &scanned, engine_, &options, &context);
    if (virus_name == nullptr && !context.alert.empty()) virus_name = context.alert.c_str();
    return Translate(code, virus_name);
  }

 private:
  cl_engine* engine_;
};

}  // namespace

std::string SystemDatabasePath() { return cl_retdbdir(); }

EngineOpening OpenClamEngine(const std::string& database_path, const ScanLimits& limits) {
  EngineOpening out;
  const cl_error_t init = InitialiseOnce();
  if (init != CL_SUCCESS) {
    out.error = "the virus engine cannot start: " + std::string(cl_strerror(init));
    return out;
  }
  const std::string path = database_path.empty() ? SystemDatabasePath() : database_path;
  const auto database = StatPath(path, FollowLinks::kYes);
  if (!database) {
    out.error = "no virus signatures at " + path;
    return out;
  }
  cl_engine* engine = cl_engine_new();
  if (engine == nullptr) {
    out.error = "the virus engine cannot start: out of memory";
    return out;
  }
  std::unique_ptr<ClamEngine> owner = std::make_unique<ClamEngine>(engine);

  struct Setting {
    cl_engine_field field;
    long long value;
  };
  const Setting settings[] = {
      {CL_ENGINE_MAX_FILESIZE, static_cast<long long>(limits.max_file_size_bytes)},
      {CL_ENGINE_MAX_SCANSIZE, static_cast<long long>(limits.max_scan_size_bytes)},
      {CL_ENGINE_MAX_FILES, limits.max_files},
      {CL_ENGINE_MAX_RECURSION, limits.max_recursion},
      {CL_ENGINE_MAX_SCANTIME, limits.max_scan_time_ms},
  };
  for (const Setting& setting : settings) {
    if (setting.value == 0) continue;
    const cl_error_t code = cl_engine_set_num(engine, setting.field, setting.value);
    if (code != CL_SUCCESS) {
      out.error = "the virus engine refused a limit: " + std::string(cl_strerror(code));
      return out;
    }
  }

  LastEngineMessage().clear();
  unsigned int signatures = 0;
  cl_error_t code = cl_load(path.c_str(), engine, &signatures, CL_DB_STDOPT);
  // A folder without any database file is refused as "cannot open".
  if ((code == CL_EOPEN && database->IsDirectory()) || (code == CL_SUCCESS && signatures == 0)) {
    out.error = "no virus signatures at " + path;
    return out;
  }
  if (code != CL_SUCCESS) {
    out.error = "the virus signatures at " + path + " cannot be loaded: " + LoadErrorText(code);
    return out;
  }
  code = cl_engine_compile(engine);
  if (code != CL_SUCCESS) {
    out.error = "the virus signatures at " + path + " cannot be prepared: " + LoadErrorText(code);
    return out;
  }
  out.signature_count = signatures;
  out.engine = std::move(owner);
  return out;
}

}  // namespace korvelin::scan
