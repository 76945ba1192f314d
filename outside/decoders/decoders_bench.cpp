// Speed of testing whole archives with our decoders (libzip raw reads, decode,
// CRC-32, as the unzip tool does) side by side with Info-ZIP's `unzip -tqq` on
// the same files. Archives: KORVELIN_BENCH_ZIPS (colon-separated), else the
// Implode archives of the shared legacy corpus (KORVELIN_SHARED_CORPUS) when
// present; plus, with that corpus, a large Shrunk archive made here from real
// PKZIP Shrink streams.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "outside/decoders/decoders.h"
#include "tests/support/decoders/stream_test_writer.h"
#include "tests/support/decoders/zip_test_reader.h"

namespace {

using namespace korvelin::decoders;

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

// Tests every member; returns the bytes decoded, or -1 if any member failed.
int64_t TestArchive(const std::string& path) {
  auto cd = testing::ReadZipMembers(testing::ReadWholeFile(path), testing::WithData::kNo);
  int err = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (za == nullptr || !cd) return -1;
  int64_t total = 0;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
    zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), ZIP_FL_COMPRESSED);
    if (f == nullptr) return -1;
    ZipRawSource source(f);
    Crc32Sink sink;
    DecodeStatus status =
        DecodeAndCheck(st.comp_method, (*cd)[static_cast<size_t>(i)].flags, source, sink, st.size, st.crc);
    zip_fclose(f);
    if (status != DecodeStatus::kOk) total = -1;
    if (total >= 0) total += static_cast<int64_t>(st.size);
  }
  zip_discard(za);
  return total;
}

int RunUnzipTest(const std::string& path) {
  pid_t pid = fork();
  if (pid == 0) {
    execlp("unzip", "unzip", "-tqq", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_Ours(benchmark::State& state, std::string path) {
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes = TestArchive(path);
    if (bytes < 0) {
      state.SkipWithError("a member failed");
      return;
    }
  }
  state.SetBytesProcessed(bytes * state.iterations());
}

void BM_UnzipTqq(benchmark::State& state, std::string path) {
  for (auto _ : state) {
    if (RunUnzipTest(path) != 0) {
      state.SkipWithError("unzip -tqq failed");
      return;
    }
  }
}

// Many copies of the real PKZIP Shrink streams of SC_SHRNK.ZIP (TEST.EXE fills
// the code table six times): about 9 MB to unshrink.
std::string MakeLargeShrunkArchive(const std::string& legacy) {
  auto members = testing::ReadZipMembers(testing::ReadWholeFile(legacy + "/SC_SHRNK.ZIP"));
  std::vector<testing::ZipEntryToWrite> entries;
  uint64_t total = 0;
  for (int copy = 0; members && copy < 150; ++copy) {
    for (const testing::ZipMember& m : *members) {
      if (m.method != 1) continue;
      char name[16];
      std::snprintf(name, sizeof name, "F%04d.%.3s", copy, m.name.c_str() + m.name.size() - 3);
      entries.push_back({name, m.method, m.flags, m.raw, m.uncompressed_size, m.crc32});
      total += m.uncompressed_size;
    }
  }
  std::vector<uint8_t> zip = testing::ZipOf(entries);
  std::string path = (std::filesystem::temp_directory_path() / "korvelin_bench_shrunk.zip").string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(zip.data()),
                                              static_cast<std::streamsize>(zip.size()));
  std::printf("made %s: %zu Shrunk members, %llu bytes\n", path.c_str(), entries.size(),
              static_cast<unsigned long long>(total));
  return path;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> archives;
  if (const char* list = std::getenv("KORVELIN_BENCH_ZIPS")) {
    std::string s = list;
    for (size_t at = 0; at <= s.size();) {
      size_t end = s.find(':', at);
      if (end == std::string::npos) end = s.size();
      if (end > at) archives.push_back(s.substr(at, end - at));
      at = end + 1;
    }
  }
  const char* corpus = std::getenv("KORVELIN_SHARED_CORPUS");
  const std::string legacy = corpus != nullptr ? std::string(corpus) + "/legacy" : std::string();
  const bool have_legacy = !legacy.empty() && std::filesystem::is_directory(legacy);
  if (archives.empty() && have_legacy) {
    for (const char* name : {"PKZ110.ZIP", "IMPLODE.ZIP", "SC_IMPLD.ZIP"}) {
      std::string path = legacy + "/" + name;
      if (std::filesystem::exists(path)) archives.push_back(path);
    }
  }
  if (have_legacy) archives.push_back(MakeLargeShrunkArchive(legacy));

  for (const std::string& path : archives) {
    std::string name = std::filesystem::path(path).filename().string();
    benchmark::RegisterBenchmark(("ours/" + name).c_str(), BM_Ours, path)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("unzip_tqq/" + name).c_str(), BM_UnzipTqq, path)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
