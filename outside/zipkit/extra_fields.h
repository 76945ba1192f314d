#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "outside/zipkit/zip_fault.h"

// The extra fields of a local or central header that change what a reader
// takes for the entry's sizes, offset or name.
namespace korvelin::zipkit {

inline constexpr uint16_t kZip64ExtraId = 0x0001;
inline constexpr uint16_t kUnicodePathExtraId = 0x7075;

struct ExtraFields {
  std::optional<std::string_view> zip64;         // the field's body
  size_t zip64_body_at = 0;                      // where that body begins in the extra block
  std::optional<std::string_view> unicode_path;  // the field's body
};

// Splits an extra block. A field of either kind that comes twice is refused:
// one reader takes the first, another the last; so is a field whose length
// runs past the block (readers part on where the fields and the name end).
// Fewer than four bytes after the last field are padding some writers leave.
ZipResult<ExtraFields> ParseExtraFields(std::string_view extra);

// Whether a Unicode Path field names the same name as the stored one: the
// stored name decoded (UTF-8 when `utf8_flag`, else code page 437) against the
// field's UTF-8 name. A field of another version is ignored by every reader
// that knows the field, and so is here.
bool UnicodePathAgrees(std::string_view body, std::string_view stored_name, bool utf8_flag);

// Whether a UTF-8 name is the stored name, decoded as above: a reader that
// takes a Unicode Path field's name in place of the stored one shows it.
bool SameNameInUtf8(std::string_view utf8_name, std::string_view stored_name, bool utf8_flag);

}  // namespace korvelin::zipkit
