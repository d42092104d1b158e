// The block reader hands whole lines, whatever the block size, with the file
// offset of each, from any offset on.

#include "viewer/block_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

struct TLine {
  std::uint64_t offset;
  std::string text;
  bool operator==(const TLine&) const = default;
};

/// Every whole line from `offset` on, and what is left after the last.
std::vector<TLine> LinesOf(const TPlainFile& file, std::uint64_t offset, std::size_t block, std::string& left) {
  TBlockReader reader(file, offset, block);
  std::vector<TLine> lines;
  while (reader.Read() != 0) {
    const char* p = reader.Data();
    while (p < reader.WholeEnd()) {
      const char* lf = p;
      while (*lf != '\n') ++lf;
      lines.push_back({reader.OffsetOf(p), std::string(p, lf)});
      p = lf + 1;
    }
    reader.Use(p);
  }
  left = std::string(reader.Data(), reader.End());
  return lines;
}

TEST(BlockReader, hands_whole_lines_with_their_offsets_at_any_block_size) {
  const TTempFolder folder("tarnwick-block-reader");
  std::ofstream(folder.PathOf("run.csv"), std::ios::binary) << "a\nbb\n\nccc\ndd";
  const TPlainFile file = TPlainFile::OpenRegular(folder.PathOf("run.csv"));
  const std::vector<TLine> all = {{0, "a"}, {2, "bb"}, {5, ""}, {6, "ccc"}};
  for (const std::size_t block : {1, 2, 3, 5, 64}) {
    std::string left;
    EXPECT_EQ(LinesOf(file, 0, block, left), all) << block;
    EXPECT_EQ(left, "dd") << block;
    EXPECT_EQ(LinesOf(file, 5, block, left), (std::vector<TLine>{{5, ""}, {6, "ccc"}})) << block;
    EXPECT_EQ(LinesOf(file, 12, block, left), std::vector<TLine>{}) << block;
    EXPECT_EQ(left, "") << block;
  }
}

}  // namespace
