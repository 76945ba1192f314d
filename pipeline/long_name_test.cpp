// Long upload names in the pipeline: which specifications need their DOS
// form, and the failure name of a long-named upload.
#include <gtest/gtest.h>

#include <string>

#include "fileio/dos_text.h"
#include "pipeline/long_name_rename.h"
#include "pipeline/long_name_specs.h"
#include "tests/support/pipeline/pipeline_test_bench.h"
#include "platform/dos_alias.h"

namespace korvelin {
namespace {

using testing::PipelineBench;

TEST(LongNameSpecsTest, OnlyLongPartsAndSlashesNeedTheDosForm) {
  const std::pair<const char*, bool> cases[] = {
      {"C:\\UP\\NEW.ZIP", false},         {"NEW.ZIP", false},
      {"C:\\UP\\*.ZIP", false},           {"..\\UP\\.\\NEW.ZIP", false},
      {"C:\\UP\\LONGNAME9.ZIP", true},    {"C:\\UPLOADS_2026\\NEW.ZIP", true},
      {"C:/UP/NEW.ZIP", true},            {"MY FILE.ZIP", true},
      {"C:\\UP\\COOL*DEMO*.ZIP", false},  // a pattern is matched against DOS names
  };
  for (const auto& [spec, needs] : cases) EXPECT_EQ(NeedsDosForm(spec), needs) << spec;
  EXPECT_EQ(LogSafeText("evil\r\n>>ERROR\x1b[2J.zip"), "evil?" "?>>ERROR?[2J.zip");
}

TEST(LongNameRenameTest, FailureExtensionReplacesTheHostExtension) {
  struct Case {
    const char* host_name;
    int attempt;
    const char* renamed;
  };
  const Case cases[] = {
      {"broken_upload_v2.zip", 0, "broken_upload_v2.BAD"},
      {"broken_upload_v2.zip", 2, "broken_upload_v22.BAD"},
      {"archive.tar.zip", 0, "archive.tar.BAD"},
      {"README-FIRST-PLEASE", 0, "README-FIRST-PLEASE.BAD"},
  };
  for (const Case& c : cases) EXPECT_EQ(FailureHostName(c.host_name, "BAD", c.attempt), c.renamed) << c.host_name;
  const std::string longest(255, 'x');
  EXPECT_EQ(FailureHostName(longest, "VIR", 12), std::string(249, 'x') + "12.VIR");
}

TEST(LongNameRenameTest, RenamedUploadKeepsItsLongNameAndNeverReplacesAFile) {
  PipelineBench bench;
  bench.dir().WriteFile("C/UP/broken_upload_v2.zip", "damaged");
  bench.dir().WriteFile("C/UP/broken_upload_v2.BAD", "an earlier failure of the same name");
  bench.dir().WriteFile("C/UP/NEW.ZIP", "eight three");
  const std::string alias = DosAliasCandidate("broken_upload_v2.zip", 0);
  EXPECT_EQ(RenameLongNamedUpload(bench.files, "C:\\UP\\" + alias, "BAD"), LongNameRename::kRenamed);
  EXPECT_FALSE(bench.dir().Exists("C/UP/broken_upload_v2.zip"));
  EXPECT_EQ(bench.dir().ReadFile("C/UP/broken_upload_v21.BAD"), "damaged");
  EXPECT_EQ(bench.dir().ReadFile("C/UP/broken_upload_v2.BAD"), "an earlier failure of the same name");
  // An 8.3 upload is left to the DOS rename.
  EXPECT_EQ(RenameLongNamedUpload(bench.files, "C:\\UP\\NEW.ZIP", "BAD"), LongNameRename::kNotLong);
  EXPECT_TRUE(bench.dir().Exists("C/UP/NEW.ZIP"));
  EXPECT_TRUE(bench.reporter.notices.empty());
}

TEST(LongNameRenameTest, HostileNamesStayInTheirDirectory) {
  PipelineBench bench;
  bench.dir().MakeDir("C/UP/SUB");
  // Host names that would climb out or into another directory if they were
  // ever read as paths.
  const std::string hostile = "evil\\..\\..\\name.zip";
  bench.dir().WriteFile("C/UP/" + hostile, "hostile");
  const std::string alias = DosAliasCandidate(hostile, 0);
  ASSERT_EQ(bench.dos.DosHostName("C:\\UP\\" + alias), hostile);
  EXPECT_EQ(RenameLongNamedUpload(bench.files, "C:\\UP\\" + alias, "VIR"), LongNameRename::kRenamed);
  EXPECT_EQ(bench.dir().ReadFile("C/UP/evil\\..\\..\\name.VIR"), "hostile");
  // The rename itself takes one entry name or nothing.
  bench.dir().WriteFile("C/UP/another_long_name.zip", "x");
  for (const char* bad : {"../x.BAD", "SUB/x.BAD", "..", ".", ""})
    EXPECT_EQ(bench.dos.DosRenameToHostName("C:\\UP\\another_long_name.zip", bad), -1) << bad;
  EXPECT_TRUE(bench.dir().Exists("C/UP/another_long_name.zip"));
  EXPECT_EQ(bench.dos.DosRenameToHostName("C:\\UP\\another_long_name.zip", "NEW.ZIPX"), 0);
  EXPECT_EQ(bench.dos.DosRenameToHostName("C:\\UP\\NEW.ZIPX", "evil\\..\\..\\name.VIR"), 80);
}

}  // namespace
}  // namespace korvelin
