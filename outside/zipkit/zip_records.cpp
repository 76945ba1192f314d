/*
 * Reads and writes the fixed part of each ZIP record from one description of its fields. Each
 * layout calls an io object on the fields in stored order: ReadRecord uses a FieldReader over a
 * ByteCursor, and AppendRecord uses a FieldWriter over a string. A field's width follows from its
 * C++ type, which picks the io overload. The public functions only bind a signature, a record size
 * and a layout.
 */
#include "outside/zipkit/zip_records.h"

namespace korvelin::zipkit {
namespace {

// Each record's layout is stated once, as the list of its fields in order;
// reading and writing walk the same list.
struct FieldReader {
  ByteCursor& in;
  // The overload chosen by the field's declared type decides how many bytes the cursor gives up.
  void operator()(uint16_t& v) { v = in.U16(); }
  void operator()(uint32_t& v) { v = in.U32(); }
  void operator()(uint64_t& v) { v = in.U64(); }
};

struct FieldWriter {
  std::string& out;
  void operator()(uint16_t v) { AppendU16(out, v); }
  void operator()(uint32_t v) { AppendU32(out, v); }
  void operator()(uint64_t v) { AppendU64(out, v); }
};

struct HeaderLayout {
  // Fields is a template parameter, so one layout serves mutable fields when reading and const
  // fields when writing, since FieldWriter takes its values by copy.
  template <typename Fields, typename Io>
  void operator()(Fields& f, Io& io) const {
    io(f.version_needed);
    io(f.gp_flags);
    io(f.method);
    io(f.dos_time);
    io(f.dos_date);
    io(f.crc32);
    io(f.compressed_size);
    io(f.uncompressed_size);
    io(f.name_bytes);
    io(f.extra_bytes);
  }
};

struct CentralHeaderLayout {
  template <typename Fields, typename Io>
  void operator()(Fields& f, Io& io) const {
    io(f.version_made_by);
    // The central header's version made by stands before the part it shares with the local header,
    // and its own fields follow that part.
    HeaderLayout{}(f.shared, io);
    io(f.comment_bytes);
    io(f.disk);
    io(f.internal_attributes);
    io(f.external_attributes);
    io(f.local_header_offset);
  }
};

// Where the directory lies: the same fields in the same order in both end
// records, 16 and 32 bits wide in the one, 32 and 64 in the other.
struct DirectoryPlaceLayout {
  // The same calls read 16 and 32 bits for EndRecordFields but 32 and 64 bits for
  // Zip64EndRecordFields, because each io overload follows the member's type.
  template <typename Fields, typename Io>
  void operator()(Fields& f, Io& io) const {
    io(f.disk);
    io(f.directory_disk);
    io(f.entries_here);
    io(f.entries);
    io(f.directory_bytes);
    io(f.directory_offset);
  }
};

struct EndRecordLayout {
  template <typename Fields, typename Io>
  void operator()(Fields& f, Io& io) const {
    DirectoryPlaceLayout{}(f, io);
    io(f.comment_bytes);
  }
};

struct Zip64EndRecordLayout {
  template <typename Fields, typename Io>
  void operator()(Fields& f, Io& io) const {
    // The ZIP64 record starts with its own length and two version fields, then gives the
    // directory's place; it keeps no comment length.
    io(f.record_bytes);
    io(f.version_made_by);
    io(f.version_needed);
    DirectoryPlaceLayout{}(f, io);
  }
};

struct Zip64LocatorLayout {
  template <typename Fields, typename Io>
  void operator()(Fields& f, Io& io) const {
    io(f.record_disk);
    io(f.record_offset);
    io(f.disks);
  }
};

// A record of `record_bytes` with its signature; the cursor is left after it.
template <typename Fields, typename Layout>
std::optional<Fields> ReadRecord(ByteCursor& in, uint32_t signature, size_t record_bytes, Layout layout) {
  // record_bytes counts the signature, so once the whole record is known to be present no field
  // read can run short. A short input leaves the cursor untouched, while a wrong signature has
  // already taken four bytes from it.
  if (in.left() < record_bytes || in.U32() != signature) return std::nullopt;
  Fields fields;
  FieldReader reader{in};
  layout(fields, reader);
  return fields;
}

template <typename Fields, typename Layout>
void AppendRecord(std::string& out, uint32_t signature, const Fields& fields, Layout layout) {
  AppendU32(out, signature);
  FieldWriter writer{out};
  layout(fields, writer);
}

}  // namespace

std::optional<HeaderFields> ReadLocalHeader(ByteCursor& in) {
  return ReadRecord<HeaderFields>(in, kLocalHeaderSignature, kLocalHeaderBytes, HeaderLayout{});
}
void AppendLocalHeader(std::string& out, const HeaderFields& fields) {
  AppendRecord(out, kLocalHeaderSignature, fields, HeaderLayout{});
}

std::optional<CentralHeaderFields> ReadCentralHeader(ByteCursor& in) {
  return ReadRecord<CentralHeaderFields>(in, kCentralHeaderSignature, kCentralHeaderBytes, CentralHeaderLayout{});
}
void AppendCentralHeader(std::string& out, const CentralHeaderFields& fields) {
  AppendRecord(out, kCentralHeaderSignature, fields, CentralHeaderLayout{});
}

std::optional<EndRecordFields> ReadEndRecord(ByteCursor& in) {
  return ReadRecord<EndRecordFields>(in, kEndRecordSignature, kEndRecordBytes, EndRecordLayout{});
}
void AppendEndRecord(std::string& out, const EndRecordFields& fields) {
  AppendRecord(out, kEndRecordSignature, fields, EndRecordLayout{});
}

std::optional<Zip64EndRecordFields> ReadZip64EndRecord(ByteCursor& in) {
  return ReadRecord<Zip64EndRecordFields>(in, kZip64EndRecordSignature, kZip64EndRecordBytes, Zip64EndRecordLayout{});
}
void AppendZip64EndRecord(std::string& out, const Zip64EndRecordFields& fields) {
  AppendRecord(out, kZip64EndRecordSignature, fields, Zip64EndRecordLayout{});
}

std::optional<Zip64LocatorFields> ReadZip64Locator(ByteCursor& in) {
  return ReadRecord<Zip64LocatorFields>(in, kZip64LocatorSignature, kZip64LocatorBytes, Zip64LocatorLayout{});
}
void AppendZip64Locator(std::string& out, const Zip64LocatorFields& fields) {
  AppendRecord(out, kZip64LocatorSignature, fields, Zip64LocatorLayout{});
}

}  // namespace korvelin::zipkit
