#include "outside/zipkit/extra_fields.h"

#include <string>
#include <vector>

#include "outside/zipkit/byte_cursor.h"
#include "platform/cp437.h"

namespace korvelin::zipkit {
namespace {

// Strict UTF-8: nullopt for anything malformed, overlong or out of range.
std::optional<std::u32string> DecodeUtf8(std::string_view bytes) {
  std::u32string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<uint8_t>(bytes[i]);
    int more = 0;
    char32_t cp = 0;
    if (b < 0x80) {
      cp = b;
    } else if ((b & 0xE0) == 0xC0) {
      cp = b & 0x1F;
      more = 1;
    } else if ((b & 0xF0) == 0xE0) {
      cp = b & 0x0F;
      more = 2;
    } else if ((b & 0xF8) == 0xF0) {
      cp = b & 0x07;
      more = 3;
    } else {
      return std::nullopt;
    }
    if (i + static_cast<size_t>(more) >= bytes.size()) return std::nullopt;
    for (int k = 1; k <= more; ++k) {
      const auto c = static_cast<uint8_t>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) return std::nullopt;
      cp = (cp << 6) | (c & 0x3F);
    }
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinimum[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    out.push_back(cp);
    i += static_cast<size_t>(more) + 1;
  }
  return out;
}

// A stored name as a reader that knows the flag reads it. The ASCII range is
// itself, whatever glyphs the PC drew for its control codes.
std::u32string DecodeStoredName(std::string_view stored, bool utf8_flag) {
  if (utf8_flag) {
    if (auto decoded = DecodeUtf8(stored)) return *decoded;
  }
  std::u32string out;
  for (const char c : stored) {
    const auto b = static_cast<uint8_t>(c);
    out.push_back(b < 0x80 ? char32_t{b} : Cp437ToUnicode(b));
  }
  return out;
}

}  // namespace

ZipResult<ExtraFields> ParseExtraFields(std::string_view extra) {
  ExtraFields fields;
  ByteCursor block(extra);
  while (block.left() >= 4) {
    const uint16_t id = block.U16();
    const uint16_t length = block.U16();
    if (length > block.left()) return Damaged(ZipCheck::kExtraField);
    const size_t body_at = block.pos();
    const std::string_view body = block.Bytes(length);
    if (id == kZip64ExtraId) {
      if (fields.zip64) return Damaged(ZipCheck::kDuplicateExtra);
      fields.zip64 = body;
      fields.zip64_body_at = body_at;
    } else if (id == kUnicodePathExtraId) {
      if (fields.unicode_path) return Damaged(ZipCheck::kDuplicateExtra);
      fields.unicode_path = body;
    }
  }
  return fields;
}

bool UnicodePathAgrees(std::string_view body, std::string_view stored_name, bool utf8_flag) {
  if (body.empty() || body[0] != 1) return true;
  if (body.size() < 5) return false;
  return SameNameInUtf8(body.substr(5), stored_name, utf8_flag);
}

bool SameNameInUtf8(std::string_view utf8_name, std::string_view stored_name, bool utf8_flag) {
  const auto named = DecodeUtf8(utf8_name);
  return named && *named == DecodeStoredName(stored_name, utf8_flag);
}

}  // namespace korvelin::zipkit
