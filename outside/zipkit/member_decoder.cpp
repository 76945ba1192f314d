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

DecodeStatus Inflate(ByteSource& raw, ByteSink& sink, uint64_t stated) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return DecodeStatus::kDataError;
  std::vector<uint8_t> in(kChunkBytes), out(kChunkBytes);
  uint64_t produced = 0;
  DecodeStatus status = DecodeStatus::kStreamRunsPast;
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
    if (delivered != DecodeStatus::kOk) {
      status = delivered;
      break;
    }
    if (rc == Z_STREAM_END) {
      status = AfterStreamEnd(raw, z.avail_in, produced, stated);
      break;
    }
    if (rc == Z_BUF_ERROR && input_done) break;  // the stream wants more than is stored
    if (rc != Z_OK && rc != Z_BUF_ERROR) {
      status = DecodeStatus::kDataError;
      break;
    }
  }
  inflateEnd(&z);
  return status;
}

DecodeStatus Bunzip(ByteSource& raw, ByteSink& sink, uint64_t stated) {
  bz_stream z{};
  if (BZ2_bzDecompressInit(&z, 0, 0) != BZ_OK) return DecodeStatus::kDataError;
  std::vector<char> in(kChunkBytes), out(kChunkBytes);
  uint64_t produced = 0;
  DecodeStatus status = DecodeStatus::kStreamRunsPast;
  bool input_done = false;
  for (;;) {
    if (z.avail_in == 0 && !input_done) {
      const size_t got = raw.Read(reinterpret_cast<uint8_t*>(in.data()), in.size());
      z.next_in = in.data();
      z.avail_in = static_cast<unsigned>(got);
      input_done = got == 0;
    }
    z.next_out = out.data();
    z.avail_out = static_cast<unsigned>(out.size());
    const int rc = BZ2_bzDecompress(&z);
    const size_t n = out.size() - z.avail_out;
    const DecodeStatus delivered =
        Deliver(sink, reinterpret_cast<const uint8_t*>(out.data()), n, produced, stated);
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

DecodeStatus CopyStored(ByteSource& raw, ByteSink& sink, uint64_t stated) {
  std::vector<uint8_t> buffer(kChunkBytes);
  uint64_t produced = 0;
  for (;;) {
    const size_t got = raw.Read(buffer.data(), buffer.size());
    if (got == 0) break;
    if (const DecodeStatus s = Deliver(sink, buffer.data(), got, produced, stated); s != DecodeStatus::kOk) return s;
  }
  return produced == stated ? DecodeStatus::kOk : DecodeStatus::kTruncated;
}

}  // namespace

DecodeStatus DecodeMemberData(int method, uint16_t gp_flags, ByteSource& raw, ByteSink& sink,
                              uint64_t uncompressed_size) {
  switch (method) {
    case kMethodStored: return CopyStored(raw, sink, uncompressed_size);
    case kMethodDeflated: return Inflate(raw, sink, uncompressed_size);
    case kMethodBzip2: return Bunzip(raw, sink, uncompressed_size);
    default: break;
  }
  if (!decoders::IsSupportedMethod(method)) return DecodeStatus::kUnsupportedMethod;
  return Translate(decoders::Decode(method, gp_flags, raw, sink, uncompressed_size));
}

}  // namespace korvelin::zipkit
