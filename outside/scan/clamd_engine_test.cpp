#include "outside/scan/clamd_engine.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/scan/eicar.h"
#include "tests/support/scan/clamd_test_daemon.h"
#include "outside/scan/virus_scan.h"
#include "tests/support/temp_dir.h"

namespace korvelin::scan {
namespace {

// A daemon that plays a script: for each connection in turn it reads the whole
// request and then answers, closes without a word, or says nothing at all.
class FakeDaemon {
 public:
  struct Turn {
    enum class Act { kAnswer, kClose, kSilence };
    Act act = Act::kAnswer;
    std::string answer;  // sent with its NUL
  };
  static Turn Answer(std::string text) { return {Turn::Act::kAnswer, std::move(text)}; }
  static Turn Close() { return {Turn::Act::kClose, {}}; }
  static Turn Silence() { return {Turn::Act::kSilence, {}}; }
  // What a well-configured daemon answers while the engine opens.
  static std::vector<Turn> Opening() {
    return {Answer("PONG"), Answer("stream: Heuristics.Encrypted.Zip FOUND"),
            Answer("stream: Heuristics.Limits.Exceeded.MaxRecursion FOUND")};
  }

  FakeDaemon(const std::string& path, std::vector<Turn> turns) : turns_(std::move(turns)) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
    EXPECT_EQ(bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(listener_, 8), 0);
    thread_ = std::thread([this] { Serve(); });
  }
  // The same on a TCP port of the loopback address, chosen by the system.
  struct Loopback {};
  FakeDaemon(Loopback, std::vector<Turn> turns) : turns_(std::move(turns)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    EXPECT_EQ(getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port = ntohs(address.sin_port);
    EXPECT_EQ(listen(listener_, 8), 0);
    thread_ = std::thread([this] { Serve(); });
  }
  uint16_t port = 0;
  ~FakeDaemon() {
    Finish();
    close(listener_);
  }
  // Waits for the script to end; what it saw may be read after this.
  void Finish() {
    if (thread_.joinable()) thread_.join();
  }
  FakeDaemon(const FakeDaemon&) = delete;
  FakeDaemon& operator=(const FakeDaemon&) = delete;

  // The commands received, in order ("zPING", "zINSTREAM", "zFILDES").
  std::vector<std::string> commands;
  std::vector<size_t> stream_sizes;  // bytes streamed with each zINSTREAM
  int descriptors_received = 0;

 private:
  // Every wait is bounded, so a client that never comes cannot hang the test.
  static bool Readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 5000) > 0;
  }
  static bool ReadExactly(int fd, char* out, size_t size) {
    while (size > 0) {
      if (!Readable(fd)) return false;
      const ssize_t got = recv(fd, out, size, 0);
      if (got <= 0) return false;
      out += got;
      size -= static_cast<size_t>(got);
    }
    return true;
  }

  void ReadRequest(int fd) {
    std::string command;
    char c = 1;
    while (c != '\0' && command.size() < 64 && ReadExactly(fd, &c, 1))
      if (c != '\0') command.push_back(c);
    commands.push_back(command);
    if (command == "zINSTREAM") {
      size_t total = 0;
      for (;;) {
        unsigned char header[4];
        if (!ReadExactly(fd, reinterpret_cast<char*>(header), 4)) break;
        const uint32_t size = (uint32_t{header[0]} << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
        if (size == 0) break;
        std::string chunk(size, '\0');
        if (!ReadExactly(fd, chunk.data(), size)) break;
        total += size;
      }
      stream_sizes.push_back(total);
    } else if (command == "zFILDES") {
      char byte = 0;
      iovec part{&byte, 1};
      alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
      msghdr message{};
      message.msg_iov = &part;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
      if (Readable(fd) && recvmsg(fd, &message, MSG_CMSG_CLOEXEC) == 1) {
        for (cmsghdr* h = CMSG_FIRSTHDR(&message); h != nullptr; h = CMSG_NXTHDR(&message, h)) {
          if (h->cmsg_type != SCM_RIGHTS) continue;
          int passed = -1;
          std::memcpy(&passed, CMSG_DATA(h), sizeof passed);
          ++descriptors_received;
          close(passed);
        }
      }
    }
  }

  void Serve() {
    for (const Turn& turn : turns_) {
      if (!Readable(listener_)) return;
      const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      ReadRequest(fd);
      if (turn.act == Turn::Act::kAnswer) {
        const std::string bytes = turn.answer + std::string(1, '\0');
        (void)send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      } else if (turn.act == Turn::Act::kSilence) {
        char sink;
        (void)Readable(fd);  // until the client gives up and closes
        (void)recv(fd, &sink, 1, 0);
      }
      close(fd);
    }
  }

  std::vector<Turn> turns_;
  int listener_ = -1;
  std::thread thread_;
};

class ClamdFakeTest : public ::testing::Test {
 protected:
  ClamdFakeTest() {
    dir_.WriteFile("work/ONE.TXT", "one\r\n");
    dir_.WriteFile("work/TWO.TXT", "two\r\n");
    settings_.address.path = dir_.Host("clamd.sock");
    settings_.reply_timeout_ms = 50;  // only the silent daemon ever waits this long
  }

  std::vector<FakeDaemon::Turn> Script(std::vector<FakeDaemon::Turn> files) const {
    std::vector<FakeDaemon::Turn> turns = FakeDaemon::Opening();
    turns.insert(turns.end(), files.begin(), files.end());
    return turns;
  }

  korvelin::testing::TempDir dir_;
  ClamdSettings settings_;
};

TEST_F(ClamdFakeTest, EveryAnswerButAWellFormedCleanOneIsNoPass) {
  struct Case {
    FakeDaemon::Turn turn;
    FileVerdict::Kind kind;
    const char* detail;
  };
  const Case cases[] = {
      {FakeDaemon::Answer("fd[7]: OK"), FileVerdict::Kind::kClean, ""},
      {FakeDaemon::Answer("fd[7]: Eicar-Test-Signature FOUND"), FileVerdict::Kind::kInfected, "Eicar-Test-Signature"},
      {FakeDaemon::Answer("fd[7]: Heuristics.Encrypted.Zip FOUND"), FileVerdict::Kind::kNotFullyScanned,
       "encrypted content"},
      {FakeDaemon::Answer("fd[7]: Can't open file or directory ERROR"), FileVerdict::Kind::kEngineError,
       "the virus daemon reports: Can't open file or directory"},
      {FakeDaemon::Answer("fd[7]: OK OK"), FileVerdict::Kind::kEngineError,
       "unexpected answer from the virus daemon: \"fd[7]: OK OK\""},
      {FakeDaemon::Answer(""), FileVerdict::Kind::kEngineError, "the virus daemon gave an empty answer"},
      {FakeDaemon::Close(), FileVerdict::Kind::kEngineError,
       "failed: it closed the connection without an answer"},
      {FakeDaemon::Silence(), FileVerdict::Kind::kEngineError, "failed: it gave no answer within 50 ms"},
  };
  for (const Case& c : cases) {
    const std::string socket = dir_.Host("clamd.sock");
    unlink(socket.c_str());
    FakeDaemon daemon(socket, Script({c.turn}));
    EngineOpening opening = OpenClamdEngine(settings_);
    ASSERT_TRUE(opening.engine) << opening.error;
    const FileVerdict verdict = opening.engine->ScanFile(dir_.Host("work/ONE.TXT"));
    EXPECT_EQ(verdict.kind, c.kind) << c.turn.answer;
    EXPECT_NE(verdict.detail.find(c.detail), std::string::npos) << verdict.detail;
  }
}

// A daemon that does not answer: the report says at once what SCAN waits
// for and for how long at most; one that answers says nothing of the kind.
TEST_F(ClamdFakeTest, ASlowDaemonIsNamedWithTheLongestWait) {
  std::vector<std::string> told;
  settings_.reply_timeout_ms = 400;
  settings_.waiting_notice_after_ms = 20;
  settings_.on_waiting = [&told](const std::string& line) { told.push_back(line); };
  {
    FakeDaemon silent(dir_.Host("clamd.sock"), {FakeDaemon::Silence()});
    EngineOpening opening = OpenClamdEngine(settings_);
    EXPECT_FALSE(opening.engine);
    EXPECT_NE(opening.error.find("it gave no answer within 400 ms"), std::string::npos) << opening.error;
  }
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], "Waiting for the virus daemon at " + dir_.Host("clamd.sock") + " to answer: at most 400 ms");

  told.clear();
  unlink(dir_.Host("clamd.sock").c_str());
  settings_.waiting_notice_after_ms = 60000;  // longer than any answer of this daemon takes
  FakeDaemon prompt(dir_.Host("clamd.sock"), Script({FakeDaemon::Answer("fd[7]: OK")}));
  EngineOpening opening = OpenClamdEngine(settings_);
  ASSERT_TRUE(opening.engine) << opening.error;
  EXPECT_EQ(opening.engine->ScanFile(dir_.Host("work/ONE.TXT")).kind, FileVerdict::Kind::kClean);
  EXPECT_TRUE(told.empty());
}

TEST_F(ClamdFakeTest, FilesGoAsDescriptorsOnAUnixSocketAndAsStreamsWhenAsked) {
  for (ClamdTransfer transfer : {ClamdTransfer::kDescriptor, ClamdTransfer::kStream}) {
    const std::string socket = dir_.Host("clamd.sock");
    unlink(socket.c_str());
    FakeDaemon daemon(socket, Script({FakeDaemon::Answer("x: OK")}));
    settings_.transfer = transfer;
    EngineOpening opening = OpenClamdEngine(settings_);
    ASSERT_TRUE(opening.engine) << opening.error;
    EXPECT_EQ(opening.engine->ScanFile(dir_.Host("work/ONE.TXT")).kind, FileVerdict::Kind::kClean);
    daemon.Finish();
    const bool stream = transfer == ClamdTransfer::kStream;
    EXPECT_EQ(daemon.commands, (std::vector<std::string>{"zPING", "zINSTREAM", "zINSTREAM",
                                                         stream ? "zINSTREAM" : "zFILDES"}));
    // The two probes, and the file itself when streamed.
    ASSERT_EQ(daemon.stream_sizes.size(), stream ? 3u : 2u);
    if (stream) {
      EXPECT_EQ(daemon.stream_sizes[2], 5u);
    }
    EXPECT_EQ(daemon.descriptors_received, stream ? 0 : 1);
  }
}

TEST_F(ClamdFakeTest, OverTcpFilesAreAlwaysStreamed) {
  FakeDaemon daemon(FakeDaemon::Loopback{}, Script({FakeDaemon::Answer("stream: Eicar-Test-Signature FOUND")}));
  settings_.address.kind = ClamdAddress::Kind::kTcp;
  settings_.address.host = "127.0.0.1";
  settings_.address.port = daemon.port;
  settings_.transfer = ClamdTransfer::kDescriptor;  // not possible over TCP
  EngineOpening opening = OpenClamdEngine(settings_);
  ASSERT_TRUE(opening.engine) << opening.error;
  const FileVerdict verdict = opening.engine->ScanFile(dir_.Host("work/TWO.TXT"));
  EXPECT_EQ(verdict.kind, FileVerdict::Kind::kInfected);
  daemon.Finish();
  EXPECT_EQ(daemon.commands.back(), "zINSTREAM");
  EXPECT_EQ(daemon.stream_sizes.back(), 5u);
}

TEST_F(ClamdFakeTest, ADaemonThatCallsWhatItCannotScanCleanIsRefused) {
  struct Case {
    std::vector<FakeDaemon::Turn> turns;
    const char* error;
  };
  const Case cases[] = {
      {{FakeDaemon::Answer("PONG"), FakeDaemon::Answer("stream: OK")},
       "calls content it cannot scan clean; it needs AlertEncrypted yes"},
      {{FakeDaemon::Answer("PONG"), FakeDaemon::Answer("stream: Heuristics.Encrypted.Zip FOUND"),
        FakeDaemon::Answer("stream: OK")},
       "calls content it cannot scan clean; it needs AlertExceedsMax yes"},
      {{FakeDaemon::Answer("PONG"), FakeDaemon::Answer("stream: Broken.Zip FOUND")}, "fails a check: Broken.Zip"},
      {{FakeDaemon::Answer("PING")}, "gives an unexpected answer to a ping"},
      {{FakeDaemon::Close()}, "failed: it closed the connection without an answer"},
      {{}, "cannot be reached: no socket there"},
  };
  for (const Case& c : cases) {
    const std::string socket = dir_.Host("clamd.sock");
    unlink(socket.c_str());
    std::optional<FakeDaemon> daemon;
    if (!c.turns.empty()) daemon.emplace(socket, c.turns);
    EngineOpening opening = OpenClamdEngine(settings_);
    EXPECT_FALSE(opening.engine);
    EXPECT_NE(opening.error.find(c.error), std::string::npos) << opening.error;
  }
}

TEST_F(ClamdFakeTest, ADaemonLostMidRunFailsEveryLaterFileAtOnce) {
  FakeDaemon daemon(settings_.address.path, Script({FakeDaemon::Answer("fd[3]: OK"), FakeDaemon::Close()}));
  EngineOpening opening = OpenClamdEngine(settings_);
  ASSERT_TRUE(opening.engine) << opening.error;
  EXPECT_EQ(opening.engine->ScanFile(dir_.Host("work/ONE.TXT")).kind, FileVerdict::Kind::kClean);
  const FileVerdict lost = opening.engine->ScanFile(dir_.Host("work/TWO.TXT"));
  EXPECT_EQ(lost.kind, FileVerdict::Kind::kEngineError);
  daemon.Finish();
  // No new connection is tried: the script has ended and nobody listens.
  const FileVerdict later = opening.engine->ScanFile(dir_.Host("work/ONE.TXT"));
  EXPECT_EQ(later.kind, FileVerdict::Kind::kEngineError);
  EXPECT_EQ(later.detail, lost.detail);
  EXPECT_EQ(daemon.commands.size(), 5u);
}

TEST_F(ClamdFakeTest, SeveralFilesInFlightKeepTheirOrder) {
  std::vector<std::string> paths;
  for (int i = 0; i < 7; ++i) {
    paths.push_back(dir_.Host("work/F" + std::to_string(i) + ".TXT"));
    dir_.WriteFile("work/F" + std::to_string(i) + ".TXT", "file\r\n");
  }
  paths.insert(paths.begin() + 2, dir_.Host("work/MISSING.TXT"));  // settled without the daemon
  FakeDaemon daemon(settings_.address.path,
                    Script({FakeDaemon::Answer("fd[5]: OK"), FakeDaemon::Answer("fd[5]: A FOUND"),
                            FakeDaemon::Answer("fd[5]: OK"), FakeDaemon::Answer("fd[5]: B FOUND"),
                            FakeDaemon::Answer("fd[5]: OK"), FakeDaemon::Answer("fd[5]: C FOUND"),
                            FakeDaemon::Close()}));
  EngineOpening opening = OpenClamdEngine(settings_);
  ASSERT_TRUE(opening.engine) << opening.error;
  const std::vector<FileVerdict> verdicts = opening.engine->ScanFiles(paths);
  ASSERT_EQ(verdicts.size(), 8u);
  const std::vector<std::string> details = {"", "A", "No such file or directory", "", "B", "", "C", ""};
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(verdicts[i].detail.substr(0, details[i].size()), details[i]) << i;
  EXPECT_EQ(verdicts[2].kind, FileVerdict::Kind::kUnreadable);
  EXPECT_EQ(verdicts[7].kind, FileVerdict::Kind::kEngineError);  // the daemon closed without an answer
  EXPECT_NE(verdicts[7].detail.find("closed the connection"), std::string::npos);
}

TEST_F(ClamdFakeTest, OurOwnSizeLimitAndUnreadableFilesNeedNoDaemon) {
  dir_.WriteFile("work/BIG.BIN", std::string(5000, 'b'));
  ASSERT_EQ(symlink(dir_.Host("work/ONE.TXT").c_str(), dir_.Host("work/LINK.TXT").c_str()), 0);
  settings_.max_file_size_bytes = 4096;
  FakeDaemon daemon(settings_.address.path, FakeDaemon::Opening());
  EngineOpening opening = OpenClamdEngine(settings_);
  ASSERT_TRUE(opening.engine) << opening.error;
  const FileVerdict big = opening.engine->ScanFile(dir_.Host("work/BIG.BIN"));
  EXPECT_EQ(big.kind, FileVerdict::Kind::kNotFullyScanned);
  EXPECT_EQ(big.detail, "larger than the file size limit");
  const FileVerdict link = opening.engine->ScanFile(dir_.Host("work/LINK.TXT"));
  EXPECT_EQ(link.kind, FileVerdict::Kind::kUnreadable);
  EXPECT_EQ(link.detail, "a link, not followed");
  daemon.Finish();
  EXPECT_EQ(daemon.commands.size(), 3u);
}

// Against the real daemon, started by the test with the tiny test database.
class ClamdDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KORVELIN_START_DAEMON(daemon_, limits_);
    settings_.address.path = daemon_.SocketPath();
  }

  std::unique_ptr<ScanEngine> Open(ClamdTransfer transfer) {
    settings_.transfer = transfer;
    EngineOpening opening = OpenClamdEngine(settings_);
    EXPECT_TRUE(opening.engine) << opening.error;
    return std::move(opening.engine);
  }

  testing::DaemonLimits limits_;  // 256K per file, 512K per stream
  testing::TestDaemon daemon_;
  korvelin::testing::TempDir dir_;
  ClamdSettings settings_;
};

TEST_F(ClamdDaemonTest, VerdictsThroughDescriptorsAndStreams) {
  dir_.WriteFile("files/eicar.com", korvelin::testing::EicarTestText());
  dir_.WriteFile("files/wrapped.bin", std::string(3000, 'a') + korvelin::testing::EicarTestText());
  dir_.WriteFile("files/clean.txt", "Nothing to see here.\r\n");
  dir_.WriteFile("files/empty.txt", "");
  dir_.WriteFile("files/secret.zip", EncryptedArchiveProbe());
  dir_.WriteFile("files/big.bin", std::string(300 * 1024, 'b'));
  dir_.WriteFile("files/huge.bin", std::string(600 * 1024, 'h'));
  struct Case {
    const char* file;
    FileVerdict::Kind kind;
    const char* detail;
  };
  const Case cases[] = {
      {"files/eicar.com", FileVerdict::Kind::kInfected, "Eicar-Test-Signature.UNOFFICIAL"},
      {"files/wrapped.bin", FileVerdict::Kind::kInfected, "Eicar-Test-Signature.UNOFFICIAL"},
      {"files/clean.txt", FileVerdict::Kind::kClean, ""},
      {"files/empty.txt", FileVerdict::Kind::kClean, ""},
      {"files/secret.zip", FileVerdict::Kind::kNotFullyScanned, "encrypted content"},
      {"files/big.bin", FileVerdict::Kind::kNotFullyScanned, "larger than the file size limit"},
  };
  for (ClamdTransfer transfer : {ClamdTransfer::kDescriptor, ClamdTransfer::kStream}) {
    auto engine = Open(transfer);
    ASSERT_TRUE(engine);
    for (const Case& c : cases) {
      const FileVerdict verdict = engine->ScanFile(dir_.Host(c.file));
      EXPECT_EQ(verdict.kind, c.kind) << c.file;
      EXPECT_EQ(verdict.detail, c.detail) << c.file;
    }
  }
  // A stream longer than the daemon takes is cut off by it, and said so.
  const FileVerdict huge = Open(ClamdTransfer::kStream)->ScanFile(dir_.Host("files/huge.bin"));
  EXPECT_EQ(huge.kind, FileVerdict::Kind::kNotFullyScanned);
  EXPECT_EQ(huge.detail, "larger than the virus daemon's stream limit");
}

class StringReport final : public ReportWriter {
 public:
  void Write(std::string_view bytes) override { text += bytes; }
  std::string text;
};

// Stops the daemon after the first file, as if it ended in the middle of a run.
class StopAfterFirst final : public ScanEngine {
 public:
  StopAfterFirst(std::unique_ptr<ScanEngine> inner, testing::TestDaemon& daemon)
      : inner_(std::move(inner)), daemon_(daemon) {}
  FileVerdict ScanFile(const std::string& host_path) override {
    FileVerdict verdict = inner_->ScanFile(host_path);
    daemon_.Stop();
    return verdict;
  }

 private:
  std::unique_ptr<ScanEngine> inner_;
  testing::TestDaemon& daemon_;
};

TEST_F(ClamdDaemonTest, ADaemonStoppedMidRunIsNoPass) {
  korvelin::testing::TempDrives drives("C");
  drives.dir().WriteFile("C/KO1/A.TXT", "a\r\n");
  drives.dir().WriteFile("C/KO1/B.TXT", "b\r\n");
  drives.dir().WriteFile("C/KO1/C.TXT", "c\r\n");
  const DosHost host = drives.MakeHost();
  ScanOptions options;
  options.target = "C:\\KO1";
  StringReport report;
  const int level = ScanTarget(host, options, [&] {
    EngineOpening opening = OpenClamdEngine(settings_);
    if (opening.engine) opening.engine = std::make_unique<StopAfterFirst>(std::move(opening.engine), daemon_);
    return opening;
  }, report);
  EXPECT_EQ(level, kAbnormal);
  const std::string lost = "the virus daemon at " + daemon_.SocketPath() + " cannot be reached: ";
  EXPECT_NE(report.text.find("Could not scan C:\\KO1\\B.TXT: " + lost), std::string::npos) << report.text;
  EXPECT_NE(report.text.find("Could not scan C:\\KO1\\C.TXT: " + lost), std::string::npos) << report.text;
  EXPECT_NE(report.text.find("Files scanned: 3, infected: 0, not scanned fully: 2"), std::string::npos) << report.text;
}

// The example settings for a board's one daemon: each alert setting is what
// keeps the daemon from calling unscanned content clean, so a daemon set up
// without it, over TCP as the nodes reach it, is refused.
TEST(ClamdExampleSettingsTest, EachAlertSettingIsNeeded) {
  if (!testing::TestDaemon::FindProgram()) GTEST_SKIP() << "clamd is not installed";
  std::ifstream file(std::string(KORVELIN_SOURCE_DIR) + "/examples/clamd-korvelin.conf");
  std::stringstream read;
  read << file.rdbuf();
  const std::string example = read.str();
  struct Case {
    const char* line;         // the example's line
    const char* replacement;  // what the daemon gets instead
    const char* named_in_refusal;
  };
  const Case cases[] = {
      {"AlertEncrypted yes", "AlertEncrypted no", "AlertEncrypted yes"},
      {"AlertExceedsMax yes", "AlertExceedsMax no", "AlertExceedsMax yes"},
      {"MaxRecursion 17", "MaxRecursion 100", "MaxRecursion below 60"},
      {"", "", nullptr},  // the example as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.replacement);
    std::string settings = example;
    if (c.line[0] != '\0') {
      const size_t at = settings.find(std::string("\n") + c.line + "\n");
      ASSERT_NE(at, std::string::npos) << example;
      settings.replace(at + 1, std::strlen(c.line), c.replacement);
    }
    testing::TestDaemon daemon;
    std::string error;
    ASSERT_TRUE(daemon.StartOnLoopback(settings, error)) << error;
    ClamdSettings clamd;
    clamd.address.kind = ClamdAddress::Kind::kTcp;
    clamd.address.host = "127.0.0.1";
    clamd.address.port = daemon.TcpPort();
    const EngineOpening opening = OpenClamdEngine(clamd);
    if (c.named_in_refusal == nullptr) {
      EXPECT_TRUE(opening.engine) << opening.error;
    } else {
      EXPECT_FALSE(opening.engine);
      EXPECT_NE(opening.error.find(c.named_in_refusal), std::string::npos) << opening.error;
    }
  }
}

}  // namespace
}  // namespace korvelin::scan
