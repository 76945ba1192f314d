// Whether a file that begins like a self-extractor really holds a ZIP directory.
#include "pipeline/zip_directory_probe.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/pipeline/pipeline_test_bench.h"
#include "tests/support/pipeline/zip_test_bytes.h"

namespace korvelin {
namespace {

using testing::StoredZip;
using testing::StoredZipShape;

// A DOS program whose first bytes are those of a self-extractor.
std::string Program(size_t size, std::string_view inside = {}) {
  std::string program = std::string("MZ\xEF\x01", 4) + std::string(inside);
  while (program.size() < size) program += static_cast<char>(0x90);
  return program;
}

StoredZipShape Shape(std::function<void(StoredZipShape&)> edit) {
  StoredZipShape shape;
  shape.prefix = Program(1007);
  edit(shape);
  return shape;
}

std::string Zip64EndOnly(bool with_locator) {
  std::string out = Program(1007);
  if (with_locator) {
    out += "PK\x06\x07";
    out += std::string(16, '\0');
  }
  out += "PK\x05\x06";
  out += std::string(4, '\0');
  out += "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF";
  out += std::string(2, '\0');
  return out;
}

struct ProbeCase {
  const char* what;
  std::function<std::string()> bytes;
  bool holds;
};

std::ostream& operator<<(std::ostream& os, const ProbeCase& c) { return os << c.what; }

class HoldsZipDirectoryTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(HoldsZipDirectoryTest, Finds) {
  testing::PipelineBench bench;
  bench.dir().WriteFile("C/X.EXE", GetParam().bytes());
  EXPECT_EQ(HoldsZipDirectory(bench.dos, "C:\\X.EXE"), GetParam().holds);
}

INSTANTIATE_TEST_SUITE_P(
    Files, HoldsZipDirectoryTest,
    ::testing::Values(
        ProbeCase{"a plain archive", [] { return StoredZip({}); }, true},
        ProbeCase{"a self-extractor", [] { return StoredZip(Shape([](StoredZipShape&) {})); }, true},
        ProbeCase{"a self-extractor with offsets unadjusted",
                  [] { return StoredZip(Shape([](StoredZipShape& s) { s.adjust_offsets = false; })); }, true},
        ProbeCase{"a self-extractor with a comment of 60 KB",
                  [] { return StoredZip(Shape([](StoredZipShape& s) { s.comment = std::string(60000, 'c'); })); },
                  true},
        ProbeCase{"a directory that begins before the last 64 KB",
                  [] {
                    return StoredZip(Shape([](StoredZipShape& s) {
                      s.members = 1200;
                      s.name_bytes = 60;
                    }));
                  },
                  true},
        ProbeCase{"a ZIP64 end record with its locator", [] { return Zip64EndOnly(true); }, true},
        ProbeCase{"ZIP64 markers without a locator", [] { return Zip64EndOnly(false); }, false},
        ProbeCase{"a DOS program of 1,007 bytes", [] { return Program(1007); }, false},
        ProbeCase{"a program of a few bytes", [] { return Program(4); }, false},
        ProbeCase{"a program holding an end record's signature",
                  [] { return Program(3000, std::string("....PK\x05\x06", 8) + std::string(30, '\x01')); }, false},
        ProbeCase{"an end record whose comment runs past the end",
                  [] {
                    const std::string zip = StoredZip(Shape([](StoredZipShape& s) { s.comment = "comment"; }));
                    return zip.substr(0, zip.size() - 3);
                  },
                  false},
        ProbeCase{"an end record whose directory holds no central header",
                  [] {
                    std::string zip = StoredZip(Shape([](StoredZipShape&) {}));
                    zip[zip.find("PK\x01\x02")] = 'Q';
                    return zip;
                  },
                  false},
        ProbeCase{"an empty archive", [] { return StoredZip(Shape([](StoredZipShape& s) { s.members = 0; })); },
                  false}),
    [](const auto& info) { return std::to_string(info.index); });

TEST(HoldsZipDirectory, AFileThatCannotBeReadIsLeftToTheTest) {
  testing::PipelineBench bench;
  EXPECT_TRUE(HoldsZipDirectory(bench.dos, "C:\\MISSING.EXE"));
}

}  // namespace
}  // namespace korvelin
