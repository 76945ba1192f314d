#include "main/messages.h"

#include <gtest/gtest.h>
#include <signal.h>

#include "platform/stop_request.h"

#include "tests/support/temp_dir.h"

namespace korvelin {
namespace {

TEST(MessagesTest, ErrorLineAndErrorlevels) {
  EXPECT_EQ(ErrorLine(" Unable to Remove Work Directory! ", " C:\\Ko123456 "),
            "  >>ERROR: Unable to Remove Work Directory! (C:\\Ko123456)");
  const struct {
    int code;
    bool rename;
    int errorlevel;
  } cases[] = {{0, false, 0}, {-1, false, 255}, {114, false, 114}, {114, true, 0}, {-1, true, 0}, {200, false, 200}};
  for (const auto& c : cases) EXPECT_EQ(ErrorlevelFor(c.code, c.rename), c.errorlevel) << c.code;
}

class ReportErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    messages_.AttachFiles(&files_);
    drives_.dir().WriteFile("C/STD.LOG", "");
    drives_.dir().WriteFile("C/EXT.TMP", "");
  }
  void OpenLogs() {
    files_.FileOpen("C:\\STD.LOG", 1, logs_.StdLogHandle);
    files_.FileOpen("C:\\EXT.TMP", 1, logs_.ExtLogHandle);
  }
  void CloseLogs() {
    files_.FileClose(logs_.StdLogHandle);
    files_.FileClose(logs_.ExtLogHandle);
  }

  testing::TempDrives drives_;
  DosHost host_ = drives_.MakeHost();
  DosServices dos_{host_};
  ManualClock clock_;
  ScriptedKeys keys_{clock_};
  StringOutput output_;
  Console console_{ConsoleMode::kPlainLines, output_, keys_, clock_};
  LogHandles logs_;
  Messages messages_{console_, logs_};
  FileOps files_{dos_, messages_};
};

TEST_F(ReportErrorTest, WritesBothLogsAndTheDescriptionNote) {
  drives_.dir().WriteFile("C/DESC.TXT", "An archive\r\n");
  messages_.SetDescriptionFile("C:\\DESC.TXT");
  OpenLogs();
  messages_.ReportError("Zip Failed CRC Check!", "NEW.ZIP", 0, 5);
  CloseLogs();
  EXPECT_EQ(clock_.SteadyMilliseconds(), 5000);  // nobody pressed Esc
  EXPECT_EQ(drives_.dir().ReadFile("C/STD.LOG"), "\r\n  >>ERROR: Zip Failed CRC Check! (NEW.ZIP)\r\n");
  EXPECT_EQ(drives_.dir().ReadFile("C/EXT.TMP"), "\r\n  >>ERROR: Zip Failed CRC Check! (NEW.ZIP)\r\n");
  const std::string margin = std::string(31, ' ') + "| ";
  EXPECT_EQ(drives_.dir().ReadFile("C/DESC.TXT"), "An archive\r\n" + margin + "KORVELIN ARCHIVE VERIFICATION FAILED\r\n" +
                                                       margin + ">> Zip Failed CRC Check!\r\n");
}

TEST_F(ReportErrorTest, NothingWrittenBeforeTheLogsOrIntoANewDescriptionFile) {
  messages_.SetDescriptionFile("C:\\NEWDESC.TXT");
  messages_.ReportError("Configuration File Missing!", "C:\\X.CFG", 1, 10);
  EXPECT_EQ(drives_.dir().ReadFile("C/STD.LOG"), "");
  EXPECT_FALSE(drives_.dir().Exists("C/NEWDESC.TXT"));
  EXPECT_EQ(console_.bells(), 1);
  EXPECT_EQ(output_.text.find('\a'), std::string::npos);  // counted, but plain output never rings
}

TEST_F(ReportErrorTest, ExitLine) {
  messages_.SetRenameBadArchives(true);
  EXPECT_EQ(messages_.PrepareExit(114), 0);
  EXPECT_NE(output_.text.find("Exiting with Errorlevel 0.\n"), std::string::npos);
}

// A detail from outside (a name from a list or an upload) reaches the logs
// with its control bytes made visible.
TEST_F(ReportErrorTest, ControlBytesInADetailNeverReachTheLogs) {
  OpenLogs();
  messages_.ReportError("Unable to Rename File!", "C:\\UP\\A\x1b[2J\x07.ZIP\r\nFAKE", 0, 5);
  CloseLogs();
  EXPECT_EQ(drives_.dir().ReadFile("C/STD.LOG"), "\r\n  >>ERROR: Unable to Rename File! (C:\\UP\\A?[2J?.ZIP??FAKE)\r\n");
}

// A run told to stop shows its boxes without waiting for anyone, also one
// already counting down when the request comes.
TEST_F(ReportErrorTest, AStopRequestCutsEveryCountdown) {
  OpenLogs();
  RequestStop(SIGTERM);
  messages_.ReportError("Path Not Found!", "C:\\X", 0, 10);
  EXPECT_EQ(clock_.SteadyMilliseconds(), 0);
  ClearStopRequest();
  console_.AddIdleHook([this] {
    if (clock_.SteadyMilliseconds() >= 2000) RequestStop(SIGHUP);
  });
  messages_.ReportError("Path Not Found!", "C:\\Y", 0, 10);
  EXPECT_LT(clock_.SteadyMilliseconds(), 3000);
  ClearStopRequest();
  CloseLogs();
  EXPECT_NE(drives_.dir().ReadFile("C/STD.LOG").find("(C:\\Y)"), std::string::npos);
}

}  // namespace
}  // namespace korvelin
