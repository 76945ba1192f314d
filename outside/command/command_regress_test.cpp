// The interpreter started as a program on the case files in cases/, with the
// stand-in EXITCODE.EXE on the PATH.
#include <gtest/gtest.h>

#include "tests/support/cases/regress_case.h"

namespace korvelin::command {
namespace {

class CommandRegressTest : public ::testing::TestWithParam<std::string> {};

TEST_P(CommandRegressTest, Case) {
  regress::RunnerSetup setup;
  setup.program_folders = {KORVELIN_DOSBIN_DIR, KORVELIN_TESTBIN_DIR};
  for (const std::string& problem : regress::RunCaseFile(GetParam(), setup)) ADD_FAILURE() << problem;
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandRegressTest,
                         ::testing::ValuesIn(regress::ListCaseFiles(KORVELIN_COMMAND_CASES_DIR)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return regress::CaseName(info.param); });

}  // namespace
}  // namespace korvelin::command
