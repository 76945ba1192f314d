#include "outside/zipkit/second_reader.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "outside/zipkit/extra_fields.h"
#include "outside/zipkit/zip_format.h"

namespace korvelin::zipkit {
namespace {

// The byte served in place of the first one of a stray locator signature.
constexpr uint8_t kMaskedByte = 'p';

// A window of the archive file as a read-only, seekable source: the second
// reader reads the file where it lies, a block at a time, never the whole of
// it into memory. The block spares a system call for each of the small reads
// of headers it makes. The byte at `masked_at` (a position in the file), when
// given, is served as kMaskedByte.
class WindowSource {
 public:
  WindowSource(const RandomAccess& file, uint64_t start, uint64_t length, std::optional<uint64_t> masked_at)
      : file_(file), start_(start), length_(length), masked_at_(masked_at) {
    zip_error_init(&error_);
  }
  ~WindowSource() { zip_error_fini(&error_); }
  WindowSource(const WindowSource&) = delete;
  WindowSource& operator=(const WindowSource&) = delete;

  static zip_int64_t Callback(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<WindowSource*>(state)->Command(data, len, cmd);
  }

 private:
  static constexpr size_t kBlockBytes = 64 * 1024;

  zip_int64_t Command(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        pos_ = 0;
        return 0;
      case ZIP_SOURCE_READ: return Read(static_cast<uint8_t*>(data), len);
      case ZIP_SOURCE_CLOSE: return 0;
      case ZIP_SOURCE_STAT: {
        if (len < sizeof(zip_stat_t)) return Fail(ZIP_ER_INVAL, 0);
        auto* st = static_cast<zip_stat_t*>(data);
        zip_stat_init(st);
        st->size = length_;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, len);
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t to = zip_source_seek_compute_offset(pos_, length_, data, len, &error_);
        if (to < 0) return -1;
        pos_ = static_cast<uint64_t>(to);
        return 0;
      }
      case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(pos_);
      case ZIP_SOURCE_FREE: return 0;
      case ZIP_SOURCE_SUPPORTS: return ZIP_SOURCE_SUPPORTS_SEEKABLE;
      default: return Fail(ZIP_ER_OPNOTSUPP, 0);
    }
  }

  zip_int64_t Fail(int code, int system_code) {
    zip_error_set(&error_, code, system_code);
    return -1;
  }

  zip_int64_t Read(uint8_t* out, zip_uint64_t len) {
    const uint64_t n = std::min<uint64_t>(len, length_ - std::min(pos_, length_));
    if (n == 0) return 0;
    if (n >= kBlockBytes) {
      if (!file_.ReadAt(start_ + pos_, out, static_cast<size_t>(n))) return Fail(ZIP_ER_READ, EIO);
      Mask(out, pos_, n);
    } else {
      if (pos_ < block_at_ || pos_ + n > block_at_ + block_.size()) {
        block_.resize(static_cast<size_t>(std::min<uint64_t>(kBlockBytes, length_ - pos_)));
        if (!file_.ReadAt(start_ + pos_, block_.data(), block_.size())) {
          block_.clear();
          return Fail(ZIP_ER_READ, EIO);
        }
        block_at_ = pos_;
        Mask(block_.data(), block_at_, block_.size());
      }
      std::memcpy(out, block_.data() + (pos_ - block_at_), static_cast<size_t>(n));
    }
    pos_ += n;
    return static_cast<zip_int64_t>(n);
  }

  // Bytes just read from window position `at`.
  void Mask(uint8_t* bytes, uint64_t at, uint64_t n) const {
    if (!masked_at_ || *masked_at_ < start_ + at || *masked_at_ - (start_ + at) >= n) return;
    bytes[*masked_at_ - (start_ + at)] = kMaskedByte;
  }

  const RandomAccess& file_;
  const uint64_t start_;
  const uint64_t length_;
  const std::optional<uint64_t> masked_at_;
  uint64_t pos_ = 0;
  std::vector<uint8_t> block_;
  uint64_t block_at_ = 0;
  zip_error_t error_;
};

// A refusal of the whole archive, in our terms.
ZipRefusal Translate(const zip_error_t& error) {
  switch (zip_error_code_zip(&error)) {
    case ZIP_ER_MEMORY: return Refuse(ZipFault::kNoMemory, ZipCheck::kSecondReaderDisagrees);
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
    case ZIP_ER_TELL:
    case ZIP_ER_OPEN: return Refuse(ZipFault::kReadError, ZipCheck::kSecondReaderDisagrees);
    default: return Damaged(ZipCheck::kSecondReaderDisagrees);
  }
}

bool IsAes(zip_uint16_t encryption) {
  return encryption == ZIP_EM_AES_128 || encryption == ZIP_EM_AES_192 || encryption == ZIP_EM_AES_256;
}

// The stored name as the second reader is served it.
std::string ServedName(const CentralEntry& entry, std::optional<uint64_t> masked_at) {
  std::string name = entry.name;
  const uint64_t name_at = entry.central_header_offset + kCentralHeaderBytes;
  if (masked_at && *masked_at >= name_at && *masked_at - name_at < name.size())
    name[*masked_at - name_at] = static_cast<char>(kMaskedByte);
  return name;
}

// One entry as the second reader states it, against ours; `served_name` is
// our name as it was served.
bool SameEntry(const zip_stat_t& st, const CentralEntry& ours, const std::string& served_name) {
  constexpr zip_uint64_t kNeeded =
      ZIP_STAT_NAME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  if ((st.valid & kNeeded) != kNeeded || st.name == nullptr) return false;
  // It shows a Unicode Path field's name in place of the stored one; our
  // reading has made sure that names the same name.
  const std::string_view name(st.name);
  if (name != served_name && !SameNameInUtf8(name, served_name, ours.HasUtf8Name())) return false;
  if (st.size != ours.uncompressed_size || st.comp_size != ours.compressed_size) return false;
  const bool encrypted = st.encryption_method != ZIP_EM_NONE;
  if (encrypted != ((ours.gp_flags & kFlagEncrypted) != 0)) return false;
  // AES hides the method inside its own field and may leave the CRC unused;
  // such a member is refused as encrypted anyway.
  if (IsAes(st.encryption_method)) return (st.valid & ZIP_STAT_CRC) == 0 || st.crc == ours.crc32;
  return (st.valid & ZIP_STAT_CRC) != 0 && st.crc == ours.crc32 && st.comp_method == ours.method;
}

// The second reader's view of the window, or its refusal.
class SecondView {
 public:
  SecondView(const RandomAccess& file, uint64_t start, uint64_t length, std::optional<uint64_t> masked_at, int flags)
      : window_(file, start, length, masked_at), masked_at_(masked_at) {
    zip_error_init(&error_);
    zip_source_t* source = zip_source_function_create(&WindowSource::Callback, &window_, &error_);
    if (source == nullptr) return;
    archive_ = zip_open_from_source(source, flags, &error_);
    if (archive_ == nullptr) zip_source_free(source);  // on success the archive owns it
  }
  ~SecondView() {
    if (archive_) zip_discard(archive_);
    zip_error_fini(&error_);
  }
  SecondView(const SecondView&) = delete;
  SecondView& operator=(const SecondView&) = delete;

  bool opened() const { return archive_ != nullptr; }
  const zip_error_t& error() const { return error_; }

  // Entry by entry against our reading; the first difference.
  ZipRefusal Compare(const ArchiveLayout& layout) const {
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    if (count < 0 || static_cast<uint64_t>(count) != layout.entries.size())
      return Damaged(ZipCheck::kSecondReaderDisagrees);
    for (uint64_t i = 0; i < layout.entries.size(); ++i) {
      zip_stat_t st;
      zip_stat_init(&st);
      if (zip_stat_index(archive_, i, ZIP_FL_ENC_RAW, &st) != 0 ||
          !SameEntry(st, layout.entries[i], ServedName(layout.entries[i], masked_at_)))
        return Damaged(ZipCheck::kSecondReaderDisagrees, i);
    }
    return ZipRefusal{};
  }

 private:
  WindowSource window_;  // outlives the archive that reads through it
  std::optional<uint64_t> masked_at_;
  zip_error_t error_;
  zip_t* archive_ = nullptr;
};

// Bytes that merely look like a ZIP64 locator right before the end record
// (the end of the last name): our reading takes them for what they are, the
// second reader for a locator, and would refuse the archive. Where they stand
// it is served another first byte, so that it reads the archive as it is.
std::optional<uint64_t> StrayLocatorBeforeEnd(const RandomAccess& file, const ArchiveLayout& layout) {
  uint8_t signature[4];
  if (layout.zip64 || layout.eocd_offset < kZip64LocatorBytes) return std::nullopt;
  const uint64_t at = layout.eocd_offset - kZip64LocatorBytes;
  if (!file.ReadAt(at, signature, sizeof signature) || LoadU32(signature) != kZip64LocatorSignature)
    return std::nullopt;
  return at;
}

}  // namespace

ZipRefusal CheckWithSecondReader(const RandomAccess& file, const ArchiveLayout& layout) {
  // From where the offsets count (a program put in front unadjusted lies
  // before) to the end of the end record's comment. Bytes after it hold no end
  // record (ours is the last one in the file), and its consistency checks
  // would take them for a damaged comment.
  const uint64_t end = layout.eocd_offset + kEndRecordBytes + layout.comment.size();
  if (end > file.size() || layout.base > end) return Damaged(ZipCheck::kSecondReaderDisagrees);
  const uint64_t length = end - layout.base;
  const std::optional<uint64_t> masked_at = StrayLocatorBeforeEnd(file, layout);

  // Its everyday reading, which is what tools built on it extract. Where end
  // records stand inside the members, it takes whichever leads to the widest
  // directory, not the last one.
  {
    const SecondView plain(file, layout.base, length, masked_at, ZIP_RDONLY);
    if (!plain.opened()) return Translate(plain.error());
    if (const ZipRefusal refusal = plain.Compare(layout); !refusal.ok()) return refusal;
  }
  // With its consistency checks it reads every local header as well, and
  // when it accepts the archive, that reading must agree too. It refuses some
  // archives that are good and that every unzip tool reads alike (names given
  // twice; a Unicode Path name, which it compares with the local header's
  // stored name; local sizes beside a data descriptor; "see ZIP64" in the
  // disk numbers): those stay good, as its everyday reading agreed.
  const SecondView checked(file, layout.base, length, masked_at, ZIP_RDONLY | ZIP_CHECKCONS);
  if (checked.opened()) return checked.Compare(layout);
  const ZipRefusal refusal = Translate(checked.error());
  return refusal.fault == ZipFault::kDamaged ? ZipRefusal{} : refusal;
}

void KeepLocalTimeZoneLoaded() {
  if (std::getenv("TZ") == nullptr) setenv("TZ", ":/etc/localtime", 0);
}

}  // namespace korvelin::zipkit
