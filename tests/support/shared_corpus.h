#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvelin::testing {

// Archives from other projects' test suites are read where they lie, never
// copied into this repository: KORVELIN_SHARED_CORPUS names their folder
// (scripts/test-all.sh sets it). Tests that need them skip without it.
inline constexpr const char* kSharedCorpusVariable = "KORVELIN_SHARED_CORPUS";

// The host path of a subfolder of the shared corpus ("legacy", "public"), or
// nullopt when the variable is unset or the folder is not there.
std::optional<std::string> SharedCorpusDir(std::string_view subfolder);

}  // namespace korvelin::testing
