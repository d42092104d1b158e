#pragma once
// What the whole-program benchmarks share to start the program as a child.

#include <string>
#include <vector>

/// The argv of posix_spawn for strings, which must outlive it.
inline std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}
