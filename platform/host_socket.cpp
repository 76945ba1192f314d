#include "platform/host_socket.h"

#include <netdb.h>
#include <poll.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>

#include "platform/host_io.h"

namespace korvelin {

HostResult<bool> WaitUntilReady(int fd, Readiness readiness, int timeout_ms) {
  pollfd entry{fd, static_cast<short>(readiness == Readiness::kReadable ? POLLIN : POLLOUT), 0};
  for (;;) {
    const int ready = poll(&entry, 1, timeout_ms);
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return HostError::FromErrno();
  }
}

HostResult<UniqueFd> ConnectUnixSocket(const std::string& path, int timeout_ms) {
  UniqueFd socket_fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket_fd.valid()) return HostError::FromErrno();
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return HostError{ENAMETOOLONG};
  std::memcpy(address.sun_path, path.data(), path.size());
  // A Unix connect waits only while the other side's queue is full; the send
  // time limit bounds that wait.
  timeval limit{static_cast<time_t>(timeout_ms / 1000), static_cast<suseconds_t>((timeout_ms % 1000) * 1000)};
  (void)setsockopt(socket_fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  int result;
  do {
    result = connect(socket_fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return HostError::FromErrno();
  if (const HostStatus made = SetBlocking(socket_fd.get(), Blocking::kNoWait); !made) return made.error();
  return socket_fd;
}

HostResult<std::vector<SocketAddress>> ResolveTcp(const std::string& host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int lookup = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (lookup != 0) return HostError{0, gai_strerror(lookup)};
  std::vector<SocketAddress> addresses;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    std::memcpy(&address.bytes, entry->ai_addr, entry->ai_addrlen);
    address.length = entry->ai_addrlen;
    address.family = entry->ai_family;
    address.type = entry->ai_socktype;
    address.protocol = entry->ai_protocol;
    addresses.push_back(address);
  }
  freeaddrinfo(found);
  return addresses;
}

HostResult<StartedConnection> StartConnecting(const SocketAddress& address) {
  StartedConnection started;
  started.fd.Reset(socket(address.family, address.type | SOCK_CLOEXEC | SOCK_NONBLOCK, address.protocol));
  if (!started.fd.valid()) return HostError::FromErrno();
  if (connect(started.fd.get(), reinterpret_cast<const sockaddr*>(&address.bytes), address.length) != 0) {
    // Interrupted, a non-blocking connect goes on by itself.
    if (errno != EINPROGRESS && errno != EINTR) return HostError::FromErrno();
    started.in_progress = true;
  }
  return started;
}

HostStatus ConnectionOutcome(int fd) {
  int failure = 0;
  socklen_t length = sizeof failure;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &length) != 0) return HostError::FromErrno();
  if (failure != 0) return HostError{failure};
  return {};
}

HostResult<size_t> SendSome(int fd, std::string_view data) {
  for (;;) {
    const ssize_t sent = send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<size_t>(sent);
    if (errno != EINTR) return HostError::FromErrno();
  }
}

HostStatus SendDescriptor(int socket_fd, int passed_fd) {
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
  std::memcpy(CMSG_DATA(header), &passed_fd, sizeof(int));
  for (;;) {
    const ssize_t sent = sendmsg(socket_fd, &message, MSG_NOSIGNAL);
    if (sent == 1) return {};
    if (sent < 0 && errno == EINTR) continue;
    return sent < 0 ? HostError::FromErrno() : HostError{EIO};
  }
}

HostResult<size_t> ReceiveSome(int fd, void* buffer, size_t count) {
  for (;;) {
    const ssize_t got = recv(fd, buffer, count, 0);
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return HostError::FromErrno();
  }
}

}  // namespace korvelin
