// Runs every declarative case in cases/ against the built PKUNZIP.EXE and PKZIP.EXE.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/cases/program_case.h"

namespace korvelin::zipkit::testing {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

class ProgramCaseTest : public ::testing::TestWithParam<std::string> {};

TEST_P(ProgramCaseTest, BehavesAsDeclared) {
  std::ifstream in(GetParam(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  std::string error;
  auto c = ParseProgramCase(text.str(), error);
  ASSERT_TRUE(c.has_value()) << GetParam() << ": " << error;
  SCOPED_TRACE(c->description);
  // The sanitizers reserve far more address space than any limit we set.
  if (c->memory_limit && kSanitized) GTEST_SKIP() << "memory limits do not apply under the sanitizers";
  RunProgramCase(*c, KORVELIN_DOSBIN_DIR);
}

std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param.substr(info.param.rfind('/') + 1);
  name = name.substr(0, name.rfind('.'));
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramCaseTest, ::testing::ValuesIn(CaseFiles(KORVELIN_ZIPKIT_CASES_DIR)), CaseName);

TEST(ProgramCaseParser, ReadsDirectivesAndEscapes) {
  std::string error;
  auto c = ParseProgramCase(
      "# a case\nprogram PKZIP.EXE\nargs /dk A.ZIP @L\\sX\nstdin \\xFF\\x08*\\xFFHi\\r\\n\nexit 12\nline Updating ZIP: A.ZIP\n",
      error);
  ASSERT_TRUE(c.has_value()) << error;
  EXPECT_EQ(c->description, "a case");
  EXPECT_EQ(c->args, (std::vector<std::string>{"/dk", "A.ZIP", "@L X"}));
  EXPECT_EQ(c->stdin_text, "\xFF\x08*\xFFHi\r\n");
  EXPECT_EQ(c->exit_code, 12);
  ASSERT_TRUE(c->lines.has_value());
  EXPECT_EQ(c->lines->front(), "Updating ZIP: A.ZIP");
  EXPECT_FALSE(ParseProgramCase("program X\nfrobnicate\n", error).has_value());
  EXPECT_NE(error.find("frobnicate"), std::string::npos);
}

}  // namespace
}  // namespace korvelin::zipkit::testing
