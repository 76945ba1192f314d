#pragma once

#include "platform/host_error.h"

// Advisory locks on open files, taken without waiting: a held lock answers
// EWOULDBLOCK (or EACCES/EAGAIN for a record lock) at once.
namespace korvelin {

// A lock of the whole file that belongs to the open file description: it is
// dropped by the close and by nothing else, so a second descriptor of the same
// file cannot release it.
HostStatus TryLockFile(int fd);

// A write lock on the whole file's records, of the kind a shared network disk
// carries to the other machines. Where the kernel has them it belongs to the
// open file description too.
HostStatus TryLockRecords(int fd);

}  // namespace korvelin
