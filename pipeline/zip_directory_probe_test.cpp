// Whether a file that begins like a self-extractor really holds a ZIP directory.
#include "pipeline/zip_directory_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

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

// The file's bytes in blocks of a chosen size, counting how often it is
// opened and how much of it is read.
class CountingReader final : public ForwardReader {
 public:
  CountingReader(std::string bytes, size_t block) : bytes_(std::move(bytes)), block_(block) {}
  bool Open() override {
    ++opens;
    at_ = 0;
    return true;
  }
  std::optional<std::string_view> Next() override {
    const std::string_view out = std::string_view(bytes_).substr(std::min(at_, bytes_.size()), block_);
    at_ += out.size();
    bytes_read += out.size();
    return out;
  }
  size_t size() const { return bytes_.size(); }

  int opens = 0;
  size_t bytes_read = 0;

 private:
  std::string bytes_;
  size_t block_;
  size_t at_ = 0;
};

void PutLe(std::string& out, uint64_t value, int width) {
  for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A program of 400 KB ending in `records` end records of one entry each,
// whose directories begin where `start(i)` says, far before the last 64 KB.
std::string FakeEndRecords(int records, const std::function<uint64_t(int)>& start) {
  std::string bytes = Program(400000);
  for (int i = 0; i < records; ++i) {
    bytes += "PK\x05\x06";
    PutLe(bytes, 0, 2);
    PutLe(bytes, 0, 2);
    PutLe(bytes, 1, 2);
    PutLe(bytes, 1, 2);
    PutLe(bytes, 46, 4);
    PutLe(bytes, start(i), 4);
    PutLe(bytes, 0, 2);
  }
  return bytes;
}

// Thousands of end records that name directories far before the tail cost
// at most one more read of the file, whatever they name: distinct starts are
// looked up together, and past a bound the unzip test decides.
TEST(HoldsZipDirectory, ManyFarEndRecordsAreBoundedWork) {
  struct Case {
    const char* what;
    int records;
    std::function<uint64_t(int)> start;
    std::function<void(std::string&)> edit;
    bool holds;
    int opens;
  };
  const uint64_t far = 1000;
  const int many = 5900;
  // Half the bound: the records at the very start of the last 64 KB name a
  // start before it too, right in front of themselves.
  const int bound = static_cast<int>(kMaxFarDirectoryStarts) / 2;
  const Case cases[] = {
      {"thousands naming one start", many, [&](int) { return far; }, {}, false, 2},
      {"a few distinct starts", many, [&](int i) { return far + 64 * (i % bound); }, {}, false, 2},
      {"one of them a central header", many, [&](int i) { return far + 64 * (i % bound); },
       [&](std::string& b) { b.replace(far + 64 * (bound - 1), 4, "PK\x01\x02"); }, true, 2},
      // Across a block's edge: the reader's blocks are 7 bytes long.
      {"a central header across two blocks", 3, [&](int) { return uint64_t{1005}; },
       [](std::string& b) { b.replace(1005, 4, "PK\x01\x02"); }, true, 2},
      {"thousands of distinct starts", many, [&](int i) { return far + 64 * static_cast<uint64_t>(i); }, {}, true, 1},
  };
  for (const Case& c : cases) {
    std::string bytes = FakeEndRecords(c.records, c.start);
    if (c.edit) c.edit(bytes);
    CountingReader file(bytes, 7);
    EXPECT_EQ(HoldsZipDirectory(file), c.holds) << c.what;
    EXPECT_EQ(file.opens, c.opens) << c.what;
    EXPECT_LE(file.bytes_read, 2 * file.size()) << c.what;
  }
}

}  // namespace
}  // namespace korvelin
