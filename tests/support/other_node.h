#pragma once

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/host_file.h"
#include "tests/support/program_run.h"

namespace korvelin::testing {

// Holds a file open for writing in a second process until told to let go.
class OtherNode {
 public:
  explicit OtherNode(const std::string& host_path) {
    int ready[2];
    if (pipe(ready) != 0 || pipe(release_) != 0) std::abort();
    std::string error;
    node_ = Child::Fork(
        [&] {
          auto fd = HostOpenFile(host_path, FileAccess::kWrite);
          char byte = fd ? 'y' : 'n';
          (void)!write(ready[1], &byte, 1);
          (void)!read(release_[0], &byte, 1);
          return 0;
        },
        ChildLimits{}, error);
    if (!node_) std::abort();
    close(ready[1]);  // a node that dies before it answers ends the read
    char byte = 0;
    (void)!read(ready[0], &byte, 1);
    holding_ = byte == 'y';
    close(ready[0]);
  }
  ~OtherNode() { Release(); }
  OtherNode(const OtherNode&) = delete;
  OtherNode& operator=(const OtherNode&) = delete;

  bool holding() const { return holding_; }
  void Release() {
    if (!node_) return;
    (void)!write(release_[1], "x", 1);
    (void)node_->WaitForEnd(kDeadlineMs);
    node_.reset();  // killed and reaped if it did not end in time
    close(release_[0]);
    close(release_[1]);
  }

 private:
  static constexpr int kDeadlineMs = 10000;
  std::unique_ptr<Child> node_;
  int release_[2];
  bool holding_ = false;
};

}  // namespace korvelin::testing
