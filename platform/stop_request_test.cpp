/*
 * Tests the process-wide stop flag and the arming of signal handlers. Code that must end the
 * process, or that changes how SIGPIPE is handled, runs in a death-test child so the test process
 * keeps its own handling.
 */
#include "platform/stop_request.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace korvelin {
namespace {

class StopRequestTest : public ::testing::Test {
 protected:
  // Both the flag and the saved actions outlive a test; without this, the next test would start
  // with a request noted or with the handlers armed.
  void TearDown() override {
    DisarmStopRequests();
    ClearStopRequest();
  }
};

TEST_F(StopRequestTest, TheFirstSignalIsKept) {
  EXPECT_FALSE(StopRequested());
  EXPECT_EQ(StopSignal(), 0);
  RequestStop(SIGHUP);
  // The compare-exchange keeps SIGHUP, which came first.
  RequestStop(SIGTERM);
  EXPECT_TRUE(StopRequested());
  EXPECT_EQ(StopSignal(), SIGHUP);
  EXPECT_EQ(SignalName(SIGHUP), "SIGHUP");
  EXPECT_EQ(SignalName(SIGTERM), "SIGTERM");
  EXPECT_EQ(SignalName(SIGINT), "SIGINT");
}

// Armed, the three signals only note the request and the process lives on.
TEST_F(StopRequestTest, ArmedSignalsAskAndTheProcessLivesOn) {
  for (int signal_number : {SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE(SignalName(signal_number));
    // Without clearing, the first signal's number would stay and the check of the next signal
    // would fail.
    ClearStopRequest();
    ArmStopRequests();
    ASSERT_EQ(raise(signal_number), 0);
    EXPECT_TRUE(StopRequested());
    EXPECT_EQ(StopSignal(), signal_number);
    DisarmStopRequests();
  }
}

// A closed output is no reason to end at all: the write just fails.
TEST_F(StopRequestTest, AClosedOutputEndsNothing) {
  EXPECT_EXIT(
      {
        IgnoreClosedOutput();
        int fds[2];
        if (pipe(fds) != 0) std::_Exit(2);
        close(fds[0]);
        const bool failed = write(fds[1], "x", 1) == -1 && errno == EPIPE;
        std::_Exit(failed && !StopRequested() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(StopRequestTest, DisarmedTheSignalEndsTheProcessAgain) {
  ArmStopRequests();
  DisarmStopRequests();
  // Disarming put back the action saved when arming, so raise ends the child by SIGTERM.
  EXPECT_EXIT(raise(SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace korvelin
