#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Test archives, each named after what is wrong with it ("crc-mismatch",
// "truncated-central-directory", "nested-3"). Made on the spot, never stored.
namespace korvelin::zipkit::testing {

// The bytes of a fixture; nullopt for an unknown name.
std::optional<std::string> MakeFixture(std::string_view name);

// Every fixture name, for the test that checks each one can be made.
std::vector<std::string> FixtureNames();

using FixtureMaker = std::function<std::string()>;
// The archives that different readers may read differently (view_fixtures.cpp).
std::vector<std::pair<std::string, FixtureMaker>> ViewFixtureMakers();

struct LibzipMember {
  std::string name;
  std::string data;
  bool deflate = true;
};
// An archive as libzip itself writes it (a "real" archive, not a hand-made one).
std::string BuildWithLibzip(const std::vector<LibzipMember>& members);

}  // namespace korvelin::zipkit::testing
