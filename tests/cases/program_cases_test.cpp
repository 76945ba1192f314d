// Every case of every outside program, each run by the one case runner
// against the built program: tests/cases/<program>/*.test.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "outside/zipkit/banners.h"
#include "tests/support/cases/case_runner.h"
#include "tests/support/escaped.h"

namespace korvelin::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// Set only in builds that define __SANITIZE_ADDRESS__; it makes the test below skip every case
// that declares a memory limit.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// PKUNZIP and PKZIP write DOS screen lines: each ends in CR LF, and the first
// is the program's banner.
std::vector<std::string> DosScreen(std::string_view banner, std::string_view output) {
  std::vector<std::string> problems;
  const std::string first = std::string(banner) + "\r\n";
  // substr clamps to the output's length, so output shorter than the banner line just fails the
  // comparison instead of reading past the end.
  if (output.substr(0, first.size()) != first) problems.push_back("the first line is not the banner " + Escaped(banner));
  // Each LF must follow a CR; the at == 0 check keeps output[at - 1] in range, and the loop stops
  // at the first bad line so it is reported once.
  for (size_t at = output.find('\n'); at != std::string_view::npos; at = output.find('\n', at + 1)) {
    if (at == 0 || output[at - 1] != '\r') {
      problems.push_back("a screen line ends without CR LF");
      break;
    }
  }
  // Empty output passes this check and is flagged only by the banner check; otherwise the last
  // byte must be the LF of a finished line.
  if (!output.empty() && output.back() != '\n') problems.push_back("the last screen line has no end");
  return problems;
}

struct CaseFolder {
  const char* program;        // the folder under tests/cases
  // When this is empty, no convention is installed for the folder's cases, so only what each case
  // declares is checked.
  std::string_view banner;    // empty: no screen convention
};

const CaseFolder kFolders[] = {
    {"command", {}},
    {"pkunzip", zipkit::kUnzipBanner},
    {"pkzip", zipkit::kZipBanner},
    {"scan", {}},
};

struct CaseParam {
  const CaseFolder* folder;
  std::string path;
};

// Prints the path from "cases/" on, e.g. "/src/tests/cases/pkzip/a.test" gives
// "cases/pkzip/a.test"; if "/cases/" is absent, rfind gives npos, npos + 1 wraps to 0, and the
// whole path is printed.
void PrintTo(const CaseParam& param, std::ostream* out) { *out << param.path.substr(param.path.rfind("/cases/") + 1); }

std::vector<CaseParam> AllCases() {
  std::vector<CaseParam> out;
  for (const CaseFolder& folder : kFolders) {
    // Each parameter keeps a pointer into kFolders, which lives for the whole program, so the
    // pointer stays valid while the tests run.
    for (std::string& path : ListCaseFiles(std::string(KORVELIN_CASES_DIR) + "/" + folder.program))
      out.push_back({&folder, std::move(path)});
  }
  return out;
}

class ProgramCaseTest : public ::testing::TestWithParam<CaseParam> {};

TEST_P(ProgramCaseTest, BehavesAsDeclared) {
  const CaseParam& param = GetParam();
  SCOPED_TRACE(param.path);
  std::string error;
  auto program_case = ReadProgramCase(param.path, error);
  ASSERT_TRUE(program_case) << error;
  // The sanitizers reserve far more address space than any limit we set.
  if (program_case->memory_limit && kSanitized) GTEST_SKIP() << "memory limits do not apply under the sanitizers";
  CaseRunnerSetup setup;
  // The folders in which the runner looks for the program a case names.
  setup.program_folders = {KORVELIN_DOSBIN_DIR, KORVELIN_TESTBIN_DIR};
  if (!param.folder->banner.empty()) {
    // The banner is a string_view into a constant, so the lambda can hold it by value after param
    // is gone.
    setup.convention = [banner = param.folder->banner](const ProgramCase&, std::string_view output) {
      return DosScreen(banner, output);
    };
  }
  const std::vector<std::string> problems = RunCase(*program_case, setup);
  if (problems.empty()) return;
  std::string all;
  // All problems go into one failure, each on its own indented line, so one run shows every
  // mismatch.
  for (const std::string& problem : problems) all += "\n  " + problem;
  ADD_FAILURE() << all;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramCaseTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<CaseParam>& info) {
                           const std::string& path = info.param.path;
                           const size_t slash = path.rfind('/');
                           // The stem runs from after the last slash to before the last dot, e.g.
                           // ".../pkzip/dk_list.test" gives "dk_list", and the name becomes
                           // "pkzip_dk_list".
                           const std::string stem = path.substr(slash + 1, path.rfind('.') - slash - 1);
                           return CaseName(std::string(info.param.folder->program) + "_" + stem);
                         });

}  // namespace
}  // namespace korvelin::testing
