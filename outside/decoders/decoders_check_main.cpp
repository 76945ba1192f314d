// decoders_check: tests every member of the given ZIP archives with our decoders,
// fed by libzip's raw reads (ZIP_FL_COMPRESSED), the way the unzip tool uses them.
// Stored and Deflate members go through our decoders too. Exit status like
// unzip -t: 0 all good, 1 some member failed, 3 an archive could not be read.
// With -q prints only failures; with -r N repeats the whole run N times (timing).

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "outside/decoders/decoders.h"
#include "tests/support/decoders/zip_test_reader.h"

namespace {

using korvelin::decoders::ByteSource;

class ZipRawSource final : public ByteSource {
 public:
  explicit ZipRawSource(zip_file_t* file) : file_(file) {}
  size_t Read(uint8_t* buf, size_t n) override {
    zip_int64_t got = zip_fread(file_, buf, n);
    return got > 0 ? static_cast<size_t>(got) : 0;
  }

 private:
  zip_file_t* file_;
};

korvelin::decoders::DecodeStatus ReadThroughLibzip(zip_t* za, zip_uint64_t index, const zip_stat_t& st) {
  zip_file_t* f = zip_fopen_index(za, index, 0);
  if (f == nullptr) return korvelin::decoders::DecodeStatus::kDataError;
  korvelin::decoders::Crc32Sink sink;
  uint8_t buf[65536];
  zip_int64_t got;
  while ((got = zip_fread(f, buf, sizeof buf)) > 0) sink.Write(buf, static_cast<size_t>(got));
  zip_fclose(f);
  if (got < 0 || sink.size_bytes() != st.size) return korvelin::decoders::DecodeStatus::kDataError;
  return sink.crc32() == st.crc ? korvelin::decoders::DecodeStatus::kOk
                                : korvelin::decoders::DecodeStatus::kCrcMismatch;
}

int CheckArchive(const char* path, bool quiet) {
  // libzip 1.7 does not give out the general-purpose flags Implode needs.
  auto cd = korvelin::decoders::testing::ReadZipMembers(korvelin::decoders::testing::ReadWholeFile(path),
                                                      korvelin::decoders::testing::WithData::kNo);
  int err = 0;
  zip_t* za = zip_open(path, ZIP_RDONLY, &err);
  if (za == nullptr || !cd) {
    std::printf("%s: cannot open\n", path);
    if (za) zip_discard(za);
    return 3;
  }
  int result = 0;
  zip_int64_t n = zip_get_num_entries(za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
      result = 3;
      continue;
    }
    uint16_t flags = static_cast<size_t>(i) < cd->size() ? (*cd)[static_cast<size_t>(i)].flags : 0;
    korvelin::decoders::DecodeStatus status = korvelin::decoders::DecodeStatus::kUnsupportedMethod;
    if (korvelin::decoders::IsSupportedMethod(st.comp_method)) {
      zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED);
      if (f == nullptr) {
        std::printf("%s: %s: cannot open member\n", path, st.name);
        result = std::max(result, 1);
        continue;
      }
      ZipRawSource source(f);
      korvelin::decoders::Crc32Sink sink;
      status = korvelin::decoders::DecodeAndCheck(st.comp_method, flags, source, sink, st.size, st.crc);
      zip_fclose(f);
    } else if (zip_compression_method_supported(st.comp_method, 0)) {
      // BZip2 and the like: libzip's own decoder.
      status = ReadThroughLibzip(za, static_cast<zip_uint64_t>(i), st);
    }
    bool ok = status == korvelin::decoders::DecodeStatus::kOk;
    if (!ok) result = std::max(result, 1);
    if (!quiet || !ok) {
      std::printf("%s: %-24s method %2d flags %04x %10llu  %s\n", path, st.name, st.comp_method, flags,
                  static_cast<unsigned long long>(st.size),
                  std::string(korvelin::decoders::DecodeStatusName(status)).c_str());
    }
  }
  zip_discard(za);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  bool quiet = false;
  int repeat = 1;
  int first = 1;
  for (; first < argc && argv[first][0] == '-'; ++first) {
    if (std::strcmp(argv[first], "-q") == 0) {
      quiet = true;
    } else if (std::strcmp(argv[first], "-r") == 0 && first + 1 < argc) {
      repeat = std::atoi(argv[++first]);
    } else {
      std::fprintf(stderr, "usage: decoders_check [-q] [-r N] archive.zip...\n");
      return 2;
    }
  }
  int result = 0;
  for (int r = 0; r < repeat; ++r) {
    for (int i = first; i < argc; ++i) result = std::max(result, CheckArchive(argv[i], quiet));
  }
  return result;
}
