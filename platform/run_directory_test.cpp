/*
 * Tests the sweep of stale work directories and the run lock against real trees in a temporary
 * directory. Each test builds directories under ROOT, snapshots them with Tree, calls
 * SweepStaleWorkDirectories with a clock set well ahead (or set to now for the young case), and
 * compares the snapshots from before and after. Any change, inside ROOT or in OUTSIDE where links
 * point, then shows up as a difference between two maps.
 */
#include "platform/run_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace korvelin {
namespace {

namespace fs = std::filesystem;

// The sweep's min_age_seconds: a directory must have last changed more than 600 seconds before the
// given now.
constexpr int64_t kTenMinutes = 600;

// Everything below a host directory: relative path -> content ("<dir>",
// "<link>" or the file's bytes).
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // Failures go to ec instead of throwing, and they end the loop, so the map holds only what was
  // seen up to that point.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string relative = fs::relative(it->path(), root, ec).string();
    // This comes before is_directory, which follows links, so a link to a directory is recorded as
    // "<link>"; the iterator, which does not follow directory links by default, never descends
    // into it.
    if (it->is_symlink(ec)) {
      out[relative] = "<link>";
    } else if (it->is_directory(ec)) {
      out[relative] = "<dir>";
    } else if (!it->is_regular_file(ec)) {
      out[relative] = "<other>";  // never opened: a FIFO would wait for a writer
    } else {
      std::string bytes;
      if (FILE* f = std::fopen(it->path().c_str(), "rb")) {
        char buffer[256];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, got);
        std::fclose(f);
      }
      out[relative] = bytes;
    }
  }
  return out;
}

WorkDirectoryShape TestShape() {
  WorkDirectoryShape shape;
  shape.is_run_file = [](std::string_view name) { return name == "ErrLvl.Tmp" || name == "ScrnDump.Tmp"; };
  // For example "00000001.Chk" has 12 characters with ".Chk" from index 8, while "PRIVATE" fails
  // on its length.
  shape.is_nest_directory = [](std::string_view name) { return name.size() == 12 && name.substr(8) == ".Chk"; };
  return shape;
}

class SweepTest : public ::testing::Test {
 protected:
  // What a killed run leaves: its files, the lock file nobody holds, a nest
  // directory with a caller's extracted files.
  void DeadRun(const std::string& name, bool lock_file = true) const {
    dir_.WriteFile("ROOT/" + name + "/ErrLvl.Tmp", "0  \r\n");
    dir_.WriteFile("ROOT/" + name + "/00000001.Chk/VIRUS.COM", "caller's file");
    dir_.WriteFile("ROOT/" + name + "/00000001.Chk/SUB/DEEP.TXT", "deeper");
    dir_.MakeDir("ROOT/" + name + "/00000002.Chk");
    // An empty lock file that no one holds, as a killed run leaves it; the cases that need no lock
    // file, or a link in its place, pass false.
    if (lock_file) dir_.WriteFile("ROOT/" + name + "/" + RunDirectoryLock::kFileName, "");
  }
  std::vector<std::string> Sweep(int64_t now) const {
    return SweepStaleWorkDirectories(dir_.Host("ROOT"), TestShape(), now, kTenMinutes);
  }
  // Far enough ahead that every directory made by the test is old.
  static int64_t Later() { return HostNowSeconds() + 3600; }

  testing::TempDir dir_;
};

TEST_F(SweepTest, RemovesADeadRunAndNothingElse) {
  // Six digits and one digit are the two ends of the accepted name form; Ko12 below Other is not
  // directly in the root.
  DeadRun("Ko123456");
  DeadRun("Ko7");
  dir_.WriteFile("ROOT/KEEP.TXT", "the board's");
  dir_.WriteFile("ROOT/Other/Ko12/ErrLvl.Tmp", "not in the root");
  const auto before = Tree(dir_.Host("ROOT"));
  std::vector<std::string> removed = Sweep(Later());
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{"Ko123456", "Ko7"}));
  auto after = Tree(dir_.Host("ROOT"));
  auto expected = before;
  // Drops each path that starts with "Ko", meaning the two run directories and everything below
  // them; "Other/Ko12/..." starts with "Other" and stays.
  std::erase_if(expected, [](const auto& entry) { return entry.first.rfind("Ko", 0) == 0; });
  EXPECT_EQ(after, expected);
}

// Each of these stays exactly as it is.
TEST_F(SweepTest, LeavesEverythingThatIsNotSurelyADeadRun) {
  struct Case {
    const char* what;
    std::function<void(const testing::TempDir&)> make;
    bool young = false;
  };
  const std::string outside = dir_.Host("OUTSIDE");
  // A dead run and a target outside ROOT, so that a link the sweep followed would show up as a
  // change in the OUTSIDE snapshot.
  dir_.WriteFile("OUTSIDE/Ko55/ErrLvl.Tmp", "a dead run elsewhere");
  dir_.WriteFile("OUTSIDE/Ko55/Run.Lck", "");
  dir_.WriteFile("OUTSIDE/TARGET.TXT", "pointed at");
  const Case cases[] = {
      {"no lock file", [&](const testing::TempDir&) { DeadRun("Ko1", false); }},
      {"changed lately", [&](const testing::TempDir&) { DeadRun("Ko2"); }, true},
      {"a file of someone else", [&](const testing::TempDir& d) {
         DeadRun("Ko3");
         d.WriteFile("ROOT/Ko3/NOTES.TXT", "mine");
       }},
      {"a directory of someone else", [&](const testing::TempDir& d) {
         DeadRun("Ko4");
         d.MakeDir("ROOT/Ko4/PRIVATE");
       }},
      {"a link in a nest directory", [&](const testing::TempDir&) {
         DeadRun("Ko5");
         ASSERT_EQ(symlink((outside + "/TARGET.TXT").c_str(), dir_.Host("ROOT/Ko5/00000001.Chk/L").c_str()), 0);
       }},
      {"a FIFO", [&](const testing::TempDir&) {
         DeadRun("Ko6");
         // The FIFO carries a run file's name, so only its type can refuse it.
         ASSERT_EQ(mkfifo(dir_.Host("ROOT/Ko6/ScrnDump.Tmp").c_str(), 0600), 0);
       }},
      {"a lock file that is a link", [&](const testing::TempDir&) {
         DeadRun("Ko8", false);
         ASSERT_EQ(symlink((outside + "/TARGET.TXT").c_str(), dir_.Host("ROOT/Ko8/Run.Lck").c_str()), 0);
       }},
      {"seven digits", [&](const testing::TempDir&) { DeadRun("Ko1234567"); }},
      {"another case", [&](const testing::TempDir&) { DeadRun("KO12"); }},
      {"no digits", [&](const testing::TempDir&) { DeadRun("Ko"); }},
      {"not only digits", [&](const testing::TempDir&) { DeadRun("Ko12a"); }},
      {"a prefix", [&](const testing::TempDir&) { DeadRun("xKo12"); }},
      {"a link to a dead run", [&](const testing::TempDir&) {
         // Ko55 in ROOT is a link to a real dead run; only a directory entry can become a
         // candidate.
         ASSERT_EQ(symlink((outside + "/Ko55").c_str(), dir_.Host("ROOT/Ko55").c_str()), 0);
       }},
      {"a file of the name", [&](const testing::TempDir& d) { d.WriteFile("ROOT/Ko66", "a file"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // Each case starts from an empty ROOT; ec keeps a missing ROOT from throwing.
    fs::remove_all(dir_.Host("ROOT"), ec);
    dir_.MakeDir("ROOT");
    c.make(dir_);
    const auto before = Tree(dir_.Host("ROOT"));
    const auto outside_before = Tree(outside);
    EXPECT_TRUE(Sweep(c.young ? HostNowSeconds() : Later()).empty());
    EXPECT_EQ(Tree(dir_.Host("ROOT")), before);
    EXPECT_EQ(Tree(outside), outside_before);
  }
}

TEST_F(SweepTest, ALiveRunsLockKeepsItsDirectory) {
  // No lock file here, so that Take can create its own.
  DeadRun("Ko42", false);
  std::optional<RunDirectoryLock> lock = RunDirectoryLock::Take(dir_.Host("ROOT/Ko42"));
  ASSERT_TRUE(lock);
  EXPECT_TRUE(dir_.Exists("ROOT/Ko42/Run.Lck"));
  // The held record lock makes the sweep's try-lock fail, so nothing is removed.
  EXPECT_TRUE(Sweep(Later()).empty());
  EXPECT_TRUE(dir_.Exists("ROOT/Ko42/00000001.Chk/VIRUS.COM"));
  // Let go at the run's end: the lock file goes with it, the directory can go.
  lock->Release();
  EXPECT_FALSE(dir_.Exists("ROOT/Ko42/Run.Lck"));
  // With the lock released and its file gone, ordinary rmdir works again.
  EXPECT_EQ(rmdir(dir_.Host("ROOT/Ko42/00000002.Chk").c_str()), 0);
}

}  // namespace
}  // namespace korvelin
