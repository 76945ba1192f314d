/*
 * Google Test cases for the parameter parsing. They check options matched by whole word or by
 * second letter, the last occurrence winning across two calls on one RunSettings, rejected and
 * help tokens, blanks and lone slashes, the limit on specifications and a text longer than a
 * 16-bit position. JoinArguments and SubstituteNodeNumber get one test each.
 */
#include "main/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace korvelin {
namespace {

using Specs = std::vector<std::string>;

TEST(ParseParameters, EnvironmentThenCommandLine) {
  RunSettings s;
  // The first call stands for the KORVELIN variable and the second for the command line; the
  // lower-case path comes back upper-cased.
  ASSERT_TRUE(ParseParameters("/CC:\\BBS\\MAIN.CFG /UPLOAD", s).ok());
  ASSERT_TRUE(ParseParameters("c:\\up\\new.zip /N7", s).ok());
  EXPECT_EQ(s.ConfigFile, "C:\\BBS\\MAIN.CFG");
  EXPECT_EQ(s.RunMode, "U");
  EXPECT_EQ(s.NodeNumber, "7");
  EXPECT_EQ(s.InputSpecs, (Specs{"C:\\UP\\NEW.ZIP"}));
  EXPECT_FALSE(s.EditConfiguration);
}

TEST(ParseParameters, LastOccurrenceWins) {
  RunSettings s;
  ASSERT_TRUE(ParseParameters("/N1 A.ZIP", s).ok());
  ASSERT_TRUE(ParseParameters("/N2 B.ZIP /TEST /UPLOAD", s).ok());
  EXPECT_EQ(s.NodeNumber, "2");
  EXPECT_EQ(s.RunMode, "U");
  EXPECT_EQ(s.InputSpecs, (Specs{"A.ZIP", "B.ZIP"})) << "the environment's specifications come first";
  ASSERT_TRUE(ParseParameters("/UPLOAD /TEST", s).ok());
  EXPECT_EQ(s.RunMode, "T");
}

struct OptionCase {
  std::string text;
  SettingField field;
  std::string expected;
};

TEST(ParseParameters, ValueOptions) {
  const OptionCase cases[] = {
      {"/N123456789", &RunSettings::NodeNumber, "12345678"},
      {"/S1.23456", &RunSettings::ScanVersion, "1.2345"},
      {"/Dc:\\files\\desc.txt", &RunSettings::DescriptionFile, "C:\\FILES\\DESC.TXT"},
      {"/CONFIGX", &RunSettings::ConfigFile, "ONFIGX"},
      {"/C", &RunSettings::ConfigFile, ""},
      {"/CA.CFG /C", &RunSettings::ConfigFile, ""},
      {"/NODE", &RunSettings::NodeNumber, "ODE"},
      {"/SCAN", &RunSettings::ScanVersion, "CAN"},
  };
  for (const auto& c : cases) {
    RunSettings s;
    // The "before" values show that a value option overwrites, even with the empty value "/C"
    // gives.
    s.ConfigFile = "before";
    s.NodeNumber = "before";
    s.ScanVersion = "before";
    s.DescriptionFile = "before";
    ASSERT_TRUE(ParseParameters(c.text, s).ok()) << c.text;
    EXPECT_EQ(s.*c.field, c.expected) << c.text;
    EXPECT_TRUE(s.InputSpecs.empty()) << c.text;
  }
}

TEST(ParseParameters, WholeWordSwitches) {
  RunSettings s;
  ASSERT_TRUE(ParseParameters("/config", s).ok());
  EXPECT_TRUE(s.EditConfiguration);
  EXPECT_EQ(s.ConfigFile, "");
}

TEST(ParseParameters, UnknownOptionsNameTheirToken) {
  // "/T" and "/U" are not short forms: only whole words match, so they reach the letter switch and
  // fail.
  for (const std::string text : {"/X", "/T", "/TESTS", "/U", "/UPLOADS", "A.ZIP /Q1 B.ZIP", "/-"}) {
    RunSettings s;
    const ParseResult result = ParseParameters(text, s);
    EXPECT_EQ(result.outcome, ParseResult::Outcome::kIncorrectCommandStructure) << text;
    // The bad token must occur in the text; this holds because these texts are already upper case.
    EXPECT_NE(text.find(result.bad_token), std::string::npos) << text;
    EXPECT_EQ(result.bad_token.front(), '/') << text;
  }
  RunSettings s;
  // The input is lower case: the bad token comes back upper-cased, the /D before it is applied,
  // and B.ZIP after it is not taken.
  const ParseResult result = ParseParameters("/dDESC.TXT a.zip /x b.zip", s);
  EXPECT_EQ(result.bad_token, "/X") << "the token is shown upper-cased, as parsed";
  EXPECT_EQ(s.DescriptionFile, "DESC.TXT") << "an earlier /D still receives the failure note";
  EXPECT_EQ(s.InputSpecs, (Specs{"A.ZIP"})) << "nothing after the bad token is taken";
}

TEST(ParseParameters, HelpTheLinuxWay) {
  for (const std::string text : {"--help", "-h", "-H", "--HELP", "A.ZIP --help B.ZIP", "/CONFIG -h"}) {
    RunSettings s;
    const ParseResult result = ParseParameters(text, s);
    EXPECT_EQ(result.outcome, ParseResult::Outcome::kHelpRequested) << text;
    EXPECT_TRUE(std::find(s.InputSpecs.begin(), s.InputSpecs.end(), "--HELP") == s.InputSpecs.end()) << text;
  }
  // Other words with dashes stay archive names.
  for (const std::string text : {"-help", "--h", "-hx", "--helpme"}) {
    RunSettings s;
    EXPECT_TRUE(ParseParameters(text, s).ok()) << text;
    EXPECT_EQ(s.InputSpecs.size(), 1u) << text;
  }
}

TEST(ParseParameters, SpecificationsAreLimitedToTwenty) {
  std::string text;
  Specs expected;
  for (int i = 1; i <= 22; ++i) {
    text += " F" + std::to_string(i) + ".ZIP";
    if (i <= 20) expected.push_back("F" + std::to_string(i) + ".ZIP");
  }
  RunSettings s;
  ASSERT_TRUE(ParseParameters(text, s).ok());
  EXPECT_EQ(s.InputSpecs, expected);
  // Once 20 specifications are held, a later call adds none.
  ASSERT_TRUE(ParseParameters("MORE.ZIP", s).ok());
  EXPECT_EQ(s.InputSpecs.size(), 20u);
}

TEST(ParseParameters, BlanksAndLoneSlashes) {
  RunSettings s;
  // The lone "/" and the extra blanks produce no specification.
  ASSERT_TRUE(ParseParameters("   a.zip   /   @list.lst  ", s).ok());
  EXPECT_EQ(s.InputSpecs, (Specs{"A.ZIP", "@LIST.LST"}));
  RunSettings empty;
  ASSERT_TRUE(ParseParameters("      ", empty).ok());
  ASSERT_TRUE(ParseParameters("", empty).ok());
  EXPECT_TRUE(empty.InputSpecs.empty()) << "nothing to do: the driver shows the help screen";
}

TEST(ParseParameters, VeryLongCommandLine) {
  // Longer than a 16-bit position can count: still parsed to the end.
  std::string text;
  // 5000 times 13 characters is 65000, past a 16-bit position; /N9 comes last.
  for (int i = 0; i < 5000; ++i) text += "SOMEWHAT.ZIP ";
  text += "/N9";
  RunSettings s;
  ASSERT_TRUE(ParseParameters(text, s).ok());
  EXPECT_EQ(s.NodeNumber, "9");
  EXPECT_EQ(s.InputSpecs.size(), 20u);
}

TEST(JoinArguments, SingleBlanksAfterTheProgramName) {
  const char* argv[] = {"korvelin", "/N3", "c:\\up\\a b.zip", nullptr};
  // argc is 3, so the null entry is not reached; "a b.zip" keeps its blank inside one argument.
  EXPECT_EQ(JoinArguments(3, argv), "/N3 c:\\up\\a b.zip");
  EXPECT_EQ(JoinArguments(1, argv), "");
}

TEST(SubstituteNodeNumber, EveryHashInTheTwelveSettings) {
  RunSettings s;
  s.NodeNumber = "3";
  // Every node-dependent field gets "A#B#" first, then two are given their own texts.
  for (const SettingField field : kNodeDependentFields) s.*field = "A#B#";
  s.StdLogFile = "C:\\BBS\\NODE-#.LOG";
  s.HeldExtension = "H#";
  // This field and ZipAddParams lie outside the node-dependent list, so their "#" must stay.
  s.IdentificationTagline = "Board #1";  // not node-dependent
  s.ZipAddParams = "/#";
  SubstituteNodeNumber(s);
  EXPECT_EQ(s.StdLogFile, "C:\\BBS\\NODE-3.LOG");
  EXPECT_EQ(s.HeldExtension, "H3");
  EXPECT_EQ(s.AddList, "A3B3");
  EXPECT_EQ(s.EditorPath, "A3B3");
  EXPECT_EQ(s.IdentificationTagline, "Board #1");
  EXPECT_EQ(s.ZipAddParams, "/#");
}

}  // namespace
}  // namespace korvelin
