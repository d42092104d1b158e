#pragma once
// TStream: the framework's abstract byte stream.

#include <cstdint>

class TStream {
 public:
  virtual ~TStream() = default;

  virtual void SetSize(std::int32_t newSize) = 0;
  virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
  virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
  /// Origin: 0 from the beginning, 1 from the current position, 2 from the end.
  virtual std::int32_t Seek(std::int32_t offset, std::uint16_t origin) = 0;

  /// Does nothing for count 0; otherwise one Write(), and EWriteError
  /// ("Stream write error") unless it wrote count bytes.
  void WriteBuffer(const void* buffer, std::int32_t count);
  /// Like WriteBuffer, for reads; EReadError ("Stream read error").
  void ReadBuffer(void* buffer, std::int32_t count);
};
