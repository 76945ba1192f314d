// The case dialect itself: directives, quoted words and texts, blocks, and
// the refusal of what it does not know.
#include "tests/support/cases/case_file.h"

#include <gtest/gtest.h>

namespace korvelin::testing {
namespace {

TEST(CaseFileTest, ReadsDirectivesQuotedTextsAndBlocks) {
  std::string error;
  auto c = ParseProgramCase(
      "# a comment\ndescription a case\nprogram PKZIP.EXE\nargs /dk A.ZIP \"@L X\" C:\\KO1\n"
      "stdin \"\\xFF\\x08*\\xFFHi\\r\\n\"\nreturn 12\nstdout\nUpdating ZIP: A.ZIP\nend\n"
      "stdout \"Zip comment?  \\r\\n\"\nexpect-tree C/A.ZIP\nexpect-tree C/OUT/\n",
      error);
  ASSERT_TRUE(c.has_value()) << error;
  EXPECT_EQ(c->description, "a case");
  EXPECT_EQ(c->arguments, (std::vector<std::string>{"/dk", "A.ZIP", "@L X", "C:\\KO1"}));
  EXPECT_EQ(c->standard_input, "\xFF\x08*\xFFHi\r\n");
  EXPECT_EQ(c->expected_return, 12);
  EXPECT_EQ(c->expected_stdout, "Updating ZIP: A.ZIP\r\nZip comment?  \r\n");
  EXPECT_EQ(c->expected_tree, (std::vector<std::string>{"C/A.ZIP", "C/OUT/"}));
}

TEST(CaseFileTest, RefusesWhatItDoesNotKnow) {
  const char* const bad[] = {
      "program X\nfrobnicate\n",              // an unknown directive
      "program X\nstdout\nno end\n",          // a block without its end
      "program X\nstdout \"\\q\"\n",          // an unknown escape
      "program X\nargs \"open\n",             // a quoted word without its end
      "program X\nreturn ten\n",              // no number
      "program X\nlimit speed 3\n",           // an unknown limit
      "args A\n",                             // no program
  };
  for (const char* text : bad) {
    std::string error;
    EXPECT_FALSE(ParseProgramCase(text, error).has_value()) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  std::string error;
  (void)ParseProgramCase("program X\nfrobnicate\n", error);
  EXPECT_NE(error.find("frobnicate"), std::string::npos);
}

}  // namespace
}  // namespace korvelin::testing
