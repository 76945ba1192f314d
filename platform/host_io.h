#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/host_error.h"

// Reads and writes on open host descriptors for the outside programs. A call
// a signal interrupts is made again here, so no caller repeats one.
namespace korvelin {

// One read: what is there now, 0 at the end.
HostResult<size_t> ReadSome(int fd, void* buffer, size_t count);
// Reads until `count` bytes are in or the input ends: fewer only at its end.
HostResult<size_t> ReadFully(int fd, void* buffer, size_t count);
// The same, at a position of the file, which the descriptor's own position ignores.
HostResult<size_t> ReadFullyAt(int fd, void* buffer, size_t count, uint64_t offset);

// One write: how much went; an error that WouldBlock() when none could go now.
HostResult<size_t> WriteSome(int fd, const void* data, size_t count);
// Writes every byte. A write that takes none has found the disk full (ENOSPC).
HostStatus WriteFully(int fd, const void* data, size_t count);
// The same, at a position of the file.
HostStatus WriteFullyAt(int fd, const void* data, size_t count, uint64_t offset);

// Cuts or extends the file to `size_bytes`.
HostStatus TruncateFile(int fd, uint64_t size_bytes);
// Flushes what was written to the disk.
HostStatus SyncFile(int fd);

// Whether reads and writes on the descriptor wait (the default) or give
// EAGAIN at once.
enum class Blocking { kWait, kNoWait };
HostStatus SetBlocking(int fd, Blocking blocking);

}  // namespace korvelin
