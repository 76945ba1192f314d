// EXITCODE: a stand-in program for the interpreter's tests.
//   EXITCODE N [/I] [words...]
// With /I it first copies its standard input to its standard output. Then it
// writes each word as "[word]" on a line of its own and ends with errorlevel N;
// N "KILL" makes it die by a signal instead.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 255;
  const std::string_view code = argv[1];
  int next = 2;
  if (next < argc && std::string_view(argv[next]) == "/I") {
    ++next;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(STDIN_FILENO, buffer, sizeof buffer)) > 0) WriteAll(std::string_view(buffer, static_cast<size_t>(got)));
  }
  for (; next < argc; ++next) WriteAll("[" + std::string(argv[next]) + "]\r\n");
  if (code == "KILL") raise(SIGKILL);
  return std::atoi(argv[1]);
}
