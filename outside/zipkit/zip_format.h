#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// The record signatures, sizes, flag bits and method numbers of the ZIP
// format, and its little-endian fields.
namespace korvelin::zipkit {

// General-purpose flag bits we act on.
inline constexpr uint16_t kFlagEncrypted = 0x0001;
inline constexpr uint16_t kFlagDataDescriptor = 0x0008;
inline constexpr uint16_t kFlagStrongEncryption = 0x0040;
inline constexpr uint16_t kFlagUtf8Names = 0x0800;

// Compression methods.
inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodShrunk = 1;
inline constexpr uint16_t kMethodImploded = 6;
inline constexpr uint16_t kMethodDeflated = 8;
inline constexpr uint16_t kMethodBzip2 = 12;

inline constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
inline constexpr uint32_t kEndRecordSignature = 0x06054b50;
inline constexpr uint32_t kZip64EndRecordSignature = 0x06064b50;
inline constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
inline constexpr uint32_t kDigitalSignatureSignature = 0x05054b50;
inline constexpr uint32_t kDataDescriptorSignature = 0x08074b50;
inline constexpr size_t kEndRecordBytes = 22;
inline constexpr size_t kLocalHeaderBytes = 30;
inline constexpr size_t kCentralHeaderBytes = 46;
inline constexpr size_t kZip64LocatorBytes = 20;
inline constexpr size_t kZip64EndRecordBytes = 56;

// An empty final deflate block with fixed codes: the whole data of an empty
// deflated member.
inline constexpr std::string_view kEmptyDeflateBlock{"\x03\x00", 2};

// The 32-bit and 16-bit values that say "see the ZIP64 field".
inline constexpr uint32_t kEscape32 = 0xFFFFFFFFu;
inline constexpr uint16_t kEscape16 = 0xFFFFu;

uint16_t LoadU16(const uint8_t* p);
uint32_t LoadU32(const uint8_t* p);
uint64_t LoadU64(const uint8_t* p);
void StoreU16(uint8_t* p, uint16_t v);
void StoreU32(uint8_t* p, uint32_t v);
void StoreU64(uint8_t* p, uint64_t v);

}  // namespace korvelin::zipkit
