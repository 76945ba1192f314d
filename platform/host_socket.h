#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_error.h"
#include "platform/unique_fd.h"

// Stream sockets for the outside programs' clients: every call a signal
// interrupts is made again here, and a send never raises SIGPIPE.
namespace korvelin {

enum class Readiness { kReadable, kWritable };

// Waits until the descriptor is ready: true, or false when timeout_ms passed first.
HostResult<bool> WaitUntilReady(int fd, Readiness readiness, int timeout_ms);

// A connection to the Unix socket at the path. A full queue on the other side
// is waited for at most timeout_ms (EAGAIN after that); ENAMETOOLONG when the
// path does not fit a socket address. The socket does not block afterwards.
HostResult<UniqueFd> ConnectUnixSocket(const std::string& path, int timeout_ms);

// One address of a TCP service.
struct SocketAddress {
  sockaddr_storage bytes{};
  socklen_t length = 0;
  int family = 0;
  int type = 0;
  int protocol = 0;
};
// The addresses of the host's port, in the resolver's order. A failed lookup
// carries the resolver's own text and no errno.
HostResult<std::vector<SocketAddress>> ResolveTcp(const std::string& host, uint16_t port);

// A non-blocking connection begun: made already, or still in progress (wait
// until it is writable, then ask ConnectionOutcome).
struct StartedConnection {
  UniqueFd fd;
  bool in_progress = false;
};
HostResult<StartedConnection> StartConnecting(const SocketAddress& address);
HostStatus ConnectionOutcome(int fd);

// One send: how much went; an error that WouldBlock() when none could go now.
HostResult<size_t> SendSome(int fd, std::string_view data);
// Hands an open descriptor to the peer, with one byte to carry it.
HostStatus SendDescriptor(int socket_fd, int passed_fd);
// One receive: how much came, 0 when the peer closed; an error that
// WouldBlock() when nothing is there yet.
HostResult<size_t> ReceiveSome(int fd, void* buffer, size_t count);

}  // namespace korvelin
