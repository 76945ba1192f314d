#pragma once

#include "platform/host_error.h"

namespace korvelin {

// The one owner of an open host descriptor: closed when the owner goes, moved
// but never copied.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes what it holds (quietly) and takes `fd` instead.
  void Reset(int fd = -1);
  // Closes now and says whether the close went well: a file written over a
  // network disk may report its failed write only here.
  HostStatus Close();

 private:
  int fd_ = -1;
};

}  // namespace korvelin
