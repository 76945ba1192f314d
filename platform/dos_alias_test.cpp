// Short DOS names for long host names: what they look like, that they stay
// the same whatever else is in the directory, and that a real 8.3 name and a
// name the run has pinned always win.
#include "platform/dos_alias.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace korvelin {
namespace {

TEST(DosAliasTest, CandidatesAreShortNamesOfTheHostName) {
  struct Case {
    const char* host_name;
    const char* alias;
  };
  // Fixed values: an alias a sysop has seen must be the same in every build.
  const Case cases[] = {
      {"cool_demo_2026.zip", "COO~N42Z.ZIP"},
      {"LongFileName.zip", "LON~1L8L.ZIP"},
      {"My File.zip", "MYF~E1R9.ZIP"},        // the blank is left out
      {"two.dots.zip", "TWO~S97K.ZIP"},       // the extension is after the last dot
      {"file.zipx", "FIL~PM3S.ZIP"},          // three characters of a longer extension
      {"README-FIRST", "REA~V0ZV"},           // no extension, none in the alias
      {"\xC3\xBC\xC3\xBC.zip", "~8GQE.ZIP"},  // nothing usable of the stem
      {"x\\..\\..\\y.zip", "XY~94F4.ZIP"},     // a backslash is only a character of the name
  };
  for (const Case& c : cases) EXPECT_EQ(DosAliasCandidate(c.host_name, 0), c.alias) << c.host_name;
  EXPECT_NE(DosAliasCandidate("cool_demo_2026.zip", 1), DosAliasCandidate("cool_demo_2026.zip", 0));
  EXPECT_NE(DosAliasCandidate("cool_demo_2027.zip", 0), DosAliasCandidate("cool_demo_2026.zip", 0));
}

TEST(DosAliasTest, OnlyLongNamesWithoutLeadingDotGetOne) {
  EXPECT_TRUE(NeedsDosAlias("cool_demo_2026.zip"));
  EXPECT_TRUE(NeedsDosAlias("a b.zip"));
  EXPECT_TRUE(NeedsDosAlias("NEW.ZIPX"));
  EXPECT_FALSE(NeedsDosAlias("new.zip"));
  EXPECT_FALSE(NeedsDosAlias(".hidden_long_name.zip"));
  EXPECT_FALSE(NeedsDosAlias(".ZK12345.TMP"));
  EXPECT_FALSE(NeedsDosAlias("..\\..\\x.zip"));
  EXPECT_FALSE(NeedsDosAlias(""));
}

std::map<std::string, std::string> Names(const std::vector<std::string>& host_names,
                                         const std::map<std::string, std::string>& pinned = {}) {
  return DosNameTable::Build(host_names, pinned).entries();
}

TEST(DosNameTableTest, AliasesStayWhateverElseComesAndGoes) {
  const auto alone = Names({"cool_demo_2026.zip"});
  const auto crowded = Names({"zz_other_long_name.zip", "NEW.ZIP", "cool_demo_2026.zip", "aa_first_long.zip", ".x"});
  const auto reordered = Names({"aa_first_long.zip", "cool_demo_2026.zip", ".x", "NEW.ZIP", "zz_other_long_name.zip"});
  EXPECT_EQ(alone.at("COO~N42Z.ZIP"), "cool_demo_2026.zip");
  EXPECT_EQ(crowded.at("COO~N42Z.ZIP"), "cool_demo_2026.zip");
  EXPECT_EQ(crowded, reordered);
  EXPECT_EQ(crowded.size(), 4u);  // ".x" has no DOS name
}

TEST(DosNameTableTest, RealEightThreeNameWinsAndTheAliasMovesAside) {
  const std::string alias = DosAliasCandidate("cool_demo_2026.zip", 0);
  const std::string next = DosAliasCandidate("cool_demo_2026.zip", 1);
  // A caller's upload literally called like the alias, in any case.
  for (const std::string& literal : {alias, std::string("coo~n42z.zip")}) {
    const auto names = Names({"cool_demo_2026.zip", literal});
    EXPECT_EQ(names.at(alias), literal);
    EXPECT_EQ(names.at(next), "cool_demo_2026.zip");
  }
}

TEST(DosNameTableTest, CollidingLongNamesAreSettledByTheirOwnNames) {
  // Find two names whose first candidates collide; the hash makes that rare,
  // so look among many.
  std::map<std::string, std::string> first_of;
  std::string a;
  std::string b;
  for (int i = 0; i < 200000 && a.empty(); ++i) {
    const std::string name = "upload_" + std::to_string(i) + ".zip";
    const std::string alias = DosAliasCandidate(name, 0);
    auto [it, fresh] = first_of.emplace(alias, name);
    if (!fresh) {
      a = it->second;
      b = name;
    }
  }
  ASSERT_FALSE(a.empty());
  const std::string& smaller = std::min(a, b);
  const std::string& larger = std::max(a, b);
  for (const auto& order : {std::vector<std::string>{a, b}, std::vector<std::string>{b, a}}) {
    const DosNameTable table = DosNameTable::Build(order);
    EXPECT_EQ(table.DosName(smaller), DosAliasCandidate(smaller, 0));
    EXPECT_EQ(table.DosName(larger), DosAliasCandidate(larger, 1));
  }
}

TEST(DosNameTableTest, PinnedNamesHoldAgainstNewcomers) {
  const std::string alias = DosAliasCandidate("cool_demo_2026.zip", 0);
  const std::map<std::string, std::string> pinned = {{alias, "cool_demo_2026.zip"}, {"GONE.ZIP", "gone.zip"}};
  // Another node adds a file literally named like the pinned alias, and one
  // named like an upload that was renamed away meanwhile.
  const DosNameTable table = DosNameTable::Build({"cool_demo_2026.zip", alias, "GONE.ZIP"}, pinned);
  EXPECT_EQ(table.HostName(alias), "cool_demo_2026.zip");
  EXPECT_EQ(table.DosName(alias), std::nullopt) << "the newcomer stays out of sight for this run";
  EXPECT_EQ(table.HostName("GONE.ZIP"), std::nullopt);
  EXPECT_EQ(table.DosName("GONE.ZIP"), std::nullopt);
  // Case variants of one 8.3 name: the pinned one, else the exact upper-case spelling.
  EXPECT_EQ(DosNameTable::Build({"new.zip", "NEW.ZIP"}).HostName("NEW.ZIP"), "NEW.ZIP");
  EXPECT_EQ(DosNameTable::Build({"new.zip", "NEW.ZIP"}, {{"NEW.ZIP", "new.zip"}}).HostName("NEW.ZIP"), "new.zip");
}

}  // namespace
}  // namespace korvelin
