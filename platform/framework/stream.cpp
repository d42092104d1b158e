/*
 * Turns a short or failed Read() or Write() into an exception, so partial transfers never pass
 * silently.
 */
#include "platform/framework/stream.h"

#include "platform/framework/exceptions.h"

void TStream::WriteBuffer(const void* buffer, std::int32_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

void TStream::ReadBuffer(void* buffer, std::int32_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}
