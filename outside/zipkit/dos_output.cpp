#include "outside/zipkit/dos_output.h"

#include "platform/cp437.h"
#include "platform/host_io.h"

namespace korvelin::zipkit {

void DosLineWriter::Write(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= 16 * 1024) Flush();
}

void DosLineWriter::Flush() {
  // A failed write means nobody is reading; the errorlevel still tells.
  (void)WriteFully(fd_, buffer_.data(), buffer_.size());
  buffer_.clear();
}

std::string DisplayName(std::string_view stored, bool utf8) {
  std::string out = utf8 ? Utf8ToCp437(stored) : std::string(stored);
  for (char& c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return out;
}

std::vector<std::string_view> CommentLines(std::string_view comment) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < comment.size()) {
    const char c = comment[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(comment.substr(start, i - start));
      i += (c == '\r' && i + 1 < comment.size() && comment[i + 1] == '\n') ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < comment.size()) lines.push_back(comment.substr(start));
  return lines;
}

}  // namespace korvelin::zipkit
