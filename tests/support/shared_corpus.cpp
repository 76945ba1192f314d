#include "tests/support/shared_corpus.h"

#include <cstdlib>
#include <filesystem>

namespace korvelin::testing {

std::optional<std::string> SharedCorpusDir(std::string_view subfolder) {
  const char* root = std::getenv(kSharedCorpusVariable);
  if (root == nullptr || *root == '\0') return std::nullopt;
  std::string path = std::string(root) + "/" + std::string(subfolder);
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) return std::nullopt;
  return path;
}

}  // namespace korvelin::testing
