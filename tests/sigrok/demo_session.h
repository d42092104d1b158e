#pragma once
// What libsigrok's demo driver itself delivers, read through a session of
// the test's own: the reference that the library's records are checked
// against.

#include <array>
#include <cstddef>
#include <string>
#include <vector>

/// The first `count` values of the demo's channels A0 and A1, with two
/// analog channels, no logic channels, and each `settings` entry ("A0",
/// "amplitude", "0") applied to its channel group.
std::array<std::vector<float>, 2> DemoValues(std::size_t count,
                                             const std::vector<std::array<std::string, 3>>& settings = {});
