#pragma once

#include <cstdint>
#include <vector>

#include "outside/zipkit/byte_stream.h"
#include "outside/zipkit/central_directory.h"
#include "outside/zipkit/member_decoder.h"
#include "outside/zipkit/zip_fault.h"

namespace korvelin::zipkit {

// Reads members' data where the one view of the archive (ReadArchiveLayout and
// CheckLocalHeaders) says it lies: the stored bytes from the data offset, the
// compressed size long, and not one byte beyond.
class ArchiveReader {
 public:
  explicit ArchiveReader(const RandomAccess& file);

  // Pushes the member's plain bytes into `sink` and checks them against the
  // stated size and CRC-32. kNone when all is well, kStopped when the sink
  // refused, otherwise what was wrong with the member; `check`, when given,
  // says which check found it. A compressed stream that ends before its
  // compressed size, or needs more, is damage: readers that go by the stream
  // and readers that go by the size would take different data.
  ZipFault ReadMember(const CentralEntry& entry, ByteSink& sink, ZipCheck* check = nullptr);

 private:
  const RandomAccess& file_;
  MemberDecoder decoder_;
};

}  // namespace korvelin::zipkit
