#include "platform/host_socket.h"

#include <gtest/gtest.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/host_io.h"
#include "tests/support/temp_dir.h"

namespace korvelin {
namespace {

// A listening Unix socket in a temporary directory.
class Listener {
 public:
  Listener() : path_(dir_.Host("sock")) {
    fd_.Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path_.data(), path_.size());
    EXPECT_EQ(bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd_.get(), 4), 0);
  }
  const std::string& path() const { return path_; }
  UniqueFd Accept() { return UniqueFd(accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC)); }

 private:
  testing::TempDir dir_;
  std::string path_;
  UniqueFd fd_;
};

TEST(HostSocketTest, AUnixConnectionCarriesBytesBothWaysAndNeverWaits) {
  Listener listener;
  auto client = ConnectUnixSocket(listener.path(), 1000);
  ASSERT_TRUE(client.ok()) << client.error().Text();
  UniqueFd server = listener.Accept();
  ASSERT_TRUE(server.valid());

  char buffer[16] = {};
  EXPECT_TRUE(ReceiveSome(client->get(), buffer, sizeof buffer).error().WouldBlock());
  EXPECT_FALSE(WaitUntilReady(client->get(), Readiness::kReadable, 0).value());
  EXPECT_EQ(SendSome(client->get(), "zPING").value(), 5u);
  EXPECT_EQ(ReadFully(server.get(), buffer, 5).value(), 5u);
  ASSERT_TRUE(WriteFully(server.get(), "PONG", 4).ok());
  EXPECT_TRUE(WaitUntilReady(client->get(), Readiness::kReadable, 10000).value());
  EXPECT_EQ(ReceiveSome(client->get(), buffer, sizeof buffer).value(), 4u);
  EXPECT_EQ(std::string(buffer, 4), "PONG");
  server.Reset();
  EXPECT_TRUE(WaitUntilReady(client->get(), Readiness::kReadable, 10000).value());
  EXPECT_EQ(ReceiveSome(client->get(), buffer, sizeof buffer).value(), 0u);  // closed
}

TEST(HostSocketTest, ADescriptorHandedOverReadsTheSameFile) {
  Listener listener;
  auto client = ConnectUnixSocket(listener.path(), 1000);
  ASSERT_TRUE(client.ok());
  UniqueFd server = listener.Accept();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);
  ASSERT_TRUE(SendDescriptor(client->get(), read_end.get()).ok());

  char byte = 0;
  iovec part{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  ASSERT_EQ(recvmsg(server.get(), &message, 0), 1);
  int passed = -1;
  std::memcpy(&passed, CMSG_DATA(CMSG_FIRSTHDR(&message)), sizeof passed);
  UniqueFd received(passed);
  ASSERT_TRUE(WriteFully(write_end.get(), "x", 1).ok());
  char got = 0;
  EXPECT_EQ(ReadFully(received.get(), &got, 1).value(), 1u);
  EXPECT_EQ(got, 'x');
}

TEST(HostSocketTest, FailedConnectionsSayWhy) {
  testing::TempDir dir;
  EXPECT_EQ(ConnectUnixSocket(dir.Host("none"), 1000).error().code, ENOENT);
  EXPECT_EQ(ConnectUnixSocket(std::string(200, 'x'), 1000).error().code, ENAMETOOLONG);
  const auto unknown = ResolveTcp("no-such-host.invalid", 3310);
  ASSERT_FALSE(unknown.ok());
  EXPECT_NE(unknown.error().text, nullptr);  // the resolver's own words
  const auto local = ResolveTcp("127.0.0.1", 1);
  ASSERT_TRUE(local.ok());
  ASSERT_FALSE(local->empty());
}

}  // namespace
}  // namespace korvelin
