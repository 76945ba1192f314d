#include "outside/pkunzip/unzip_options.h"

#include <gtest/gtest.h>

#include "outside/pkunzip/extract_target.h"
#include "outside/pkunzip/extraction_limit.h"

namespace korvelin::pkunzip {
namespace {

struct SwitchCase {
  std::vector<std::string> args;
  bool ok;
  UnzipAction action = UnzipAction::kExtract;
  bool restore_directories = false;
};

std::ostream& operator<<(std::ostream& os, const SwitchCase& c) {
  for (const auto& a : c.args) os << a << ' ';
  return os;
}

class UnzipSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(UnzipSwitches, ParseAsDosDid) {
  const SwitchCase& c = GetParam();
  std::string error;
  auto options = ParseUnzipArguments(c.args, error);
  ASSERT_EQ(options.has_value(), c.ok) << error;
  if (!options) {
    EXPECT_FALSE(error.empty());
    return;
  }
  EXPECT_EQ(options->action, c.action);
  EXPECT_EQ(options->restore_directories, c.restore_directories);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, UnzipSwitches,
    ::testing::Values(SwitchCase{{"/t", "A.ZIP"}, true, UnzipAction::kTest},
                      SwitchCase{{"/xn", "/ojhsr", "A.ZIP", "OUT"}, true, UnzipAction::kExtract},
                      SwitchCase{{"-E", "A.ZIP"}, true, UnzipAction::kExtract},
                      SwitchCase{{"A.ZIP"}, true, UnzipAction::kExtract},
                      SwitchCase{{"/XD", "A.ZIP", "OUT"}, true, UnzipAction::kExtract, true},
                      SwitchCase{{"/jh", "/Js", "A.ZIP"}, true, UnzipAction::kExtract},
                      SwitchCase{{"/j", "A.ZIP"}, false},
                      SwitchCase{{"/tx", "A.ZIP"}, false},
                      SwitchCase{{"/q", "A.ZIP"}, false},
                      SwitchCase{{"/", "A.ZIP"}, false},
                      SwitchCase{{"/t"}, false},
                      SwitchCase{{"/x", "A.ZIP", "OUT", "MORE"}, false}));

TEST(ExtractionLimit, ReadsByteCountsWithUnits) {
  EXPECT_EQ(ParseByteCount("123"), 123u);
  EXPECT_EQ(ParseByteCount("64k"), 65536u);
  EXPECT_EQ(ParseByteCount("10M"), 10u << 20);
  EXPECT_EQ(ParseByteCount("2G"), uint64_t{2} << 30);
  EXPECT_FALSE(ParseByteCount(""));
  EXPECT_FALSE(ParseByteCount("M"));
  EXPECT_FALSE(ParseByteCount("-1"));
  EXPECT_FALSE(ParseByteCount("12 M"));
  EXPECT_FALSE(ParseByteCount("99999999999999999999G"));
}

TEST(ExtractionLimit, IsTheFreeSpaceLessTheReserveAtMostTheMaximum) {
  EXPECT_EQ(ExtractionLimit(uint64_t{10} << 30, kDefaultMaximumBytes), kDefaultMaximumBytes);
  EXPECT_EQ(ExtractionLimit(kReserveBytes + 500, kDefaultMaximumBytes), 500u);
  EXPECT_EQ(ExtractionLimit(100, kDefaultMaximumBytes), 0u);
}

TEST(ExtractTarget, KeepsOnlyNamePartsThatStayInside) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ExtractTarget::SafeComponents("../../a/./b.txt"), (V{"a", "b.txt"}));
  EXPECT_EQ(ExtractTarget::SafeComponents("/etc/passwd"), (V{"etc", "passwd"}));
  EXPECT_EQ(ExtractTarget::SafeComponents("C:\\DOS\\..\\X.BAT"), (V{"DOS", "X.BAT"}));
  EXPECT_EQ(ExtractTarget::SafeComponents("D:EVIL"), (V{"EVIL"}));
  EXPECT_EQ(ExtractTarget::SafeComponents("dir/"), (V{"dir"}));
  EXPECT_TRUE(ExtractTarget::SafeComponents("../..").empty());
}

}  // namespace
}  // namespace korvelin::pkunzip
