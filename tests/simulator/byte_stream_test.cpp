/*
 * Compares what ByteStream copies from generated records and from a replayed string with the bytes
 * expected at that offset, and checks the length: endless for the first, the string's size for the
 * second.
 */
#include "simulator/byte_stream.h"

#include <gtest/gtest.h>

#include <vector>

namespace simulator {
namespace {

TEST(ByteStream, generated_bytes_split_at_any_offset_are_the_records_back_to_back) {
  const RecordGenerator g(DeviceSettings{}, {1, 6});
  std::vector<std::uint8_t> whole;
  // Forty records of eight bytes make 320, enough for the farthest piece, which ends at 13 + 100 =
  // 113.
  for (std::uint64_t k = 0; k < 40; ++k) {
    const auto r = g.Bytes(k);
    whole.insert(whole.end(), r.begin(), r.end());
  }
  const ByteStream stream{g};
  EXPECT_EQ(stream.Length(), ByteStream::kEndless);
  // These offsets fall on a record's edge, beside it and inside it, so pieces begin and end
  // mid-record too.
  for (std::size_t offset : {0, 1, 7, 8, 13}) {
    for (std::size_t size : {1, 3, 8, 9, 100}) {
      std::vector<std::uint8_t> piece(size);
      stream.Copy(offset, piece);
      EXPECT_EQ(piece, std::vector<std::uint8_t>(whole.begin() + offset, whole.begin() + offset + size))
          << "offset " << offset << " size " << size;
    }
  }
}

TEST(ByteStream, a_replayed_file_is_its_bytes) {
  const ByteStream stream{std::string("abcdefghijk")};
  EXPECT_EQ(stream.Length(), 11u);
  std::vector<std::uint8_t> piece(4);
  stream.Copy(7, piece);
  EXPECT_EQ(std::string(piece.begin(), piece.end()), "hijk");
}

}  // namespace
}  // namespace simulator
