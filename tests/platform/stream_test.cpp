/*
 * Checks that WriteBuffer() and ReadBuffer() make a single transfer and raise if it falls short,
 * instead of looping for the rest. The test stream caps each transfer and logs the counts
 * requested, so the tests can tell one call from several. A count of zero must not reach the
 * stream at all.
 */
#include "platform/framework/stream.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/framework/exceptions.h"

namespace {

/// Transfers at most `limit` bytes per call and records each call's count.
class TLimitedStream : public TStream {
 public:
  explicit TLimitedStream(std::int32_t limit) : FLimit(limit) {}
  void SetSize(std::int32_t) override {}
  std::int32_t Read(void*, std::int32_t count) override { return Record(count); }
  std::int32_t Write(const void*, std::int32_t count) override { return Record(count); }
  std::int32_t Seek(std::int32_t, std::uint16_t) override { return 0; }
  std::vector<std::int32_t> calls;

 private:
  std::int32_t Record(std::int32_t count) {
    // Logs the count asked for, not the one granted: with a limit of 4, a request for 5 logs 5 and
    // returns 4.
    calls.push_back(count);
    return std::min(count, FLimit);
  }
  std::int32_t FLimit;
};

TEST(Stream, write_buffer_is_one_write_that_must_take_every_byte) {
  TLimitedStream stream(4);
  stream.WriteBuffer("", 0);
  EXPECT_TRUE(stream.calls.empty());
  stream.WriteBuffer("abcd", 4);
  EXPECT_EQ(stream.calls, std::vector<std::int32_t>{4});
  try {
    stream.WriteBuffer("abcde", 5);
    FAIL() << "a short write must raise";
  } catch (const EWriteError& error) {
    EXPECT_EQ(error.Message(), "Stream write error");
    EXPECT_STREQ(error.ClassName(), "EWriteError");
  }
  EXPECT_EQ(stream.calls, (std::vector<std::int32_t>{4, 5}));
}

TEST(Stream, read_buffer_is_one_read_that_must_fill_the_buffer) {
  TLimitedStream stream(4);
  // Can stay uninitialised, since the stream's Read() leaves the memory alone.
  char buffer[8];
  stream.ReadBuffer(buffer, 0);
  stream.ReadBuffer(buffer, 4);
  try {
    stream.ReadBuffer(buffer, 8);
    FAIL() << "a short read must raise";
  } catch (const EReadError& error) {
    EXPECT_EQ(error.Message(), "Stream read error");
    EXPECT_STREQ(error.ClassName(), "EReadError");
  }
  EXPECT_EQ(stream.calls, (std::vector<std::int32_t>{4, 8}));
}

}  // namespace
