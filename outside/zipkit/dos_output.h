#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvelin::zipkit {

// The screen lines of the outside programs. Like the DOS programs they stand in
// for, they write every line to standard output (a batch file's ">" captures
// only that), as code page 437 bytes with CR LF line ends.
class DosLineWriter {
 public:
  explicit DosLineWriter(int fd = 1) : fd_(fd) {}
  ~DosLineWriter() { Flush(); }
  DosLineWriter(const DosLineWriter&) = delete;
  DosLineWriter& operator=(const DosLineWriter&) = delete;

  // Bytes as they are, no line end (progress counters draw with backspaces).
  void Write(std::string_view bytes);
  void EndLine() { Write("\r\n"); }
  void Line(std::string_view bytes) {
    Write(bytes);
    EndLine();
  }
  void Flush();

 private:
  int fd_;
  std::string buffer_;
};

// A stored member name for the screen: converted when the archive marks it as
// UTF-8, and with control characters shown as '?', so that no name can break
// a line or forge one.
std::string DisplayName(std::string_view stored, bool utf8);

// The lines of an archive comment as stored: CR LF, LF or a lone CR ends a
// line; a last line without an end counts.
std::vector<std::string_view> CommentLines(std::string_view comment);

}  // namespace korvelin::zipkit
