#pragma once

// A private virus daemon for tests: its own configuration, socket and tiny
// signature database in a temporary directory, started and always stopped by
// the test itself. Tests skip when the daemon is not installed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/scan/eicar.h"
#include "tests/support/temp_dir.h"

namespace korvelin::scan::testing {

struct DaemonLimits {
  std::string max_file_size = "256K";
  std::string stream_max_length = "512K";
};

class TestDaemon {
 public:
  TestDaemon() = default;
  ~TestDaemon() { Stop(); }
  TestDaemon(const TestDaemon&) = delete;
  TestDaemon& operator=(const TestDaemon&) = delete;

  static std::optional<std::string> FindProgram() {
    for (const char* path : {"/usr/sbin/clamd", "/usr/local/sbin/clamd", "/usr/bin/clamd"})
      if (access(path, X_OK) == 0) return std::string(path);
    return std::nullopt;
  }

  // Starts the daemon on its Unix socket and waits until it answers, or until a deadline.
  bool Start(const DaemonLimits& limits, std::string& error) {
    tcp_port_ = 0;
    return Launch("LocalSocket " + SocketPath() + "\n" +
                      "AlertExceedsMax yes\n"
                      "AlertEncrypted yes\n"
                      "MaxFileSize " + limits.max_file_size + "\n" +
                      "StreamMaxLength " + limits.stream_max_length + "\n",
                  error);
  }

  // Starts the daemon on a free TCP port of the loopback address with the
  // given settings, as a board's one daemon for many nodes is set up.
  bool StartOnLoopback(const std::string& settings, std::string& error) {
    // The port is free when we look; another program may take it before the
    // daemon binds it, so a few ports are tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
      tcp_port_ = FreeLoopbackPort();
      if (tcp_port_ == 0) break;
      if (Launch("TCPSocket " + std::to_string(tcp_port_) + "\nTCPAddr 127.0.0.1\n" + settings, error)) return true;
    }
    return false;
  }

  // Ends the daemon and reaps it; killed when it does not end in time.
  void Stop() {
    if (!process_) return;
    process_->Stop(10000);
    process_.reset();
  }

  std::string SocketPath() const { return dir_.Host("clamd.sock"); }
  uint16_t TcpPort() const { return tcp_port_; }
  const korvelin::testing::TempDir& dir() const { return dir_; }

 private:
  static uint16_t FreeLoopbackPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      port = ntohs(address.sin_port);
    close(fd);
    return port;
  }

  // Writes the configuration (the listening and settings lines given, then
  // the database and files of this test), starts the daemon and waits until
  // it answers, ends at start, or a deadline passes.
  bool Launch(const std::string& lines, std::string& error) {
    auto program = FindProgram();
    if (!program) {
      error = "clamd is not installed";
      return false;
    }
    dir_.WriteFile("db/test.ndb", korvelin::testing::EicarSignatureDatabase());
    dir_.MakeDir("tmp");
    const std::string config = lines + "\n" +
                               "DatabaseDirectory " + dir_.Host("db") + "\n" +
                               "TemporaryDirectory " + dir_.Host("tmp") + "\n" +
                               "Foreground yes\n"
                               "LogFile " + dir_.Host("clamd.log") + "\n"
                               "SelfCheck 0\n";
    dir_.WriteFile("clamd.conf", config);
    korvelin::testing::ChildRequest request;
    request.argv = {*program, "--foreground", "--config-file=" + dir_.Host("clamd.conf")};
    request.input = "";
    process_ = korvelin::testing::Child::Start(request, error);
    if (!process_) return false;
    // Until it answers, ends at start, or a deadline passes. It gives no sign
    // of being ready, so it is asked again after a short pause.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      if (Answers()) return true;
      if (process_->WaitForEnd(20)) {
        const korvelin::testing::ChildResult ended = process_->Result();
        error = ended.start_errno != 0 ? "clamd could not start: " + std::string(std::strerror(ended.start_errno))
                                       : "clamd ended at start: " + ended.output;
        process_.reset();
        return false;
      }
    }
    error = "clamd did not answer in time: " + process_->Result().output;
    Stop();
    return false;
  }

  bool Answers() const {
    const int fd = socket(tcp_port_ != 0 ? AF_INET : AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un unix_address{};
    unix_address.sun_family = AF_UNIX;
    const std::string path = SocketPath();
    std::memcpy(unix_address.sun_path, path.data(), std::min(path.size(), sizeof unix_address.sun_path - 1));
    sockaddr_in tcp_address{};
    tcp_address.sin_family = AF_INET;
    tcp_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    tcp_address.sin_port = htons(tcp_port_);
    const sockaddr* address = tcp_port_ != 0 ? reinterpret_cast<const sockaddr*>(&tcp_address)
                                             : reinterpret_cast<const sockaddr*>(&unix_address);
    const socklen_t length = tcp_port_ != 0 ? sizeof tcp_address : sizeof unix_address;
    bool pong = false;
    if (connect(fd, address, length) == 0 && send(fd, "zPING", 6, MSG_NOSIGNAL) == 6) {
      timeval limit{5, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      char reply[8] = {};
      pong = recv(fd, reply, sizeof reply - 1, MSG_WAITALL) == 5 && std::string(reply, 4) == "PONG";
    }
    close(fd);
    return pong;
  }

  korvelin::testing::TempDir dir_;
  std::unique_ptr<korvelin::testing::Child> process_;
  uint16_t tcp_port_ = 0;
};

// Starts a daemon for the test or skips it when there is none to start.
#define KORVELIN_START_DAEMON(daemon, limits)                                    \
  do {                                                                           \
    if (!::korvelin::scan::testing::TestDaemon::FindProgram())                   \
      GTEST_SKIP() << "clamd is not installed";                                  \
    std::string daemon_error;                                                    \
    ASSERT_TRUE((daemon).Start((limits), daemon_error)) << daemon_error;         \
  } while (0)

}  // namespace korvelin::scan::testing
