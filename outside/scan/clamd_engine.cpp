#include "outside/scan/clamd_engine.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_status.h"
#include "platform/host_files.h"
#include "platform/host_io.h"
#include "platform/host_socket.h"
#include "platform/unique_fd.h"

namespace korvelin::scan {
namespace {

using SteadyClock = std::chrono::steady_clock;

FileVerdict Verdict(FileVerdict::Kind kind, std::string detail) { return FileVerdict{kind, std::move(detail)}; }

std::string TimeText(int ms) { return ms >= 1000 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms"; }

// Waits until the socket is ready or the time is up.
bool WaitFor(int fd, Readiness readiness, int timeout_ms, std::string& error) {
  const auto ready = WaitUntilReady(fd, readiness, timeout_ms);
  if (!ready) {
    error = ready.error().Text();
    return false;
  }
  if (!*ready) error = "no progress within " + TimeText(timeout_ms);
  return *ready;
}

int MillisecondsLeft(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Why the daemon's socket took no connection, in the words of the report.
std::string UnixConnectFailure(const HostError& error) {
  if (error.code == ENAMETOOLONG) return "the socket path is too long";
  if (error.code == ENOENT) return "no socket there";
  if (error.code == ECONNREFUSED) return "nothing listens there";
  if (error.WouldBlock()) return "it is too busy to accept a connection";
  return error.Text();
}

UniqueFd ConnectUnix(const ClamdSettings& settings, std::string& error) {
  auto connected = ConnectUnixSocket(settings.address.path, static_cast<int>(settings.connect_timeout_ms));
  if (!connected) {
    error = UnixConnectFailure(connected.error());
    return {};
  }
  return std::move(*connected);
}

UniqueFd ConnectTcp(const ClamdSettings& settings, std::string& error) {
  const auto addresses = ResolveTcp(settings.address.host, settings.address.port);
  if (!addresses) {
    error = "the host is unknown: " + addresses.error().Text();
    return {};
  }
  error = "no address of the host answers";
  for (const SocketAddress& address : *addresses) {
    auto started = StartConnecting(address);
    if (!started) {
      error = started.error().Text();
      continue;
    }
    if (started->in_progress) {
      if (!WaitFor(started->fd.get(), Readiness::kWritable, static_cast<int>(settings.connect_timeout_ms), error))
        continue;
      if (const HostStatus outcome = ConnectionOutcome(started->fd.get()); !outcome) {
        error = outcome.error().Text();
        continue;
      }
    }
    return std::move(started->fd);
  }
  return {};
}

// Sends everything, waiting at most the timeout for each bit of progress.
bool SendAll(int fd, std::string_view data, int timeout_ms, std::string& error, int& send_errno) {
  send_errno = 0;
  while (!data.empty()) {
    const auto sent = SendSome(fd, data);
    if (sent && *sent > 0) {
      data.remove_prefix(*sent);
      continue;
    }
    // A stream socket that takes nothing of a non-empty send is broken.
    const HostError failure = sent ? HostError{EIO} : sent.error();
    if (failure.WouldBlock()) {
      if (!WaitFor(fd, Readiness::kWritable, timeout_ms, error)) return false;
      continue;
    }
    send_errno = failure.code;
    error = failure.Text();
    return false;
  }
  return true;
}

// Hands the open file to the daemon, which then reads it through the
// descriptor: it needs no right to the path.
bool PassDescriptor(int fd, int file_fd, int timeout_ms, std::string& error, int& send_errno) {
  send_errno = 0;
  for (;;) {
    const HostStatus sent = SendDescriptor(fd, file_fd);
    if (sent) return true;
    if (sent.error().WouldBlock()) {
      if (!WaitFor(fd, Readiness::kWritable, timeout_ms, error)) return false;
      continue;
    }
    send_errno = sent.error().code;
    error = sent.error().Text();
    return false;
  }
}

enum class ReplyStatus { kComplete, kClosed, kFailed };

// Reads one NUL-terminated answer within the time limit; a daemon that
// trickles bytes cannot stretch it. `slow` runs once when no answer has come
// after slow_after_ms.
ReplyStatus ReadReply(int fd, int timeout_ms, std::string& reply, std::string& error,
                      const std::function<void()>& slow, int slow_after_ms) {
  reply.clear();
  const auto start = SteadyClock::now();
  const auto deadline = start + std::chrono::milliseconds(timeout_ms);
  const auto slow_at = start + std::chrono::milliseconds(slow_after_ms);
  bool slow_told = !slow;
  char buffer[512];
  for (;;) {
    const int wait_ms = slow_told ? MillisecondsLeft(deadline) : std::min(MillisecondsLeft(deadline), MillisecondsLeft(slow_at));
    if (!WaitFor(fd, Readiness::kReadable, wait_ms, error)) {
      if (MillisecondsLeft(deadline) == 0) {
        // A machine too busy to wake us in time still says what was waited for.
        if (!slow_told) slow();
        error = "it gave no answer within " + TimeText(timeout_ms);
        return ReplyStatus::kFailed;
      }
      if (!slow_told && MillisecondsLeft(slow_at) == 0) {
        slow_told = true;
        slow();
        continue;
      }
      return ReplyStatus::kFailed;
    }
    const auto got = ReceiveSome(fd, buffer, sizeof buffer);
    if (!got) {
      if (got.error().WouldBlock()) continue;
      error = got.error().Text();
      return ReplyStatus::kFailed;
    }
    if (*got == 0) return ReplyStatus::kClosed;
    reply.append(buffer, *got);
    const size_t end = reply.find('\0');
    if (end != std::string::npos) {
      reply.resize(end);
      return ReplyStatus::kComplete;
    }
    if (reply.size() > kMaxClamdReplyBytes) {
      error = "its answer is too long";
      return ReplyStatus::kFailed;
    }
  }
}

// The outcome of one request: the daemon's answer, or why there is none.
struct Exchange {
  bool answered = false;
  std::string reply;
  std::string error;  // when not answered
  bool file_unreadable = false;  // the error is about our file, not the daemon
  bool unreachable = false;      // no connection was made
};

class ClamdEngine final : public ScanEngine {
 public:
  explicit ClamdEngine(ClamdSettings settings) : settings_(std::move(settings)) {
    if (settings_.address.kind == ClamdAddress::Kind::kTcp) settings_.transfer = ClamdTransfer::kStream;
  }

  // The daemon's answer to a command without content ("zPING").
  Exchange Command(std::string_view command) {
    Exchange out;
    UniqueFd socket_fd = Connect(out);
    if (!socket_fd.valid()) return out;
    int send_errno = 0;
    if (!SendAll(socket_fd.get(), command, ReplyTimeout(), out.error, send_errno)) return out;
    return Finish(socket_fd.get(), out);
  }

  // The daemon's answer to content sent from memory.
  Exchange ScanBytes(std::string_view content) {
    Exchange out;
    UniqueFd socket_fd = Connect(out);
    if (!socket_fd.valid()) return out;
    std::string request = std::string("zINSTREAM", 10) + StreamChunkHeader(static_cast<uint32_t>(content.size()));
    request += content;
    request += StreamChunkHeader(0);
    int send_errno = 0;
    if (!SendAll(socket_fd.get(), request, ReplyTimeout(), out.error, send_errno) && !ClosedEarly(send_errno))
      return out;
    return Finish(socket_fd.get(), out);
  }

  FileVerdict ScanFile(const std::string& host_path) override {
    Request request = Start(host_path);
    return Complete(request);
  }

  // Keeps a few requests in flight, each on a connection of its own, so that
  // the daemon's threads scan them side by side; the answers are read in order.
  std::vector<FileVerdict> ScanFiles(const std::vector<std::string>& host_paths) override {
    constexpr size_t kRequestsInFlight = 4;
    std::vector<FileVerdict> verdicts(host_paths.size());
    std::deque<std::pair<size_t, Request>> in_flight;
    for (size_t i = 0; i < host_paths.size(); ++i) {
      in_flight.emplace_back(i, Start(host_paths[i]));
      if (in_flight.size() < kRequestsInFlight) continue;
      verdicts[in_flight.front().first] = Complete(in_flight.front().second);
      in_flight.pop_front();
    }
    for (auto& [index, request] : in_flight) verdicts[index] = Complete(request);
    return verdicts;
  }

  std::string Describe(const Exchange& exchange) const {
    return "the virus daemon at " + DescribeClamdAddress(settings_.address) +
           (exchange.unreachable ? " cannot be reached: " : " failed: ") + exchange.error;
  }

 private:
  int ReplyTimeout() const { return static_cast<int>(settings_.reply_timeout_ms); }

  static bool ClosedEarly(int send_errno) { return send_errno == EPIPE || send_errno == ECONNRESET; }

  UniqueFd Connect(Exchange& out) const {
    std::string why;
    UniqueFd socket_fd = settings_.address.kind == ClamdAddress::Kind::kUnixSocket ? ConnectUnix(settings_, why)
                                                                                       : ConnectTcp(settings_, why);
    if (!socket_fd.valid()) {
      out.error = why;
      out.unreachable = true;
    }
    return socket_fd;
  }

  Exchange& Finish(int socket_fd, Exchange& out) {
    const std::function<void()> slow = [this] {
      if (waiting_told_ || !settings_.on_waiting) return;
      waiting_told_ = true;
      settings_.on_waiting("Waiting for the virus daemon at " + DescribeClamdAddress(settings_.address) +
                           " to answer: at most " + TimeText(ReplyTimeout()));
    };
    switch (ReadReply(socket_fd, ReplyTimeout(), out.reply, out.error, slow,
                      static_cast<int>(settings_.waiting_notice_after_ms))) {
      case ReplyStatus::kComplete:
        out.answered = true;
        break;
      case ReplyStatus::kClosed:
        out.error = out.reply.empty() ? "it closed the connection without an answer" : "its answer was cut short";
        break;
      case ReplyStatus::kFailed:
        break;
    }
    return out;
  }

  // One file's request: sent and waiting for its answer, or settled without one.
  struct Request {
    bool pending = false;
    FileVerdict settled;
    UniqueFd socket;
    Exchange exchange;
  };

  Request Start(const std::string& host_path) {
    Request request;
    // Never through a link, and never block on a FIFO put in the file's place.
    auto file = OpenForReading(host_path, FollowLinks::kNo);
    if (!file) {
      request.settled = Verdict(FileVerdict::Kind::kUnreadable,
                                file.error().code == ELOOP ? "a link, not followed" : file.error().Text());
    } else if (!file->status.IsRegular()) {
      request.settled = Verdict(FileVerdict::Kind::kUnreadable, "not a regular file");
    } else if (settings_.max_file_size_bytes != 0 && file->status.size_bytes > settings_.max_file_size_bytes) {
      request.settled = Verdict(FileVerdict::Kind::kNotFullyScanned, "larger than the file size limit");
    } else if (!failure_.empty()) {
      // Once the daemon has failed, the rest of the run is not spent waiting on it.
      request.settled = Verdict(FileVerdict::Kind::kEngineError, failure_);
    } else {
      request.socket = Connect(request.exchange);
      const bool sent = request.socket.valid() && (settings_.transfer == ClamdTransfer::kDescriptor
                                                       ? SendFileDescriptor(request.socket.get(), file->fd.get(), request.exchange)
                                                       : StreamFile(request.socket.get(), file->fd.get(), request.exchange));
      request.pending = sent;
      if (!sent) request.settled = Conclude(request.exchange);
    }
    return request;
  }

  FileVerdict Complete(Request& request) {
    if (!request.pending) return request.settled;
    Finish(request.socket.get(), request.exchange);
    request.socket.Reset();
    return Conclude(request.exchange);
  }

  FileVerdict Conclude(const Exchange& exchange) {
    if (exchange.answered) return ParseClamdReply(exchange.reply);
    if (exchange.file_unreadable) return Verdict(FileVerdict::Kind::kUnreadable, exchange.error);
    if (failure_.empty()) failure_ = Describe(exchange);
    return Verdict(FileVerdict::Kind::kEngineError, Describe(exchange));
  }

  // Whether the request went out, or the daemon closed early and may have said why.
  bool SendFileDescriptor(int socket_fd, int file_fd, Exchange& out) const {
    int send_errno = 0;
    if (SendAll(socket_fd, std::string_view("zFILDES", 8), ReplyTimeout(), out.error, send_errno) &&
        PassDescriptor(socket_fd, file_fd, ReplyTimeout(), out.error, send_errno))
      return true;
    return ClosedEarly(send_errno);
  }

  bool StreamFile(int socket_fd, int file_fd, Exchange& out) const {
    int send_errno = 0;
    if (!SendAll(socket_fd, std::string_view("zINSTREAM", 10), ReplyTimeout(), out.error, send_errno))
      return ClosedEarly(send_errno);
    constexpr size_t kChunkBytes = 64 * 1024;
    std::string chunk(4 + kChunkBytes, '\0');
    for (;;) {
      const auto read = ReadSome(file_fd, chunk.data() + 4, kChunkBytes);
      if (!read) {
        out.error = read.error().Text();
        out.file_unreadable = true;
        return false;
      }
      const size_t got = *read;
      chunk.replace(0, 4, StreamChunkHeader(static_cast<uint32_t>(got)));
      // The daemon stops reading at its stream limit and says so.
      if (!SendAll(socket_fd, std::string_view(chunk.data(), 4 + got), ReplyTimeout(), out.error, send_errno))
        return ClosedEarly(send_errno);
      if (got == 0) return true;
    }
  }

  ClamdSettings settings_;
  std::string failure_;
  bool waiting_told_ = false;
};

// Whether a probe came back as the kind of alert it was built to cause.
std::string CheckProbe(ClamdEngine& engine, std::string_view probe, std::string_view expected_detail,
                       std::string_view needed_setting, const std::string& where) {
  const Exchange exchange = engine.ScanBytes(probe);
  if (!exchange.answered) return engine.Describe(exchange);
  const FileVerdict verdict = ParseClamdReply(exchange.reply);
  if (verdict.kind == FileVerdict::Kind::kNotFullyScanned &&
      (expected_detail.empty() || verdict.detail == expected_detail))
    return {};
  if (verdict.kind == FileVerdict::Kind::kClean)
    return "the virus daemon at " + where + " calls content it cannot scan clean; it needs " +
           std::string(needed_setting);
  return "the virus daemon at " + where + " fails a check: " + verdict.detail;
}

}  // namespace

EngineOpening OpenClamdEngine(const ClamdSettings& settings) {
  EngineOpening out;
  auto engine = std::make_unique<ClamdEngine>(settings);
  const std::string where = DescribeClamdAddress(settings.address);
  const Exchange ping = engine->Command(std::string_view("zPING", 6));
  if (!ping.answered) {
    out.error = engine->Describe(ping);
    return out;
  }
  if (ping.reply != "PONG") {
    out.error = "the virus daemon at " + where + " gives an unexpected answer to a ping";
    return out;
  }
  out.error = CheckProbe(*engine, EncryptedArchiveProbe(), "encrypted content", "AlertEncrypted yes", where);
  if (out.error.empty())
    out.error = CheckProbe(*engine, DeeplyNestedArchiveProbe(), "",
                           "AlertExceedsMax yes and MaxRecursion below " + std::to_string(kProbeNestingDepth - 4),
                           where);
  if (!out.error.empty()) return out;
  out.engine = std::move(engine);
  return out;
}

}  // namespace korvelin::scan
