#include "outside/scan/clamd_engine.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace korvelin::scan {
namespace {

using SteadyClock = std::chrono::steady_clock;

FileVerdict Verdict(FileVerdict::Kind kind, std::string detail) { return FileVerdict{kind, std::move(detail)}; }

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::string TimeText(int ms) { return ms >= 1000 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms"; }

// Waits until the socket is ready for the events or the time is up.
bool WaitFor(int fd, short events, int timeout_ms, std::string& error) {
  pollfd entry{fd, events, 0};
  for (;;) {
    const int ready = poll(&entry, 1, timeout_ms);
    if (ready > 0) return true;
    if (ready == 0) {
      error = "no progress within " + TimeText(timeout_ms);
      return false;
    }
    if (errno != EINTR) {
      error = std::strerror(errno);
      return false;
    }
  }
}

int MillisecondsLeft(SteadyClock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool MakeNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

Descriptor ConnectUnix(const ClamdSettings& settings, std::string& error) {
  Descriptor socket_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket_fd.valid()) {
    error = std::strerror(errno);
    return {};
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string& path = settings.address.path;
  if (path.size() >= sizeof address.sun_path) {
    error = "the socket path is too long";
    return {};
  }
  std::memcpy(address.sun_path, path.data(), path.size());
  // A Unix connect waits only while the daemon's queue is full; the send time
  // limit bounds that wait.
  timeval limit{static_cast<time_t>(settings.connect_timeout_ms / 1000),
                static_cast<suseconds_t>((settings.connect_timeout_ms % 1000) * 1000)};
  (void)setsockopt(socket_fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  int result;
  do {
    result = connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    if (errno == ENOENT) error = "no socket there";
    else if (errno == ECONNREFUSED) error = "nothing listens there";
    else if (errno == EAGAIN || errno == EWOULDBLOCK) error = "it is too busy to accept a connection";
    else error = std::strerror(errno);
    return {};
  }
  if (!MakeNonBlocking(socket_fd.get())) {
    error = std::strerror(errno);
    return {};
  }
  return socket_fd;
}

Descriptor ConnectTcp(const ClamdSettings& settings, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(settings.address.port);
  const int lookup = getaddrinfo(settings.address.host.c_str(), port.c_str(), &hints, &found);
  if (lookup != 0) {
    error = std::string("the host is unknown: ") + gai_strerror(lookup);
    return {};
  }
  error = "no address of the host answers";
  Descriptor connected;
  for (addrinfo* entry = found; entry != nullptr && !connected.valid(); entry = entry->ai_next) {
    Descriptor socket_fd(socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, entry->ai_protocol));
    if (!socket_fd.valid()) {
      error = std::strerror(errno);
      continue;
    }
    if (connect(socket_fd.get(), entry->ai_addr, entry->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        error = std::strerror(errno);
        continue;
      }
      if (!WaitFor(socket_fd.get(), POLLOUT, static_cast<int>(settings.connect_timeout_ms), error)) continue;
      int failure = 0;
      socklen_t length = sizeof failure;
      if (getsockopt(socket_fd.get(), SOL_SOCKET, SO_ERROR, &failure, &length) != 0 || failure != 0) {
        error = std::strerror(failure != 0 ? failure : errno);
        continue;
      }
    }
    connected = std::move(socket_fd);
  }
  freeaddrinfo(found);
  return connected;
}

// Sends everything, waiting at most the timeout for each bit of progress.
bool SendAll(int fd, std::string_view data, int timeout_ms, std::string& error, int& send_errno) {
  send_errno = 0;
  while (!data.empty()) {
    const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      data.remove_prefix(static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, timeout_ms, error)) return false;
      continue;
    }
    send_errno = errno;
    error = std::strerror(errno);
    return false;
  }
  return true;
}

// Hands the open file to the daemon, which then reads it through the
// descriptor: it needs no right to the path.
bool SendDescriptor(int fd, int file_fd, int timeout_ms, std::string& error, int& send_errno) {
  send_errno = 0;
  char byte = 0;
  iovec part{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &file_fd, sizeof(int));
  for (;;) {
    const ssize_t sent = sendmsg(fd, &message, MSG_NOSIGNAL);
    if (sent == 1) return true;
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, timeout_ms, error)) return false;
      continue;
    }
    send_errno = sent < 0 ? errno : EIO;
    error = std::strerror(send_errno);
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
    if (!WaitFor(fd, POLLIN, wait_ms, error)) {
      if (MillisecondsLeft(deadline) == 0) {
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
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      error = std::strerror(errno);
      return ReplyStatus::kFailed;
    }
    if (got == 0) return ReplyStatus::kClosed;
    reply.append(buffer, static_cast<size_t>(got));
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
    Descriptor socket_fd = Connect(out);
    if (!socket_fd.valid()) return out;
    int send_errno = 0;
    if (!SendAll(socket_fd.get(), command, ReplyTimeout(), out.error, send_errno)) return out;
    return Finish(socket_fd.get(), out);
  }

  // The daemon's answer to content sent from memory.
  Exchange ScanBytes(std::string_view content) {
    Exchange out;
    Descriptor socket_fd = Connect(out);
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

  Descriptor Connect(Exchange& out) const {
    std::string why;
    Descriptor socket_fd = settings_.address.kind == ClamdAddress::Kind::kUnixSocket ? ConnectUnix(settings_, why)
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
    Descriptor socket;
    Exchange exchange;
  };

  Request Start(const std::string& host_path) {
    Request request;
    // Never through a link, and never block on a FIFO put in the file's place.
    Descriptor file(open(host_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!file.valid()) {
      request.settled = Verdict(FileVerdict::Kind::kUnreadable, errno == ELOOP ? "a link, not followed" : std::strerror(errno));
    } else if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      request.settled = Verdict(FileVerdict::Kind::kUnreadable, "not a regular file");
    } else if (settings_.max_file_size_bytes != 0 &&
               static_cast<uint64_t>(st.st_size) > settings_.max_file_size_bytes) {
      request.settled = Verdict(FileVerdict::Kind::kNotFullyScanned, "larger than the file size limit");
    } else if (!failure_.empty()) {
      // Once the daemon has failed, the rest of the run is not spent waiting on it.
      request.settled = Verdict(FileVerdict::Kind::kEngineError, failure_);
    } else {
      const int flags = fcntl(file.get(), F_GETFL);
      if (flags >= 0) (void)fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK);
      request.socket = Connect(request.exchange);
      const bool sent = request.socket.valid() && (settings_.transfer == ClamdTransfer::kDescriptor
                                                       ? SendFileDescriptor(request.socket.get(), file.get(), request.exchange)
                                                       : StreamFile(request.socket.get(), file.get(), request.exchange));
      request.pending = sent;
      if (!sent) request.settled = Conclude(request.exchange);
    }
    return request;
  }

  FileVerdict Complete(Request& request) {
    if (!request.pending) return request.settled;
    Finish(request.socket.get(), request.exchange);
    request.socket = Descriptor();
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
        SendDescriptor(socket_fd, file_fd, ReplyTimeout(), out.error, send_errno))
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
      ssize_t got;
      do {
        got = read(file_fd, chunk.data() + 4, kChunkBytes);
      } while (got < 0 && errno == EINTR);
      if (got < 0) {
        out.error = std::strerror(errno);
        out.file_unreadable = true;
        return false;
      }
      chunk.replace(0, 4, StreamChunkHeader(static_cast<uint32_t>(got)));
      // The daemon stops reading at its stream limit and says so.
      if (!SendAll(socket_fd, std::string_view(chunk.data(), 4 + static_cast<size_t>(got)), ReplyTimeout(), out.error,
                   send_errno))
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
