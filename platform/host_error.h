#pragma once

#include <string>

#include "platform/result.h"

namespace korvelin {

// An error of the host, as the host gave it: its errno, or (for the few
// services that have no errno, such as a host name lookup) a fixed text of
// its own. The outside programs translate it into their own codes in one
// place each; the DOS services go through DosErrorFromErrno instead.
struct HostError {
  int code = 0;
  const char* text = nullptr;

  // The error the last host call left in errno.
  static HostError FromErrno();
  // The call would have had to wait (a non-blocking descriptor).
  bool WouldBlock() const;
  // What the host says about it ("No such file or directory").
  std::string Text() const;
  friend bool operator==(const HostError&, const HostError&) = default;
};

template <typename T>
using HostResult = Result<T, HostError>;
using HostStatus = Result<void, HostError>;

}  // namespace korvelin
