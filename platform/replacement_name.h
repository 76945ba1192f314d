#pragma once

#include <string>
#include <string_view>

namespace korvelin {

// A rewritten file is written beside the original under this name and then
// renamed into its place. The name begins with a dot, so board listers and
// our own searches pass it by and it never gets a DOS name, and it follows
// from the original's name, so whoever started the rewrite can find what a
// killed one left.
std::string ReplacementFileName(std::string_view file_name);

// Whether another process holds the replacement file open for its rewrite:
// the rewrite keeps it locked until it is in place.
bool LockReplacementFile(int fd);

// Removes the file at the path unless a live rewrite holds it. Only a regular
// file or a link of that name is removed (a link itself, never its target).
// True when nothing is left under the name.
bool RemoveUnheldReplacement(const std::string& host_path);

// Removes what a rewrite of the target that never finished left beside it.
void RemoveLeftoverReplacement(const std::string& target_host_path);

}  // namespace korvelin
