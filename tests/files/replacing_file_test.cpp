// A file streamed to a temporary file beside its name: only Commit() puts it
// in place (through a link, over the file it names); uncommitted, the old
// file stays and nothing is left of the new.

#include "files/replacing_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

// Names() lists the whole folder, so a temporary file left behind shows up as an extra entry.
class ReplacingFile : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return FFolder.PathOf(name); }
  std::string Read(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(Path(name), std::ios::binary) << text; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path(""))) names.push_back(entry.path().filename());
    // Directory order is unspecified; sorting makes the lists comparable.
    std::sort(names.begin(), names.end());
    return names;
  }

  TTempFolder FFolder{"tarnwick-replacing-file"};
};

TEST_F(ReplacingFile, is_in_place_only_once_committed) {
  Write("out.csv", "old");
  {
    TReplacingFile file(Path("out.csv"), "out.csv");
    file.File().PWrite("new text", 8, 0);
    // The new text is already written, but to the temporary file, so a reader of the name still
    // gets the old one.
    EXPECT_EQ(Read("out.csv"), "old");
    file.Commit();
  }
  EXPECT_EQ(Read("out.csv"), "new text");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.csv"});
}

TEST_F(ReplacingFile, uncommitted_leaves_the_old_file_and_nothing_of_the_new) {
  Write("out.csv", "old");
  {
    TReplacingFile file(Path("out.csv"), "out.csv");
    file.File().PWrite("half", 4, 0);
  }
  {
    // This name had no file before, so after the block there must be none.
    TReplacingFile file(Path("new.csv"), "new.csv");
    file.File().PWrite("half", 4, 0);
  }
  EXPECT_EQ(Read("out.csv"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.csv"});
}

TEST_F(ReplacingFile, replaces_the_file_a_link_names_and_keeps_the_link) {
  Write("target.csv", "old");
  // The target is relative and resolves against the link's own folder.
  std::filesystem::create_symlink("target.csv", Path("link.csv"));
  TReplacingFile file(Path("link.csv"), "link.csv");
  file.File().PWrite("new", 3, 0);
  file.Commit();
  // A rename over the link's own name would turn it into a regular file and leave target.csv old.
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.csv")));
  EXPECT_EQ(Read("target.csv"), "new");
}

TEST_F(ReplacingFile, a_writer_that_renames_its_own_file_over_the_temporary_one_is_committed) {
  TReplacingFile file(Path("out.sr"), "out.sr");
  const std::string own = file.TemporaryPath() + ".own";
  std::ofstream(own, std::ios::binary) << "archive";
  // The rename puts another file under the temporary name, while the descriptor opened by the
  // constructor still refers to the replaced one. Commit() must therefore go by the name, or
  // "archive" would be lost.
  std::filesystem::rename(own, file.TemporaryPath());
  file.Commit();
  EXPECT_EQ(Read("out.sr"), "archive");
}

TEST_F(ReplacingFile, refuses_what_is_no_regular_file) {
  ASSERT_EQ(mkfifo(Path("fifo.csv").c_str(), 0600), 0);
  try {
    // The refusal must come from construction, before anything is written; reaching the next line
    // fails the test.
    TReplacingFile file(Path("fifo.csv"), "fifo.csv");
    ADD_FAILURE() << "a FIFO was taken";
  } catch (const EPlainFileError& error) {
    EXPECT_EQ(error.Message(), "Cannot create file fifo.csv: not a regular file");
  }
}

}  // namespace
