// Whole runs of the program over real archives, with the real interpreter,
// PKUNZIP, PKZIP and SCAN and a test signature database, in a temporary
// drive map.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "config/run_settings.h"
#include "pipeline/archive_comment.h"
#include "pipeline/failed_archive_name.h"
#include "tests/support/program_run.h"
#include "tests/support/runs/whole_run.h"
#include "tests/support/scan/eicar.h"
#include "tests/support/shared_corpus.h"
#include "tests/support/temp_dir.h"

namespace korvelin {
namespace {

namespace fs = std::filesystem;


using Members = std::vector<std::pair<std::string, std::string>>;

// A ZIP archive's bytes; stored members when `store`, so that a test can
// damage their data.
std::string MakeZip(const Members& members, const std::string& comment = {}, bool store = false) {
  testing::TempDir scratch;
  const std::string path = scratch.Host("a.zip");
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) return {};
  for (const auto& [name, content] : members) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_CP437);
    if (store && index >= 0) zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  zip_close(archive);
  std::string bytes = scratch.ReadFile("a.zip");
  // libzip takes no comment in code page 437: it goes into the end record by hand.
  if (!comment.empty() && bytes.size() >= 22) {
    bytes[bytes.size() - 2] = static_cast<char>(comment.size() & 0xFF);
    bytes[bytes.size() - 1] = static_cast<char>(comment.size() >> 8);
    bytes += comment;
  }
  return bytes;
}

// An archive nested `depth` deep: the outermost holds LEVEL1.ZIP, which holds
// LEVEL2.ZIP and so on; the innermost holds a text file.
std::string NestedZip(int depth, const std::string& innermost = "just text\r\n") {
  std::string inner = MakeZip({{"README.TXT", innermost}});
  for (int level = depth - 1; level >= 1; --level) {
    inner = MakeZip({{"LEVEL" + std::to_string(level) + ".ZIP", inner}, {"NOTE.TXT", "note"}});
  }
  return inner;
}

// The archive comment as PKUNZIP would show it: read straight from the end record.
std::string ArchiveComment(const std::string& host_path) {
  int error = 0;
  zip_t* archive = zip_open(host_path.c_str(), ZIP_RDONLY, &error);
  if (archive == nullptr) return "<unreadable>";
  int length = 0;
  const char* comment = zip_get_archive_comment(archive, &length, ZIP_FL_ENC_RAW);
  std::string out = comment != nullptr ? std::string(comment, static_cast<size_t>(length)) : std::string();
  zip_close(archive);
  return out;
}

// A stored archive whose data no longer matches its CRC.
std::string DamagedZip() {
  std::string bytes = MakeZip({{"DATA.TXT", std::string(300, 'd')}}, {}, true);
  bytes[bytes.find(std::string(300, 'd')) + 10] = 'X';  // the stored data no longer matches its CRC
  return bytes;
}

class PipelineRunTest : public ::testing::Test {
 protected:
  void SetUp() override { drives_.dir().WriteFile("SIGS/TEST.NDB", testing::EicarSignatureDatabase()); }

  template <typename Edit>
  void Configure(Edit edit) {
    ASSERT_TRUE(run_.Configure(edit));
  }
  void Configure() { ASSERT_TRUE(run_.Configure()); }

  testing::ProgramResult Run(std::vector<std::string> args, std::vector<std::string> environment = {}) {
    args.insert(args.begin(), "/CC:\\BBS\\TEST.CFG");
    args.insert(args.begin(), testing::BuiltProgram());
    std::vector<std::string> env = run_.Environment(testing::BuiltTools(), testing::BuiltTools());
    env.push_back("KORVELIN_SCAN_DB=" + drives_.dir().Host("SIGS/TEST.NDB"));
    env.insert(env.end(), environment.begin(), environment.end());
    // Every message box is closed by an Esc at once.
    return testing::RunProgramToEnd(args, env, run_.BoardDir(), std::string(400, '\x1b'), 120000);
  }

  void Upload(const std::string& name, const std::string& bytes) const { drives_.dir().WriteFile("C/UP/" + name, bytes); }
  bool Exists(const std::string& relative) const { return drives_.dir().Exists(relative); }
  std::string Read(const std::string& relative) const { return drives_.dir().ReadFile(relative); }
  std::string Host(const std::string& relative) const { return drives_.dir().Host(relative); }
  std::string StdLog() const { return Read("C/BBS/NODE-0.LOG"); }
  // Nothing of the run may stay behind on the drive: no work directory.
  bool WorkDirectoryLeft() const { return run_.WorkDirectoryLeft(); }

  testing::WholeRun run_{"C"};
  const testing::TempDrives& drives_ = run_.drives();
};

TEST_F(PipelineRunTest, CleanArchiveGetsItsCommentByteForByte) {
  Configure([](RunSettings& s) {
    s.ScanArchives = "Y";
    s.InsertComment = "Y";
    s.RenameBadArchives = "N";
  });
  Upload("NEW.ZIP", MakeZip({{"README.TXT", "hello\r\n"}, {"PROGRAM.EXE", std::string(5000, 'p')}}));
  const auto result = Run({"C:\\UP\\NEW.ZIP"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  // The comment file is missing: reported, and the comment starts with two blank lines.
  EXPECT_NE(result.output.find("Archive Comment File Missing!"), std::string::npos);
  const std::string log = StdLog();
  EXPECT_NE(log.find("Testing: Readme.Txt"), std::string::npos) << log;
  EXPECT_NE(log.find("     Scan: NEW.ZIP       Ok  (Version 0.0V00)"), std::string::npos) << log;
  const std::string comment = ArchiveComment(Host("C/UP/NEW.ZIP"));
  const std::string identification = IdentificationLine("Generic Tagline");
  ASSERT_GE(comment.size(), 4u);
  const size_t id_at = comment.find(identification);
  ASSERT_EQ(id_at, 4u) << comment;
  EXPECT_EQ(comment.substr(0, 4), "\r\n\r\n");
  const std::string rest = comment.substr(id_at + identification.size());
  EXPECT_EQ(rest.substr(0, 2), "\r\n");
  EXPECT_NE(rest.find("\xFE Virus Checked "), std::string::npos);
  EXPECT_NE(rest.find(" by SCAN 0.0V00 from McAfee Associates \xFE\r\n"), std::string::npos);
  EXPECT_EQ(rest.substr(rest.size() - 5), "\xFE\r\n\r\n") << ::testing::PrintToString(comment);  // the scan line, then the blank line
  EXPECT_FALSE(WorkDirectoryLeft());

  // With the comment file, its text comes first instead of the blank lines.
  drives_.dir().WriteFile("C/BBS/KORVELIN.CMT", "Uploaded to The Board\r\n");
  const auto again = Run({"C:\\UP\\NEW.ZIP"});
  EXPECT_EQ(again.exit_code, 0) << again.output;
  const std::string second = ArchiveComment(Host("C/UP/NEW.ZIP"));
  EXPECT_EQ(second.rfind("Uploaded to The Board\r\n" + identification + "\r\n", 0), 0u) << second;

  // A comment file from a Unix editor: its lines end in CR LF in the archive too.
  drives_.dir().WriteFile("C/BBS/KORVELIN.CMT", "Uploaded to\nThe Board\n");
  const auto third = Run({"C:\\UP\\NEW.ZIP"});
  EXPECT_EQ(third.exit_code, 0) << third.output;
  const std::string unix_made = ArchiveComment(Host("C/UP/NEW.ZIP"));
  EXPECT_EQ(unix_made.rfind("Uploaded to\r\nThe Board\r\n" + identification + "\r\n", 0), 0u)
      << ::testing::PrintToString(unix_made);
}

TEST_F(PipelineRunTest, DeepNestingSwapsAndGivesTheSameVerdicts) {
  std::string logs[2];
  std::string outputs[2];
  int k = 0;
  for (const char* size : {"3", "10"}) {
    Configure([size](RunSettings& s) {
      s.NestArraySize = size;
      s.RenameBadArchives = "N";
    });
    Upload("DEEP.ZIP", NestedZip(5));  // the top-level archive and four levels below it
    std::remove(Host("C/BBS/NODE-0.LOG").c_str());
    const auto result = Run({"C:\\UP\\DEEP.ZIP"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    outputs[k] = result.output;
    logs[k++] = StdLog();
    EXPECT_FALSE(WorkDirectoryLeft());
  }
  EXPECT_NE(outputs[0].find("Swapping Array To Disk ..."), std::string::npos) << outputs[0];
  EXPECT_NE(outputs[0].find("Swapping Array From Disk ..."), std::string::npos);
  EXPECT_EQ(outputs[1].find("Swapping Array"), std::string::npos);
  // The logs differ only in their dated header lines, if at all.
  auto body = [](const std::string& log) { return log.substr(std::min(log.size(), log.find("Archive:"))); };
  EXPECT_EQ(body(logs[0]), body(logs[1]));
  EXPECT_NE(logs[0].find("LEVEL4.ZIP"), std::string::npos) << logs[0];
}

TEST_F(PipelineRunTest, NestedBadCrcFailsTheTopLevelArchive) {
  std::string inner = MakeZip({{"DATA.TXT", std::string(300, 'd')}}, {}, true);
  const size_t at = inner.find(std::string(300, 'd'));
  ASSERT_NE(at, std::string::npos);
  inner[at + 10] = 'X';  // the stored data no longer matches its CRC
  const std::string outer = MakeZip({{"INNER.ZIP", inner}, {"README.TXT", "r"}});

  Configure([](RunSettings& s) { s.RenameBadArchives = "Y"; });
  Upload("OUTER.ZIP", outer);
  auto renamed = Run({"C:\\UP\\OUTER.ZIP"});
  EXPECT_EQ(renamed.exit_code, 0) << renamed.output;
  EXPECT_TRUE(Exists("C/UP/OUTER.BAD"));
  EXPECT_FALSE(Exists("C/UP/OUTER.ZIP"));

  Configure([](RunSettings& s) { s.RenameBadArchives = "N"; });
  Upload("OUTER.ZIP", outer);
  auto kept = Run({"C:\\UP\\OUTER.ZIP"});
  EXPECT_EQ(kept.exit_code, 20) << kept.output;
  EXPECT_NE(kept.output.find("Zip Failed CRC Check!"), std::string::npos);
  EXPECT_EQ(Read("C/UP/OUTER.ZIP"), outer);  // unchanged
  EXPECT_FALSE(WorkDirectoryLeft());
}

TEST_F(PipelineRunTest, VirusTwoLevelsDown) {
  const std::string infected = MakeZip({{"LEVEL1.ZIP", MakeZip({{"EICAR.COM", testing::EicarTestText()}})}, {"A.TXT", "a"}});
  Configure([](RunSettings& s) {
    s.ScanArchives = "Y";
    s.RenameBadArchives = "Y";
  });
  Upload("SICK.ZIP", infected);
  auto renamed = Run({"C:\\UP\\SICK.ZIP"});
  EXPECT_EQ(renamed.exit_code, 0) << renamed.output;
  EXPECT_TRUE(Exists("C/UP/SICK.VIR"));

  Configure([](RunSettings& s) {
    s.ScanArchives = "Y";
    s.RenameBadArchives = "N";
    s.ManagePassFailLog = "Y";
  });
  drives_.dir().WriteFile("C/BBS/VIRUSULD.CMT", "A virus was found in your upload.\r\n");
  Upload("SICK.ZIP", infected);
  auto failed = Run({"/UPLOAD", "C:\\UP\\SICK.ZIP"});
  EXPECT_EQ(failed.exit_code, 10) << failed.output;
  EXPECT_NE(failed.output.find("One or More Virii Found!"), std::string::npos);
  EXPECT_NE(Read("C/BBS/PCBFAIL.TXT").find("A virus was found in your upload."), std::string::npos)
      << Read("C/BBS/PCBFAIL.TXT");
  EXPECT_TRUE(Exists("C/UP/SICK.ZIP"));
  EXPECT_FALSE(WorkDirectoryLeft());
}

struct RejectCase {
  const char* name;
  const char* message;
  int errorlevel;
};

TEST_F(PipelineRunTest, FilesThatAreNotArchivesAtTheTop) {
  Configure([](RunSettings& s) { s.RenameBadArchives = "N"; });
  Upload("ARJ.ZIP", std::string("\x60\xEA") + std::string(200, 'a'));
  Upload("EMPTY.ZIP", "");
  for (const RejectCase& c : {RejectCase{"C:\\UP\\ARJ.ZIP", "Illegal Compression Method Used!", 111},
                              RejectCase{"C:\\UP\\EMPTY.ZIP", "Zero Byte File!", 112},
                              // A long name that names nothing (one that does is taken, under its alias).
                              RejectCase{"C:\\UP\\LONGNAMEX.ZIP", "FileSpec Name Longer Than 8 Characters!", 255},
                              RejectCase{"C:\\UP\\NOTHERE.ZIP", "Invalid Path or No Matching Files!", 104}}) {
    auto result = Run({c.name});
    EXPECT_EQ(result.exit_code, c.errorlevel) << c.name << "\n" << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << c.name;
  }
  // With renaming the ARJ file is held and the run goes on.
  Configure([](RunSettings& s) { s.RenameBadArchives = "Y"; });
  auto result = Run({"C:\\UP\\ARJ.ZIP"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_TRUE(Exists("C/UP/ARJ.HLD"));
  EXPECT_FALSE(WorkDirectoryLeft());
}

TEST_F(PipelineRunTest, SixtyArchivesOverflowTheWildcardArray) {
  Configure([](RunSettings& s) {
    s.RenameBadArchives = "N";
    s.TestCrc = "N";
  });
  const std::string zip = MakeZip({{"A.TXT", "a"}});
  for (int i = 0; i < 60; ++i) Upload("F" + std::to_string(100 + i) + ".ZIP", zip);
  auto result = Run({"C:\\UP\\*.ZIP"});
  EXPECT_EQ(result.exit_code, 200) << result.output;
  EXPECT_NE(result.output.find("Too Many Files for Wildcard Array!\n  Array Size: 60"), std::string::npos);
}

// With renaming on the board goes by names: a specification that ends
// before its uploads were checked (the wildcard array full, a path the name
// check refuses) leaves them under their own names and must not end with 0.
TEST_F(PipelineRunTest, ASpecificationLeftUncheckedNeverEndsWithZero) {
  Configure([](RunSettings& s) {
    s.ScanArchives = "Y";
    s.RenameBadArchives = "Y";
    s.ManagePassFailLog = "Y";
    s.PassLogFile = "C:\\BBS\\PASS.TXT";
    s.FailLogFile = "C:\\BBS\\FAIL.TXT";
  });
  const std::string zip = MakeZip({{"A.TXT", "a"}});
  for (int i = 0; i < 60; ++i) Upload("F" + std::to_string(100 + i) + ".ZIP", zip);
  Upload("SICK.ZIP", MakeZip({{"EICAR.COM", testing::EicarTestText()}}));
  // Eight directories of eight letters: a path longer than DOS holds.
  std::string deep = "C/UP";
  std::string deep_dos = "C:\\UP";
  for (int i = 0; i < 8; ++i) {
    deep += "/DIRECTRY";
    deep_dos += "\\DIRECTRY";
  }
  drives_.dir().MakeDir(deep);
  drives_.dir().WriteFile(deep + "/DEEP.ZIP", MakeZip({{"EICAR.COM", testing::EicarTestText()}}));

  struct Case {
    std::string spec;
    const char* message;
    int errorlevel;
    std::string kept;
  };
  for (const Case& c : {Case{"C:\\UP\\*.ZIP", "Too Many Files for Wildcard Array!", 200, "C/UP/SICK.ZIP"},
                        Case{deep_dos + "\\DEEP.ZIP", "FileSpec Name Longer Than 8 Characters!", 255,
                             deep + "/DEEP.ZIP"}}) {
    std::remove(Host("C/BBS/PASS.TXT").c_str());
    std::remove(Host("C/BBS/FAIL.TXT").c_str());
    auto result = Run({c.spec});
    EXPECT_EQ(result.exit_code, c.errorlevel) << c.spec << "\n" << result.output;
    EXPECT_NE(result.output.find(c.message), std::string::npos) << c.spec;
    EXPECT_TRUE(Exists(c.kept)) << c.spec;
    EXPECT_TRUE(Exists("C/BBS/FAIL.TXT")) << c.spec;
    EXPECT_FALSE(Exists("C/BBS/PASS.TXT")) << c.spec;
    EXPECT_FALSE(WorkDirectoryLeft());
  }
}

// Several uploads named on one command line: a later one that passes never
// hides an earlier failure. Every one is still checked, and the run ends
// with the first failure's errorlevel and a fail report.
TEST_F(PipelineRunTest, AnEarlierFailureIsNotOverwrittenByALaterPass) {
  Configure([](RunSettings& s) {
    s.ScanArchives = "Y";
    s.RenameBadArchives = "N";
    s.ManagePassFailLog = "Y";
    s.PassLogFile = "C:\\BBS\\PASS.TXT";
    s.FailLogFile = "C:\\BBS\\FAIL.TXT";
  });
  const std::string good = MakeZip({{"README.TXT", "hello\r\n"}});
  const std::string sick = MakeZip({{"EICAR.COM", testing::EicarTestText()}});
  const std::string damaged = DamagedZip();
  struct Case {
    std::vector<std::pair<std::string, std::string>> uploads;
    int errorlevel;
  };
  for (const Case& c : {Case{{{"SICK.ZIP", sick}, {"GOOD.ZIP", good}}, 10},
                        Case{{{"BAD.ZIP", damaged}, {"SICK.ZIP", sick}, {"GOOD.ZIP", good}}, 20},
                        Case{{{"GOOD.ZIP", good}, {"SICK.ZIP", sick}}, 10}}) {
    std::remove(Host("C/BBS/PASS.TXT").c_str());
    std::remove(Host("C/BBS/FAIL.TXT").c_str());
    std::remove(Host("C/BBS/NODE-0.LOG").c_str());
    std::vector<std::string> specs;
    for (const auto& [name, bytes] : c.uploads) {
      Upload(name, bytes);
      specs.push_back("C:\\UP\\" + name);
    }
    auto result = Run(specs);
    const std::string first = c.uploads.front().first;
    EXPECT_EQ(result.exit_code, c.errorlevel) << first << "\n" << result.output;
    EXPECT_TRUE(Exists("C/BBS/FAIL.TXT")) << first;
    EXPECT_FALSE(Exists("C/BBS/PASS.TXT")) << first;
    const std::string log = StdLog();
    for (const auto& upload : c.uploads) EXPECT_NE(log.find(upload.first), std::string::npos) << log;
    EXPECT_FALSE(WorkDirectoryLeft());
  }
}

TEST_F(PipelineRunTest, SavedDirectoryListingWithCdLine) {
  Configure([](RunSettings& s) { s.RenameBadArchives = "N"; });
  drives_.dir().MakeDir("C/FILES/NEW");
  drives_.dir().WriteFile("C/FILES/NEW/GOOD.ZIP", MakeZip({{"A.TXT", "a"}}));
  drives_.dir().WriteFile("C/UP/OTHER.ZIP", MakeZip({{"B.TXT", "b"}}));
  // The same list as DOS writes it and as a Unix editor saves it.
  for (const std::string line_end : {"\r\n", "\n"}) {
    std::remove(Host("C/BBS/NODE-0.LOG").c_str());
    std::string list;
    for (const char* line : {" Volume in drive C is BBS", " Directory of C:\\UP", "",
                             ".            <DIR>     01-05-92  12:00a", "OTHER    ZIP       123 01-05-92  12:00a",
                             "        1 File(s)    1234567 bytes free", "CD \\FILES\\NEW", "good.zip"}) {
      list += line + line_end;
    }
    drives_.dir().WriteFile("C/BBS/UPLOADS.LST", list);
    auto result = Run({"@C:\\BBS\\UPLOADS.LST"});
    EXPECT_EQ(result.exit_code, 0) << result.output;
    const std::string log = StdLog();
    EXPECT_NE(log.find("OTHER.ZIP"), std::string::npos) << log;
    EXPECT_NE(log.find("GOOD.ZIP"), std::string::npos) << log;
    EXPECT_LT(log.find("OTHER.ZIP"), log.find("GOOD.ZIP"));
    EXPECT_FALSE(WorkDirectoryLeft());
  }
}

// A directory line of a list that leads nowhere ends the list with its code:
// the uploads listed under it are never looked for somewhere else, and the
// run never ends as if they had passed.
TEST_F(PipelineRunTest, ListDirectoryLineThatLeadsNowhereEndsTheList) {
  Configure([](RunSettings& s) { s.RenameBadArchives = "N"; });
  drives_.dir().WriteFile("C/BBS/GOOD.ZIP", MakeZip({{"A.TXT", "a"}}));
  drives_.dir().WriteFile("C/BBS/UPLOADS.LST", "CD \\FILES\\GONE\r\nGOOD.ZIP\r\n");
  auto result = Run({"@C:\\BBS\\UPLOADS.LST"});
  EXPECT_NE(result.exit_code, 0) << result.output;
  EXPECT_EQ(StdLog().find("GOOD.ZIP"), std::string::npos) << "checked in the list's own directory instead";
  EXPECT_FALSE(Exists("C/BBS/PASS.TXT"));
  EXPECT_FALSE(WorkDirectoryLeft());
}

TEST_F(PipelineRunTest, QuinesEndQuicklyAndFail) {
  const auto corpus = testing::SharedCorpusDir("public");
  if (!corpus) GTEST_SKIP() << "the shared corpus is not here (KORVELIN_SHARED_CORPUS)";
  Configure([](RunSettings& s) {
    s.ScanArchives = "Y";
    s.RenameBadArchives = "Y";
  });
  // Both fail PKUNZIP's test before any loop is reached: ZQUINE.ZIP's inner
  // member is a deflate stream that ends before its stated size, LOOPY.ZIP's
  // extra fields are abused.
  for (const auto& [name, held, message] :
       {std::tuple{"ZQUINE.ZIP", "ZQUINE.BAD", "TEST: Error in Zip File!"},
        std::tuple{"LOOPY.ZIP", "LOOPY.BAD", "TEST: Error in Zip File!"}}) {
    std::error_code ec;
    fs::copy_file(*corpus + "/" + name, Host(std::string("C/UP/") + name), ec);
    ASSERT_FALSE(ec) << name;
    auto result = Run({std::string("C:\\UP\\") + name});
    EXPECT_FALSE(result.timed_out) << name;
    EXPECT_EQ(result.exit_code, 0) << result.output;
    EXPECT_NE(result.output.find(message), std::string::npos) << result.output;
    EXPECT_TRUE(Exists(std::string("C/UP/") + held)) << name;
    EXPECT_FALSE(WorkDirectoryLeft()) << name;
  }
}

TEST_F(PipelineRunTest, DescentBoundsHoldTheArchive) {
  Configure([](RunSettings& s) { s.RenameBadArchives = "N"; });
  Upload("DEEP.ZIP", NestedZip(5));
  auto deep = Run({"C:\\UP\\DEEP.ZIP"}, {"KORVELIN_NEST_DEPTH=2"});
  EXPECT_EQ(deep.exit_code, 115) << deep.output;
  EXPECT_NE(deep.output.find("Archive Nesting Too Deep!\n  Depth Limit: 2"), std::string::npos);
  auto many = Run({"C:\\UP\\DEEP.ZIP"}, {"KORVELIN_NEST_ARCHIVES=3"});
  EXPECT_EQ(many.exit_code, 115) << many.output;
  EXPECT_NE(many.output.find("Too Many Nested Archives!"), std::string::npos);
  auto bytes = Run({"C:\\UP\\DEEP.ZIP"}, {"KORVELIN_NEST_BYTES=100"});
  EXPECT_EQ(bytes.exit_code, 115) << bytes.output;
  EXPECT_NE(bytes.output.find("Extracted Size Limit Reached!"), std::string::npos);
  EXPECT_FALSE(WorkDirectoryLeft());
}

// An archive that holds itself: a stand-in PKUNZIP passes every test and
// leaves, as its extraction, a copy of the upload in the nest directory. The
// copy is recognised before it is tested again; the upload ends with 115 and
// is held with renaming on.
TEST_F(PipelineRunTest, AnArchiveHoldingItselfEndsAtItsFirstCopy) {
  const std::string upload = Host("C/UP/SELF.ZIP");
  drives_.dir().WriteFile("C/BIN/PKUNZIP.EXE",
                          "#!/bin/sh\n"
                          "for argument in \"$@\"; do target=$argument; done\n"
                          "case \"$target\" in\n"
                          "  *.Chk)\n"
                          "    place=$(printf '%s' \"$target\" | /bin/sed -e 's/^[A-Za-z]://' -e 's/\\\\/\\//g')\n"
                          "    /bin/cp '" + upload + "' '" + drives_.Root('C') + "'\"$place/INSIDE.ZIP\" || exit 2 ;;\n"
                          "esac\n"
                          "exit 0\n");
  ASSERT_EQ(chmod(Host("C/BIN/PKUNZIP.EXE").c_str(), 0755), 0);
  const std::vector<std::string> stand_in_first = {"PATH=" + Host("C/BIN") + ":" + testing::BuiltTools()};

  Upload("SELF.ZIP", MakeZip({{"README.TXT", "hello\r\n"}}));
  Configure([](RunSettings& s) { s.RenameBadArchives = "N"; });
  auto kept = Run({"C:\\UP\\SELF.ZIP"}, stand_in_first);
  EXPECT_EQ(kept.exit_code, 115) << kept.output;
  EXPECT_NE(kept.output.find("Archive Nested Within Itself!\n  INSIDE.ZIP"), std::string::npos) << kept.output;
  EXPECT_NE(StdLog().find(">>ERROR: Archive Nested Within Itself! (INSIDE.ZIP)"), std::string::npos) << StdLog();
  EXPECT_TRUE(Exists("C/UP/SELF.ZIP"));
  EXPECT_FALSE(WorkDirectoryLeft());

  Configure([](RunSettings& s) { s.RenameBadArchives = "Y"; });
  auto held = Run({"C:\\UP\\SELF.ZIP"}, stand_in_first);
  EXPECT_EQ(held.exit_code, 0) << held.output;
  EXPECT_NE(held.output.find("Archive Nested Within Itself!"), std::string::npos) << held.output;
  EXPECT_TRUE(Exists("C/UP/SELF.HLD"));
  EXPECT_FALSE(Exists("C/UP/SELF.ZIP"));
  EXPECT_FALSE(WorkDirectoryLeft());
}

TEST_F(PipelineRunTest, TaglineHistoryKeepsOnlyOtherBoards) {
  Configure([](RunSettings& s) {
    s.RenameBadArchives = "N";
    s.IdentificationTagline = "This Board";
  });
  const std::string other = "\xFF\x08*\xFFKorvelin 6.5: Other Board";
  const std::string own = IdentificationLine("This Board");
  // A nested archive's comment is no part of the top-level archive's history.
  const std::string nested = MakeZip({{"C.TXT", "c"}}, "\xFF\x08*\xFFKorvelin 6.4: Nested Board\r\n");
  Upload("OLD.ZIP", MakeZip({{"A.TXT", "a"}, {"INNER.ZIP", nested}}, "\r\n\r\n" + other + "\r\n" + own + "\r\n\r\n"));
  // A second archive with its own history, processed after the first in the same run.
  Upload("PLAIN.ZIP", MakeZip({{"B.TXT", "b"}}));
  auto result = Run({"C:\\UP\\OLD.ZIP", "C:\\UP\\PLAIN.ZIP"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const std::string comment = ArchiveComment(Host("C/UP/OLD.ZIP"));
  EXPECT_EQ(comment, "\r\n\r\n" + own + "\r\n\r\n  \xF3 Tagline History \xF2\r\n" + other + "\r\n\r\n")
      << result.output << "\n-----\n" << StdLog();
  // The other archive's history never holds the first one's lines.
  const std::string plain = ArchiveComment(Host("C/UP/PLAIN.ZIP"));
  EXPECT_EQ(plain, "\r\n\r\n" + own + "\r\n\r\n") << plain;
  EXPECT_NE(StdLog().find("  Korvelin 6.5: Other Board"), std::string::npos);
}

}  // namespace
}  // namespace korvelin

namespace korvelin {
namespace {

// A run without test or scan: the logs and the pass file around it. (The
// comment of a passed archive is always set by PKZIP, so that one program runs.)
TEST_F(PipelineRunTest, RunWithoutTestOrScanLogsTheCallerAndPasses) {
  Configure([](RunSettings& s) {
    s.TestCrc = "N";
    s.ScanArchives = "N";
    s.InsertComment = "N";
    s.RenameBadArchives = "N";
    s.ManagePassFailLog = "Y";
    s.PassLogFile = "C:\\BBS\\PASS.TXT";
    s.FailLogFile = "C:\\BBS\\FAIL.TXT";
  });
  drives_.dir().WriteFile("C/BBS/DOOR.SYS", "COM1:\r\n38400\r\n8\r\n4\r\n19200\r\nY\r\nY\r\nY\r\nY\r\nJOHN DOE\r\nSPRINGFIELD\r\n");
  Upload("NEW.ZIP", MakeZip({{"README.TXT", "hello\r\n"}}));
  auto result = Run({"/UPLOAD", "C:\\UP\\NEW.ZIP"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const std::string log = Read("C/BBS/NODE-4.LOG");
  ASSERT_GE(log.size(), 64u) << log;
  EXPECT_EQ(log.substr(0, 64), std::string(62, '\xFA') + "\r\n");
  const size_t second_end = log.find("\r\n", 64);
  const std::string summary = log.substr(64, second_end - 64);
  // MM-DD-YYYY @HH:MM (4) (UPLOAD) Activity Summary
  ASSERT_EQ(summary.size(), std::string("12-12-2026 @16:45 (4) (UPLOAD) Activity Summary").size()) << summary;
  EXPECT_EQ(summary.substr(2, 1) + summary.substr(5, 1) + summary.substr(10, 2) + summary.substr(14, 1), "-- @:");
  EXPECT_EQ(summary.substr(17), " (4) (UPLOAD) Activity Summary");
  EXPECT_EQ(log.substr(second_end + 2, log.find("\r\n", second_end + 2) - second_end - 2),
            "User Info: JOHN DOE (38400) SPRINGFIELD");
  const std::string pass = Read("C/BBS/PASS.TXT");
  EXPECT_EQ(pass.rfind("\r\n* Korvelin 6.6: ", 0), 0u) << pass;
  EXPECT_FALSE(Exists("C/BBS/FAIL.TXT"));
  EXPECT_FALSE(WorkDirectoryLeft());
}

}  // namespace
}  // namespace korvelin

namespace korvelin {
namespace {

// An interpreter that runs nothing: every tool run leaves no errorlevel file.
TEST_F(PipelineRunTest, ToolThatCouldNotRunNeverPasses) {
  drives_.dir().WriteFile("C/BIN/NOOP.COM", "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(chmod(Host("C/BIN/NOOP.COM").c_str(), 0755), 0);
  Upload("NEW.ZIP", MakeZip({{"README.TXT", "hello\r\n"}}));
  Configure([](RunSettings& s) { s.RenameBadArchives = "N"; });
  auto kept = Run({"C:\\UP\\NEW.ZIP"}, {"COMSPEC=C:\\BIN\\NOOP.COM"});
  EXPECT_EQ(kept.exit_code, 255) << kept.output;
  EXPECT_NE(kept.output.find("Errorlevel Capture File Missing!"), std::string::npos);
  Configure([](RunSettings& s) { s.RenameBadArchives = "Y"; });
  auto held = Run({"C:\\UP\\NEW.ZIP"}, {"COMSPEC=C:\\BIN\\NOOP.COM"});
  EXPECT_EQ(held.exit_code, 0) << held.output;
  EXPECT_TRUE(Exists("C/UP/NEW.HLD"));
  EXPECT_FALSE(Exists("C/UP/NEW.ZIP"));
  EXPECT_FALSE(WorkDirectoryLeft());
}

// The same infected upload sent twice: the second takes the next free name
// with the virus extension; when no failure name can be taken at all the run
// ends with the failure's own errorlevel and its report in the fail file,
// renaming or not, never 0 with the upload under its own name.
TEST_F(PipelineRunTest, AFailedUploadNeverKeepsItsNameWithZero) {
  const std::string infected = MakeZip({{"EICAR.COM", testing::EicarTestText()}});
  Configure([](RunSettings& s) {
    s.ScanArchives = "Y";
    s.RenameBadArchives = "Y";
    s.ManagePassFailLog = "Y";
    s.PassLogFile = "C:\\BBS\\PASS.TXT";
    s.FailLogFile = "C:\\BBS\\FAIL.TXT";
  });
  Upload("EVIL.VIR", "the first copy");
  Upload("EVIL.ZIP", infected);
  auto second = Run({"C:\\UP\\EVIL.ZIP"});
  EXPECT_EQ(second.exit_code, 0) << second.output;
  EXPECT_EQ(Read("C/UP/EVIL.VIR"), "the first copy");
  EXPECT_TRUE(Exists("C/UP/EVIL1.VIR"));
  EXPECT_FALSE(Exists("C/UP/EVIL.ZIP"));
  EXPECT_EQ(second.output.find("Unable to Rename File!"), std::string::npos);
  // With renaming on, every report goes to the pass file: the board goes by names.
  EXPECT_TRUE(Exists("C/BBS/PASS.TXT"));
  EXPECT_FALSE(Exists("C/BBS/FAIL.TXT"));

  for (int attempt = 2; attempt < kFailedNameAttempts; ++attempt) Upload(FailedArchiveName("EVIL", "VIR", attempt), "");
  Upload("EVIL.ZIP", infected);
  auto stuck = Run({"C:\\UP\\EVIL.ZIP"});
  EXPECT_EQ(stuck.exit_code, 10) << stuck.output;
  EXPECT_NE(stuck.output.find("Unable to Rename File!"), std::string::npos);
  EXPECT_TRUE(Exists("C/UP/EVIL.ZIP"));
  EXPECT_NE(Read("C/BBS/FAIL.TXT").find("One or More Virii Found!"), std::string::npos) << Read("C/BBS/FAIL.TXT");
  EXPECT_FALSE(WorkDirectoryLeft());
}

// An upload that is no archive at all is held by the expansion; when it can
// take no held name it ends its specification with its own code, never 0.
TEST_F(PipelineRunTest, AnUploadThatIsNoArchiveIsHeldOrEndsWithItsCode) {
  Configure([](RunSettings& s) { s.RenameBadArchives = "Y"; });
  Upload("JUNK.HLD", "the first copy");
  Upload("JUNK.ZIP", "no archive at all");
  auto second = Run({"C:\\UP\\JUNK.ZIP"});
  EXPECT_EQ(second.exit_code, 0) << second.output;
  EXPECT_EQ(Read("C/UP/JUNK.HLD"), "the first copy");
  EXPECT_EQ(Read("C/UP/JUNK1.HLD"), "no archive at all");
  EXPECT_FALSE(Exists("C/UP/JUNK.ZIP"));

  for (int attempt = 2; attempt < kFailedNameAttempts; ++attempt) Upload(FailedArchiveName("JUNK", "HLD", attempt), "");
  Upload("JUNK.ZIP", "no archive at all");
  auto stuck = Run({"C:\\UP\\JUNK.ZIP"});
  EXPECT_EQ(stuck.exit_code, 111) << stuck.output;
  EXPECT_NE(stuck.output.find("Unable to Rename File!"), std::string::npos);
  EXPECT_TRUE(Exists("C/UP/JUNK.ZIP"));
  EXPECT_FALSE(WorkDirectoryLeft());
}

// A failure extension left blank in the configuration gives a failed upload
// no new name: it keeps its own, so the run ends with its errorlevel and a
// fail report, never 0.
TEST_F(PipelineRunTest, ABlankFailureExtensionNeverLeavesAFailureLookingPassed) {
  struct Case {
    const char* name;
    std::string bytes;
    void (*blank)(RunSettings&);
    int errorlevel;
  };
  const Case cases[] = {
      {"SICK.ZIP", MakeZip({{"EICAR.COM", testing::EicarTestText()}}), [](RunSettings& s) { s.VirusExtension = ""; },
       10},
      {"BAD.ZIP", DamagedZip(), [](RunSettings& s) { s.CorruptExtension = "  "; }, 20},
      {"JUNK.ZIP", "no archive at all", [](RunSettings& s) { s.HeldExtension = ""; }, 111},
  };
  for (const Case& c : cases) {
    Configure([&c](RunSettings& s) {
      s.ScanArchives = "Y";
      s.RenameBadArchives = "Y";
      s.ManagePassFailLog = "Y";
      s.PassLogFile = "C:\\BBS\\PASS.TXT";
      s.FailLogFile = "C:\\BBS\\FAIL.TXT";
      c.blank(s);
    });
    std::remove(Host("C/BBS/PASS.TXT").c_str());
    std::remove(Host("C/BBS/FAIL.TXT").c_str());
    Upload(c.name, c.bytes);
    auto result = Run({std::string("C:\\UP\\") + c.name});
    EXPECT_EQ(result.exit_code, c.errorlevel) << c.name << "\n" << result.output;
    EXPECT_EQ(Read(std::string("C/UP/") + c.name), c.bytes) << c.name;
    EXPECT_TRUE(Exists("C/BBS/FAIL.TXT")) << c.name;
    EXPECT_FALSE(Exists("C/BBS/PASS.TXT")) << c.name;
    EXPECT_FALSE(WorkDirectoryLeft());
  }
  const auto left = std::distance(fs::directory_iterator(Host("C/UP")), fs::directory_iterator());
  EXPECT_EQ(left, static_cast<std::ptrdiff_t>(std::size(cases))) << "no upload took a name without extension";
}

// An uploader's comment is no report: lines that look like a tool's and
// control sequences never reach the node log or the reports, while the
// comment itself is carried into the new one unchanged.
TEST_F(PipelineRunTest, ACommentNeverReachesTheLogsAsItStands) {
  Configure([](RunSettings& s) {
    s.RenameBadArchives = "N";
    s.ManagePassFailLog = "Y";
    s.PassLogFile = "C:\\BBS\\PASS.TXT";
    s.FailLogFile = "C:\\BBS\\FAIL.TXT";
  });
  const std::string other_board = "\xFF\x08*\xFFKorvelin 6.6: \x1b]0;Other\x07 Board";
  Upload("NEW.ZIP", MakeZip({{"README.TXT", "hello\r\n"}},
                            "Testing: FAKE.EXE  OK\r\n     Scan: FAKE.ZIP      Ok\r\n\x1b[2J\x07\r\n" + other_board + "\r\n"));
  auto result = Run({"C:\\UP\\NEW.ZIP"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  for (const std::string& report : {StdLog(), Read("C/BBS/PASS.TXT")}) {
    EXPECT_EQ(report.find("FAKE"), std::string::npos) << report;
    EXPECT_EQ(report.find('\x1b'), std::string::npos) << report;
    EXPECT_EQ(report.find('\x07'), std::string::npos) << report;
  }
  // The other board's line is in the history, shown safely in the log and
  // kept byte for byte in the new comment.
  EXPECT_NE(StdLog().find("  Korvelin 6.6: ?]0;Other? Board"), std::string::npos) << StdLog();
  EXPECT_NE(ArchiveComment(Host("C/UP/NEW.ZIP")).find(other_board), std::string::npos);
}

// An upload that is a link out of the mapped drives is no file: it is not
// tested, and no copy of what it points at lands in the upload area.
TEST_F(PipelineRunTest, AnUploadLinkedOutOfTheDrivesIsNoFile) {
  Configure([](RunSettings& s) {
    s.InsertComment = "Y";
    s.RenameBadArchives = "N";
  });
  drives_.dir().WriteFile("OUTSIDE/SECRET.ZIP", MakeZip({{"PASSWD", "root:x:0:0"}}));
  ASSERT_EQ(symlink(Host("OUTSIDE/SECRET.ZIP").c_str(), Host("C/UP/NEW.ZIP").c_str()), 0);
  const std::string before = Read("OUTSIDE/SECRET.ZIP");
  auto result = Run({"C:\\UP\\NEW.ZIP"});
  EXPECT_EQ(result.exit_code, 104) << result.output;
  EXPECT_NE(result.output.find("Invalid Path or No Matching Files!"), std::string::npos);
  EXPECT_EQ(Read("OUTSIDE/SECRET.ZIP"), before);
  std::error_code ec;
  EXPECT_TRUE(fs::is_symlink(Host("C/UP/NEW.ZIP"), ec));
  for (const auto& entry : fs::directory_iterator(Host("C/UP"), ec))
    EXPECT_EQ(entry.path().filename(), "NEW.ZIP") << "left in the upload area: " << entry.path();
  EXPECT_EQ(StdLog().find("PASSWD"), std::string::npos);
}

// A tool that never ends is stopped at KORVELIN_TOOL_TIMEOUT and verified
// nothing: the run ends as for a tool that could not run, with no work
// directory left, and with renaming on the upload is held.
TEST_F(PipelineRunTest, AToolThatNeverEndsIsStoppedAtTheTimeLimit) {
  drives_.dir().WriteFile("C/BIN/HANG.COM", "#!/bin/sh\n/bin/sleep 100000\n");
  ASSERT_EQ(chmod(Host("C/BIN/HANG.COM").c_str(), 0755), 0);
  Upload("NEW.ZIP", MakeZip({{"README.TXT", "hello\r\n"}}));
  Configure([](RunSettings& s) { s.RenameBadArchives = "N"; });
  auto kept = Run({"C:\\UP\\NEW.ZIP"}, {"COMSPEC=C:\\BIN\\HANG.COM", "KORVELIN_TOOL_TIMEOUT=1"});
  EXPECT_EQ(kept.exit_code, 255) << kept.output;
  EXPECT_NE(kept.output.find("Tool Time Limit Reached!\n  Time Limit: 1 Seconds"), std::string::npos) << kept.output;
  EXPECT_NE(StdLog().find(">>ERROR: Tool Time Limit Reached! (Time Limit: 1 Seconds)"), std::string::npos);
  EXPECT_FALSE(WorkDirectoryLeft());
  Configure([](RunSettings& s) { s.RenameBadArchives = "Y"; });
  auto held = Run({"C:\\UP\\NEW.ZIP"}, {"COMSPEC=C:\\BIN\\HANG.COM", "KORVELIN_TOOL_TIMEOUT=1"});
  EXPECT_EQ(held.exit_code, 0) << held.output;
  EXPECT_TRUE(Exists("C/UP/NEW.HLD"));
  EXPECT_FALSE(WorkDirectoryLeft());
}

}  // namespace
}  // namespace korvelin

namespace korvelin {
namespace {

uint32_t Le(const std::string& bytes, size_t at, int width) {
  uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

void PutLe32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A self-extracting archive: the program, then the archive (made without a
// comment) with every offset counted from the start of the file, as the
// self-extractors' makers leave them.
std::string SelfExtractor(const std::string& program, const std::string& zip) {
  std::string out = program + zip;
  const size_t end = out.size() - 22;
  const uint32_t directory = Le(out, end + 16, 4);
  size_t at = program.size() + directory;
  for (uint32_t i = 0; i < Le(out, end + 10, 2); ++i) {
    PutLe32(out, at + 42, Le(out, at + 42, 4) + static_cast<uint32_t>(program.size()));
    at += 46 + Le(out, at + 28, 2) + Le(out, at + 30, 2) + Le(out, at + 32, 2);
  }
  PutLe32(out, end + 16, directory + static_cast<uint32_t>(program.size()));
  return out;
}

// A DOS program of 1,007 bytes (495 in its last 512-byte page, which the
// bytes after "MZ" say), holding `inside` somewhere in its middle.
std::string DosProgram(const std::string& inside = {}) {
  std::string program = std::string("MZ\xEF\x01", 4) + std::string(60, '\0') + inside;
  while (program.size() < 1007) program += static_cast<char>(0x90);
  return program;
}

// The program of a self-extractor is what a downloader runs: it is scanned
// like the members, and a clean one passes and stays in front.
TEST_F(PipelineRunTest, SelfExtractorProgramIsScanned) {
  Configure([](RunSettings& s) {
    s.ScanArchives = "Y";
    s.RenameBadArchives = "N";
  });
  const std::string members = MakeZip({{"README.TXT", "hello\r\n"}, {"SETUP.DAT", std::string(3000, 's')}});
  Upload("SETUP.EXE", SelfExtractor(DosProgram(testing::EicarTestText()), members));
  const auto infected = Run({"C:\\UP\\SETUP.EXE"});
  EXPECT_EQ(infected.exit_code, 10) << infected.output;
  EXPECT_NE(infected.output.find("One or More Virii Found!"), std::string::npos) << infected.output;
  EXPECT_FALSE(WorkDirectoryLeft());

  const std::string clean_program = DosProgram("a clean program");
  Upload("SETUP.EXE", SelfExtractor(clean_program, members));
  const auto clean = Run({"C:\\UP\\SETUP.EXE"});
  EXPECT_EQ(clean.exit_code, 0) << clean.output;
  EXPECT_NE(StdLog().find("     Scan: SETUP.EXE     Ok"), std::string::npos) << StdLog();
  EXPECT_EQ(Read("C/UP/SETUP.EXE").substr(0, clean_program.size()), clean_program);
  EXPECT_FALSE(WorkDirectoryLeft());
}

struct ProgramMemberCase {
  const char* what;
  Members members;
  int errorlevel;
  const char* nested_log;  // a line the log must hold, or nullptr when no nested archive is to be tested
};

// Inside an upload, a program whose first bytes look like a self-extractor's
// is taken for an archive only when it really holds a ZIP directory.
TEST_F(PipelineRunTest, ProgramMembersAreArchivesOnlyWithADirectory) {
  Configure([](RunSettings& s) { s.RenameBadArchives = "N"; });
  std::string bad_crc = MakeZip({{"DATA.TXT", std::string(300, 'd')}}, {}, true);
  bad_crc[bad_crc.find(std::string(300, 'd')) + 10] = 'X';
  const ProgramMemberCase cases[] = {
      {"a clean DOS program of 1,007 bytes", {{"README.TXT", "r"}, {"TOOL.EXE", DosProgram("only a program")}}, 0,
       nullptr},
      {"a clean self-extractor", {{"INNER.EXE", SelfExtractor(DosProgram(), MakeZip({{"IN.TXT", "in"}}))}}, 0,
       "  Testing: In.Txt  Ok"},
      {"a self-extractor with a damaged member", {{"INNER.EXE", SelfExtractor(DosProgram(), bad_crc)}}, 20,
       "  Testing: Data.Txt  Crc Error"},
  };
  for (const ProgramMemberCase& c : cases) {
    std::remove(Host("C/BBS/NODE-0.LOG").c_str());
    Upload("NEW.ZIP", MakeZip(c.members));
    const auto result = Run({"C:\\UP\\NEW.ZIP"});
    EXPECT_EQ(result.exit_code, c.errorlevel) << c.what << "\n" << result.output;
    const bool nested_tested = StdLog().find("(Nested)") != std::string::npos;
    EXPECT_EQ(nested_tested, c.nested_log != nullptr) << c.what << "\n" << StdLog();
    if (c.nested_log != nullptr) {
      EXPECT_NE(StdLog().find(c.nested_log), std::string::npos) << c.what << "\n" << StdLog();
    }
    EXPECT_FALSE(WorkDirectoryLeft()) << c.what;
  }
}

// Uploads under long host names, as boards on Linux keep them.
TEST_F(PipelineRunTest, LongNamedUploadIsCheckedStampedAndReportedUnderItsHostName) {
  Configure([](RunSettings& s) {
    s.ScanArchives = "Y";
    s.InsertComment = "Y";
    s.RenameBadArchives = "N";
    s.ManagePassFailLog = "Y";
  });
  Upload("cool_demo_2026.zip", MakeZip({{"README.TXT", "hello\r\n"}}));
  // The board's own spelling, '/' separators and all.
  auto result = Run({"/UPLOAD", "C:/UP/cool_demo_2026.zip"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_NE(ArchiveComment(Host("C/UP/cool_demo_2026.zip")).find("\xFE Virus Checked "), std::string::npos);
  EXPECT_EQ(fs::directory_iterator(Host("C/UP"))->path().filename(), "cool_demo_2026.zip");  // nothing beside it
  // The screen and the log speak of the DOS name; the report names the host name once.
  const std::string log = StdLog();
  EXPECT_NE(log.find("     Scan: COO~N42Z.ZIP  Ok"), std::string::npos) << log;
  EXPECT_EQ(log.find("cool_demo"), std::string::npos) << log;
  const std::string report = Read("C/BBS/PCBPASS.TXT");
  const std::string host_line = "     Host: cool_demo_2026.zip\r\n";
  const size_t named = report.find(host_line);
  ASSERT_NE(named, std::string::npos) << report;
  EXPECT_EQ(report.find("cool_demo_2026", named + host_line.size()), std::string::npos) << report;
  EXPECT_EQ(report.find("cool_demo_2026"), named + 11) << report;
  EXPECT_FALSE(WorkDirectoryLeft());

  // A long name that names nothing still gets the usual answer.
  auto missing = Run({"C:/UP/no_such_upload.zip"});
  EXPECT_EQ(missing.exit_code, 255) << missing.output;
  EXPECT_NE(missing.output.find("FileSpec Name Longer Than 8 Characters!"), std::string::npos);
}

TEST_F(PipelineRunTest, FailedLongNamedUploadKeepsItsNameWithTheFailureExtension) {
  Configure([](RunSettings& s) { s.RenameBadArchives = "Y"; });
  const std::string damaged = DamagedZip();
  Upload("broken_upload_v2.zip", damaged);
  Upload("second_good_upload.zip", MakeZip({{"A.TXT", "a"}}));
  Upload("Not An Archive.zip", "just text, not an archive");
  Upload("CLEAN.ZIP", MakeZip({{"B.TXT", "b"}}));
  // A sweep sees the long-named uploads under their aliases.
  auto result = Run({"C:\\UP\\*.ZIP"});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(Read("C/UP/broken_upload_v2.BAD"), damaged);
  EXPECT_FALSE(Exists("C/UP/broken_upload_v2.zip"));
  EXPECT_TRUE(Exists("C/UP/Not An Archive.HLD"));
  EXPECT_TRUE(Exists("C/UP/second_good_upload.zip"));
  EXPECT_TRUE(Exists("C/UP/CLEAN.ZIP"));
  const std::string log = StdLog();
  EXPECT_NE(log.find("Zip Failed CRC Check!"), std::string::npos) << log;
  EXPECT_NE(log.find("Testing: A.Txt  Ok"), std::string::npos) << log;
  EXPECT_FALSE(WorkDirectoryLeft());
}

TEST_F(PipelineRunTest, UploadIsTheFileTheBoardNamedBlanksAndCaseIncluded) {
  Configure([](RunSettings& s) {
    s.InsertComment = "Y";
    s.RenameBadArchives = "N";
  });
  // A caller names a damaged upload after another caller's clean NEW.ZIP.
  const std::string clean = MakeZip({{"A.TXT", "a"}});
  Upload("NEW.ZIP", clean);
  Upload("x NEW.ZIP", DamagedZip());
  auto result = Run({"C:\\UP\\x NEW.ZIP"});
  EXPECT_EQ(result.exit_code, 20) << result.output;
  EXPECT_EQ(Read("C/UP/NEW.ZIP"), clean) << "the other upload is neither checked nor stamped";
  // Two uploads whose names differ only in case: the one the board named.
  Upload("Cool_Upload_Name.zip", clean);
  Upload("cool_upload_name.zip", DamagedZip());
  auto exact = Run({"C:/UP/cool_upload_name.zip"});
  EXPECT_EQ(exact.exit_code, 20) << exact.output;
  EXPECT_EQ(Read("C/UP/Cool_Upload_Name.zip"), clean);
  EXPECT_FALSE(WorkDirectoryLeft());
}

}  // namespace
}  // namespace korvelin
