#include "platform/host_error.h"

#include <cerrno>
#include <cstring>

namespace korvelin {

HostError HostError::FromErrno() { return HostError{errno != 0 ? errno : EIO}; }

bool HostError::WouldBlock() const { return code == EAGAIN || code == EWOULDBLOCK; }

std::string HostError::Text() const { return text != nullptr ? std::string(text) : std::string(std::strerror(code)); }

}  // namespace korvelin
