#include "outside/zipkit/member_decoder.h"

#include <bzlib.h>
#include <zlib.h>

#include <vector>

#include "outside/decoders/decoders.h"
#include "outside/zipkit/zip_format.h"

namespace korvelin::zipkit {
namespace {

constexpr size_t kChunkBytes = 64 * 1024;

DecodeStatus Translate(decoders::DecodeStatus status) {
  switch (status) {
    case decoders::DecodeStatus::kOk: return DecodeStatus::kOk;
    case decoders::DecodeStatus::kDataError: return DecodeStatus::kDataError;
    case decoders::DecodeStatus::kTruncated: return DecodeStatus::kTruncated;
    case decoders::DecodeStatus::kOverSize: return DecodeStatus::kOverSize;
    case decoders::DecodeStatus::kSinkRefused: return DecodeStatus::kSinkRefused;
    case decoders::DecodeStatus::kUnsupportedMethod: return DecodeStatus::kUnsupportedMethod;
    // Decode() never checks the CRC; the caller does, on what arrives.
    case decoders::DecodeStatus::kCrcMismatch: return DecodeStatus::kDataError;
  }
  return DecodeStatus::kDataError;
}

// Hands `n` produced bytes on, within the stated size.
DecodeStatus Deliver(ByteSink& sink, const uint8_t* data, size_t n, uint64_t& produced, uint64_t stated) {
  if (n == 0) return DecodeStatus::kOk;
  if (n > stated - produced) return DecodeStatus::kOverSize;
  produced += n;
  return sink.Write(data, n) ? DecodeStatus::kOk : DecodeStatus::kSinkRefused;
}

DecodeStatus AfterStreamEnd(ByteSource& raw, size_t unread, uint64_t produced, uint64_t stated) {
  uint8_t probe;
  if (unread > 0 || raw.Read(&probe, 1) > 0) return DecodeStatus::kStreamEndsEarly;
  return produced == stated ? DecodeStatus::kOk : DecodeStatus::kTruncated;
}

// Inflates with a z_stream made once and reset for each member.
DecodeStatus Inflate(z_stream& z, std::vector<uint8_t>& in, std::vector<uint8_t>& out, ByteSource& raw, ByteSink& sink,
                     uint64_t stated) {
  if (inflateReset(&z) != Z_OK) return DecodeStatus::kDataError;
  z.next_in = nullptr;
  z.avail_in = 0;
  uint64_t produced = 0;
  bool input_done = false;
  for (;;) {
    if (z.avail_in == 0 && !input_done) {
      const size_t got = raw.Read(in.data(), in.size());
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(got);
      input_done = got == 0;
    }
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = inflate(&z, Z_NO_FLUSH);
    const DecodeStatus delivered = Deliver(sink, out.data(), out.size() - z.avail_out, produced, stated);
    if (delivered != DecodeStatus::kOk) return delivered;
    if (rc == Z_STREAM_END) return AfterStreamEnd(raw, z.avail_in, produced, stated);
    if (rc == Z_BUF_ERROR && input_done) return DecodeStatus::kStreamRunsPast;
    if (rc != Z_OK && rc != Z_BUF_ERROR) return DecodeStatus::kDataError;
  }
}

DecodeStatus Bunzip(std::vector<uint8_t>& in_bytes, std::vector<uint8_t>& out_bytes, ByteSource& raw, ByteSink& sink,
                    uint64_t stated) {
  bz_stream z{};
  if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) return DecodeStatus::kDataError;
  auto* in = reinterpret_cast<char*>(in_bytes.data());
  auto* out = reinterpret_cast<char*>(out_bytes.data());
  uint64_t produced = 0;
  DecodeStatus status = DecodeStatus::kStreamRunsPast;
  bool input_done = false;
  for (;;) {
    if (z.avail_in == 0 && !input_done) {
      const size_t got = raw.Read(in_bytes.data(), in_bytes.size());
      z.next_in = in;
      z.avail_in = static_cast<unsigned>(got);
      input_done = got == 0;
    }
    z.next_out = out;
    z.avail_out = static_cast<unsigned>(out_bytes.size());
    const int rc = BZ2_bzDecompress(&z);
    const size_t n = out_bytes.size() - z.avail_out;
    const DecodeStatus delivered = Deliver(sink, out_bytes.data(), n, produced, stated);
    if (delivered != DecodeStatus::kOk) {
      status = delivered;
      break;
    }
    if (rc == BZ_STREAM_END) {
      status = AfterStreamEnd(raw, z.avail_in, produced, stated);
      break;
    }
    if (rc != BZ_OK) {
      status = DecodeStatus::kDataError;
      break;
    }
    if (input_done && z.avail_in == 0 && n == 0) break;  // the stream wants more than is stored
  }
  BZ2_bzDecompressEnd(&z);
  return status;
}

DecodeStatus CopyStored(std::vector<uint8_t>& buffer, ByteSource& raw, ByteSink& sink, uint64_t stated) {
  uint64_t produced = 0;
  for (;;) {
    const size_t got = raw.Read(buffer.data(), buffer.size());
    if (got == 0) break;
    if (const DecodeStatus s = Deliver(sink, buffer.data(), got, produced, stated); s != DecodeStatus::kOk) return s;
  }
  return produced == stated ? DecodeStatus::kOk : DecodeStatus::kTruncated;
}

}  // namespace

struct MemberDecoder::State {
  std::vector<uint8_t> in = std::vector<uint8_t>(kChunkBytes);
  std::vector<uint8_t> out = std::vector<uint8_t>(kChunkBytes);
  z_stream z{};
  bool z_ready = false;
};

MemberDecoder::MemberDecoder() : state_(std::make_unique<State>()) {
  state_->z_ready = inflateInit2(&state_->z, -MAX_WBITS) == Z_OK;
}

MemberDecoder::~MemberDecoder() {
  if (state_->z_ready) inflateEnd(&state_->z);
}

DecodeStatus MemberDecoder::Decode(int method, uint16_t gp_flags, ByteSource& raw, ByteSink& sink,
                                   uint64_t uncompressed_size) {
  State& s = *state_;
  switch (method) {
    case kMethodStored: return CopyStored(s.in, raw, sink, uncompressed_size);
    case kMethodDeflated:
      if (!s.z_ready) return DecodeStatus::kDataError;
      return Inflate(s.z, s.in, s.out, raw, sink, uncompressed_size);
    case kMethodBzip2: return Bunzip(s.in, s.out, raw, sink, uncompressed_size);
    default: break;
  }
  if (!decoders::IsSupportedMethod(method)) return DecodeStatus::kUnsupportedMethod;
  return Translate(decoders::Decode(method, gp_flags, raw, sink, uncompressed_size));
}

}  // namespace korvelin::zipkit
