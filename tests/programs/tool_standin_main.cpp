// STANDIN: plays PKUNZIP, PKZIP or SCAN in the tool runner's tests, under
// whichever of those names a test links it.
//   /E<n>     end with errorlevel n (default 0); /EKILL dies by a signal
//   /L<n>     write n report lines, "Report line k of n"
//   /R<text>  write the text and a CR LF as it stands (\xHH for any byte)
// Every other argument is ignored, so the switches of a real tool line pass.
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

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() + 0 && text[i + 1] == 'x') {
      out += static_cast<char>(std::strtol(std::string(text.substr(i + 2, 2)).c_str(), nullptr, 16));
      i += 3;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int code = 0;
  bool kill_self = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.size() < 2 || (arg[0] != '/' && arg[0] != '-')) continue;
    const char letter = static_cast<char>(arg[1] & ~0x20);
    const std::string_view value = arg.substr(2);
    if (letter == 'E') {
      if (value == "KILL") kill_self = true;
      else code = std::atoi(std::string(value).c_str());
    } else if (letter == 'L') {
      const int lines = std::atoi(std::string(value).c_str());
      for (int k = 1; k <= lines; ++k)
        WriteAll("Report line " + std::to_string(k) + " of " + std::to_string(lines) + "\r\n");
    } else if (letter == 'R') {
      WriteAll(Unescape(value) + "\r\n");
    }
  }
  if (kill_self) raise(SIGKILL);
  return code;
}
