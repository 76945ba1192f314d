#pragma once

#include <cstdint>
#include <memory>

#include "outside/zipkit/byte_stream.h"

namespace korvelin::zipkit {

enum class DecodeStatus {
  kOk,                 // exactly the stated size was produced
  kDataError,          // the stream is broken
  kTruncated,          // the input ended before the stated size was produced
  kOverSize,           // the stream wants to produce more than the stated size
  kSinkRefused,        // the sink said stop
  kUnsupportedMethod,  // nothing here decodes the method
  kStreamEndsEarly,    // the stream ended with stored bytes left over
  kStreamRunsPast,     // the stored bytes ended before the stream did
};

// The one way in for every compression method: Stored, Deflate (zlib) and
// BZip2 (libbz2), and our own decoders of the old ones (Shrink 1, Reduce 2 to
// 5, Implode 6, Deflate64 9). One decoder serves every member of an archive,
// so its buffers and zlib's state are made once.
class MemberDecoder {
 public:
  MemberDecoder();
  ~MemberDecoder();
  MemberDecoder(const MemberDecoder&) = delete;
  MemberDecoder& operator=(const MemberDecoder&) = delete;

  // `raw` gives exactly the member's stored bytes; `gp_flags` come from the
  // central directory (Implode reads two of them). Writes at most
  // `uncompressed_size` bytes into `sink`; the caller checks the CRC-32 of what
  // arrives. For the methods whose streams mark their own end (Deflate, BZip2)
  // that end must fall on the last stored byte.
  [[nodiscard]] DecodeStatus Decode(int method, uint16_t gp_flags, ByteSource& raw, ByteSink& sink,
                                    uint64_t uncompressed_size);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace korvelin::zipkit
