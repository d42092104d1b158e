#pragma once
// A record stream file for the simulator's `replay`, and the times a log
// holds, for runs whose every record must reach the log in order.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

/// `records` records 10 µs (320 ticks) apart, channel 0 counting up.
void WriteStream(const std::filesystem::path& path, std::size_t records) {
  std::string bytes;
  for (std::size_t k = 0; k < records; ++k) {
    const auto time = static_cast<std::uint32_t>(k * 320);
    const char record[8] = {static_cast<char>(k),
                            0,
                            0,
                            0,
                            static_cast<char>(time),
                            static_cast<char>(time >> 8),
                            static_cast<char>(time >> 16),
                            static_cast<char>(time >> 24)};
    bytes.append(record, sizeof record);
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

/// The µs field of every data line of a log, in order.
std::vector<std::uint32_t> LoggedMicroseconds(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::string line;
  std::getline(file, line);  // the header
  std::vector<std::uint32_t> times;
  while (std::getline(file, line))
    times.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(0, line.find(',')))));
  return times;
}

/// 0, 10, 20, ...: the µs fields of `records` records 10 µs apart.
std::vector<std::uint32_t> EveryTenMicroseconds(std::size_t records) {
  std::vector<std::uint32_t> times(records);
  for (std::size_t k = 0; k < records; ++k) times[k] = static_cast<std::uint32_t>(k * 10);
  return times;
}

}  // namespace
