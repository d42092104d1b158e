/*
 * Reads a token from the first line of a file and compares two strings without stopping at the
 * first difference.
 */
#include "serve/secret.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <stdexcept>

std::string ReadServeToken(const std::string& fileName) {
  std::ifstream file(fileName);
  if (!file) throw std::runtime_error("cannot read the token file " + fileName + ": " + std::strerror(errno));
  std::string line;
  // A file that opens but yields no text leaves `line` empty, which the check below reports.
  std::getline(file, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  if (line.empty()) throw std::runtime_error("the token file " + fileName + " holds no token on its first line");
  return line;
}

bool SameSecret(std::string_view given, std::string_view secret) noexcept {
  // Unequal lengths set a bit that the ORs below cannot clear, so a given text that merely begins
  // with the secret still fails.
  unsigned difference = given.size() == secret.size() ? 0u : 1u;
  for (std::size_t i = 0; i < secret.size(); ++i) {
    const auto mine = static_cast<unsigned char>(secret[i]);
    const auto theirs = static_cast<unsigned char>(i < given.size() ? given[i] : 0);
    difference |= static_cast<unsigned>(mine ^ theirs);
  }
  return difference == 0;
}
