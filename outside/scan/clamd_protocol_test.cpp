#include "outside/scan/clamd_protocol.h"

#include <gtest/gtest.h>

#include "outside/scan/clam_engine.h"
#include "tests/support/escaped.h"
#include "tests/support/scan/eicar.h"
#include "tests/support/temp_dir.h"

namespace korvelin::scan {
namespace {

using Kind = FileVerdict::Kind;

TEST(ClamdReplyTest, OnlyAWellFormedOkIsClean) {
  struct Case {
    std::string reply;
    Kind kind;
    std::string detail;
  };
  const Case cases[] = {
      {"stream: OK", Kind::kClean, ""},
      {"fd[12]: OK", Kind::kClean, ""},
      {"stream: Eicar-Test-Signature.UNOFFICIAL FOUND", Kind::kInfected, "Eicar-Test-Signature.UNOFFICIAL"},
      {"fd[12]: Win.Test.Name-1 FOUND", Kind::kInfected, "Win.Test.Name-1"},
      {"stream: Heuristics.Zip.OverlappingFiles FOUND", Kind::kInfected, "Heuristics.Zip.OverlappingFiles"},
      {"stream: Heuristics.Limits.Exceeded.MaxFileSize FOUND", Kind::kNotFullyScanned,
       "larger than the file size limit"},
      {"stream: Heuristics.Limits.Exceeded.MaxScanTime FOUND", Kind::kNotFullyScanned,
       "took longer than the scan time limit"},
      {"stream: Heuristics.Limits.Exceeded.Other FOUND", Kind::kNotFullyScanned, "over a scan limit (Other)"},
      {"stream: Heuristics.Encrypted.RAR FOUND", Kind::kNotFullyScanned, "encrypted content"},
      {"INSTREAM size limit exceeded. ERROR", Kind::kNotFullyScanned, "larger than the virus daemon's stream limit"},
      {"fd[12]: Time limit reached ERROR", Kind::kNotFullyScanned, "took longer than the scan time limit"},
      {"fd[12]: CL_EMAXFILES ERROR", Kind::kNotFullyScanned, "over a scan limit"},
      {"fd[12]: lstat() failed: No such file ERROR", Kind::kEngineError,
       "the virus daemon reports: lstat() failed: No such file"},
      {"stream: ERROR", Kind::kEngineError, "the virus daemon reports: an error"},
      {"UNKNOWN COMMAND", Kind::kEngineError, "unexpected answer from the virus daemon: \"UNKNOWN COMMAND\""},
      {"COMMAND READ TIMED OUT", Kind::kEngineError,
       "unexpected answer from the virus daemon: \"COMMAND READ TIMED OUT\""},
      {"Some failure ERROR", Kind::kEngineError, "the virus daemon reports: Some failure"},
      // Garbled, truncated or hostile answers.
      {"", Kind::kEngineError, "the virus daemon gave an empty answer"},
      {"OK", Kind::kEngineError, "unexpected answer from the virus daemon: \"OK\""},
      {"stream: ", Kind::kEngineError, "unexpected answer from the virus daemon: \"stream: \""},
      {"stream: O", Kind::kEngineError, "unexpected answer from the virus daemon: \"stream: O\""},
      {"stream:OK", Kind::kEngineError, "unexpected answer from the virus daemon: \"stream:OK\""},
      {": OK", Kind::kEngineError, "unexpected answer from the virus daemon: \": OK\""},
      {"a b: OK", Kind::kEngineError, "unexpected answer from the virus daemon: \"a b: OK\""},
      {"stream: OK OK", Kind::kEngineError, "unexpected answer from the virus daemon: \"stream: OK OK\""},
      {"stream: FOUND", Kind::kEngineError, "unexpected answer from the virus daemon: \"stream: FOUND\""},
      {"stream:  FOUND", Kind::kEngineError, "unexpected answer from the virus daemon: \"stream:  FOUND\""},
      {"stream: OK\nstream: Evil FOUND", Kind::kEngineError, "the virus daemon's answer is garbled"},
      {std::string("stream: OK\0x", 12), Kind::kEngineError, "the virus daemon's answer is garbled"},
      {"stream: \x1b[2J FOUND", Kind::kEngineError, "the virus daemon's answer is garbled"},
      {"stream: " + std::string(2000, 'A') + " FOUND", Kind::kEngineError, "the virus daemon's answer is too long"},
      {"x" + std::string(100, 'y'), Kind::kEngineError,
       "unexpected answer from the virus daemon: \"x" + std::string(79, 'y') + "...\""},
  };
  for (const Case& c : cases) {
    const FileVerdict verdict = ParseClamdReply(c.reply);
    EXPECT_EQ(verdict.kind, c.kind) << korvelin::testing::Escaped(c.reply);
    EXPECT_EQ(verdict.detail, c.detail) << korvelin::testing::Escaped(c.reply);
  }
}

TEST(ClamdAddressTest, SocketPathsAndHostPorts) {
  struct Case {
    std::string text;
    bool valid;
    ClamdAddress::Kind kind;
    std::string path_or_host;
    uint16_t port;
    std::string described;
  };
  using K = ClamdAddress::Kind;
  const Case cases[] = {
      {"/run/clamav/clamd.ctl", true, K::kUnixSocket, "/run/clamav/clamd.ctl", 0, "/run/clamav/clamd.ctl"},
      {"unix:/tmp/c.sock", true, K::kUnixSocket, "/tmp/c.sock", 0, "/tmp/c.sock"},
      {"localhost:3310", true, K::kTcp, "localhost", 3310, "localhost:3310"},
      {"tcp:127.0.0.1:3310", true, K::kTcp, "127.0.0.1", 3310, "127.0.0.1:3310"},
      {"[::1]:3310", true, K::kTcp, "::1", 3310, "[::1]:3310"},
      {"/" + std::string(106, 'a'), true, K::kUnixSocket, "/" + std::string(106, 'a'), 0, ""},
      {"/" + std::string(107, 'a'), false, K::kUnixSocket, "", 0, ""},
      {"unix:relative.sock", false, K::kUnixSocket, "", 0, ""},
      {"relative.sock", false, K::kUnixSocket, "", 0, ""},
      {"localhost", false, K::kUnixSocket, "", 0, ""},
      {"localhost:", false, K::kUnixSocket, "", 0, ""},
      {":3310", false, K::kUnixSocket, "", 0, ""},
      {"localhost:0", false, K::kUnixSocket, "", 0, ""},
      {"localhost:65536", false, K::kUnixSocket, "", 0, ""},
      {"localhost:33x", false, K::kUnixSocket, "", 0, ""},
      {"localhost:-1", false, K::kUnixSocket, "", 0, ""},
      {"::1:3310", false, K::kUnixSocket, "", 0, ""},
      {"[::1]3310", false, K::kUnixSocket, "", 0, ""},
      {"bad host:3310", false, K::kUnixSocket, "", 0, ""},
      {std::string("/tmp/a\0b", 8), false, K::kUnixSocket, "", 0, ""},
  };
  for (const Case& c : cases) {
    std::string problem;
    auto address = ParseClamdAddress(c.text, problem);
    ASSERT_EQ(address.has_value(), c.valid) << korvelin::testing::Escaped(c.text);
    if (!address) {
      EXPECT_FALSE(problem.empty());
      continue;
    }
    EXPECT_EQ(address->kind, c.kind) << c.text;
    EXPECT_EQ(c.kind == K::kTcp ? address->host : address->path, c.path_or_host);
    EXPECT_EQ(address->port, c.port);
    if (!c.described.empty()) {
      EXPECT_EQ(DescribeClamdAddress(*address), c.described);
    }
  }
}

TEST(ClamdStreamTest, ChunkHeadersAreInNetworkOrder) {
  EXPECT_EQ(StreamChunkHeader(0), std::string("\0\0\0\0", 4));
  EXPECT_EQ(StreamChunkHeader(0x01020304), "\x01\x02\x03\x04");
  EXPECT_EQ(StreamChunkHeader(65536), std::string("\0\x01\0\0", 4));
}

// The probes must cause the alerts they stand for in the engine itself.
TEST(ClamdProbeTest, TheEngineAlertsOnEachProbe) {
  korvelin::testing::TempDir dir;
  dir.WriteFile("TEST.NDB", korvelin::testing::EicarSignatureDatabase());
  dir.WriteFile("encrypted.zip", EncryptedArchiveProbe());
  dir.WriteFile("nested.zip", DeeplyNestedArchiveProbe());
  EngineOpening opening = OpenClamEngine(dir.Host("TEST.NDB"), ScanLimits{});
  ASSERT_TRUE(opening.engine) << opening.error;
  const FileVerdict encrypted = opening.engine->ScanFile(dir.Host("encrypted.zip"));
  EXPECT_EQ(encrypted.kind, Kind::kNotFullyScanned);
  EXPECT_EQ(encrypted.detail, "encrypted content");
  const FileVerdict nested = opening.engine->ScanFile(dir.Host("nested.zip"));
  EXPECT_EQ(nested.kind, Kind::kNotFullyScanned);
  EXPECT_EQ(nested.detail, "nested deeper than the limit");
  EXPECT_LT(DeeplyNestedArchiveProbe().size(), 16u * 1024);
}

}  // namespace
}  // namespace korvelin::scan
