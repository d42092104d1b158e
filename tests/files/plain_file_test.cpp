/*
 * Exercises TPlainFile on real files, folders and a FIFO, and checks what an EPlainFileError
 * carries when a call fails. Tests put their files in a temporary folder held by the fixture. For
 * a failure, the call runs inside a helper that catches the error and returns it, so that its
 * operation, errno and texts can be compared. The remaining tests read back what was written, at
 * small and very large offsets, and follow one descriptor through a move and the object's end.
 */
#include "files/plain_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"

namespace {

// GoogleTest builds a new fixture object for each test, so FFolder is made anew; two tests rely on
// this when they create "folder" and assert success.
class PlainFile : public testing::Test {
 protected:
  std::string Path(const std::string& name) const { return FFolder.PathOf(name); }
  // The temporary stream is destroyed at the end of the statement, which flushes and closes it, so
  // the text is in the file before the next line runs.
  void Write(const std::string& name, const std::string& text) { std::ofstream(Path(name), std::ios::binary) << text; }
  /// The failure of `open`, which must fail.
  template <class TOpen>
  static EPlainFileError FailureOf(TOpen open) {
    try {
      open();
    } catch (const EPlainFileError& error) {
      // Returned as a copy, because the caught object ends with the handler.
      return error;
    }
    ADD_FAILURE() << "no failure";
    // ADD_FAILURE records the failure and goes on, so a value must still be returned.
    return EPlainFileError(EPlainFileError::TOperation::Open, 0, "");
  }

  TTempFolder FFolder{"tarnwick-plain-file"};
};

TEST_F(PlainFile, failures_to_open_name_the_systems_cause_and_the_file) {
  Write("run.csv", "x");
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(Path("fifo.csv").c_str(), 0644), 0);
  struct TCase {
    const char* what;
    std::string path;
    int flags;
    // True opens through OpenRegular, which takes no flags; the flags column is then unused.
    bool regular;
    EPlainFileError::TOperation operation;
    int error;
    // The message tells the operation and the file, the cause tells the system's text; with errno
    // 0 the cause is empty.
    std::string message, cause;
  };
  const std::string missing = Path("missing.csv"), folder = Path("folder"), fifo = Path("fifo.csv");
  const std::string inMissing = Path("none/run.csv"), underFile = Path("run.csv/x");
  // In these rows O_CREAT decides the wording: with it the operation is Create, without it Open.
  const std::vector<TCase> cases = {
      {"missing", missing, O_RDONLY, false, EPlainFileError::TOperation::Open, ENOENT, "Cannot open file " + missing,
       "No such file or directory: " + missing},
      {"missing, regular", missing, O_RDONLY, true, EPlainFileError::TOperation::Open, ENOENT,
       "Cannot open file " + missing, "No such file or directory: " + missing},
      {"folder, regular", folder, O_RDONLY, true, EPlainFileError::TOperation::Open, EISDIR,
       "Cannot open file " + folder, "Is a directory: " + folder},
      {"folder for writing", folder, O_WRONLY | O_CREAT | O_TRUNC, false, EPlainFileError::TOperation::Create, EISDIR,
       "Cannot create file " + folder, "Is a directory: " + folder},
      {"created in a missing folder", inMissing, O_WRONLY | O_CREAT, false, EPlainFileError::TOperation::Create, ENOENT,
       "Cannot create file " + inMissing, "No such file or directory: " + inMissing},
      {"under a file", underFile, O_RDONLY, false, EPlainFileError::TOperation::Open, ENOTDIR,
       "Cannot open file " + underFile, "Not a directory: " + underFile},
      // Refused at once, without waiting for a writer; a refusal of the
      // program's own, which the message tells.
      {"fifo, regular", fifo, O_RDONLY, true, EPlainFileError::TOperation::Open, 0,
       "Cannot open file " + fifo + ": not a regular file", ""},
  };
  for (const TCase& c : cases) {
    const EPlainFileError error = FailureOf([&] {
      // The cast drops the returned file, so that both ways out of the lambda return void.
      if (c.regular) return (void)TPlainFile::OpenRegular(c.path);
      TPlainFile file(c.path, c.flags);
    });
    EXPECT_EQ(error.Operation(), c.operation) << c.what;
    EXPECT_EQ(error.Errno(), c.error) << c.what;
    EXPECT_EQ(error.Name(), c.path) << c.what;
    EXPECT_EQ(error.Message(), c.message) << c.what;
    EXPECT_EQ(error.Cause(), c.cause) << c.what;
    EXPECT_STREQ(error.what(), c.message.c_str()) << c.what;
  }
}

TEST_F(PlainFile, a_file_is_told_by_the_name_given) {
  const EPlainFileError error = FailureOf([&] { TPlainFile::OpenRegular(Path("missing.csv"), "missing.csv"); });
  EXPECT_EQ(error.Message(), "Cannot open file missing.csv");
  EXPECT_EQ(error.Cause(), "No such file or directory: missing.csv");
  // The joined line tells the file once, although message and cause both name it.
  EXPECT_EQ(error.Line(), "Cannot open file missing.csv: No such file or directory");
}

TEST_F(PlainFile, a_file_without_read_permission_is_refused_with_the_systems_cause) {
  // Permission bits do not stop root, so the open would succeed.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  Write("secret.csv", "x");
  ASSERT_EQ(chmod(Path("secret.csv").c_str(), 0200), 0);
  const EPlainFileError error = FailureOf([&] { TPlainFile::OpenRegular(Path("secret.csv"), "secret.csv"); });
  EXPECT_EQ(error.Errno(), EACCES);
  EXPECT_EQ(error.Cause(), "Permission denied: secret.csv");
}

// The system checks how the descriptor was opened, not the file's permissions, so root gets EBADF
// as well.
TEST_F(PlainFile, a_write_to_a_file_opened_for_reading_fails_for_root_too) {
  Write("run.csv", "x");
  TPlainFile file(Path("run.csv"), O_RDONLY, 0, "run.csv");
  const EPlainFileError error = FailureOf([&] { file.PWrite("y", 1, 0); });
  EXPECT_EQ(error.Operation(), EPlainFileError::TOperation::Write);
  EXPECT_EQ(error.Errno(), EBADF);
  EXPECT_EQ(error.Message(), "Cannot write file run.csv");
  EXPECT_EQ(error.Cause(), "Bad file descriptor: run.csv");
}

TEST_F(PlainFile, reading_a_folder_names_the_systems_cause) {
  ASSERT_EQ(mkdir(Path("folder").c_str(), 0755), 0);
  // Opening a folder for reading succeeds here; the error comes with the first read.
  TPlainFile folder(Path("folder"), O_RDONLY | O_DIRECTORY, 0, "folder");
  char byte;
  const EPlainFileError error = FailureOf([&] { folder.PRead(&byte, 1, 0); });
  EXPECT_EQ(error.Operation(), EPlainFileError::TOperation::Read);
  EXPECT_EQ(error.Message(), "Cannot read file folder");
  EXPECT_EQ(error.Cause(), "Is a directory: folder");
  EXPECT_EQ(error.Line(), "Cannot read file folder: Is a directory");
}

TEST_F(PlainFile, reads_are_short_only_at_the_end) {
  Write("run.csv", "0123456789");
  const TPlainFile file = TPlainFile::OpenRegular(Path("run.csv"));
  EXPECT_EQ(file.Size(), 10u);
  char buffer[16] = {};
  struct TCase {
    std::uint64_t offset;
    std::size_t bytes, got;
    std::string text;
  };
  // From offset 6 of 10 bytes, a request for 16 gets 10 - 6 = 4. At the end (10) and beyond it
  // (99) a read returns 0 and raises nothing.
  for (const TCase& c : std::vector<TCase>{{0, 4, 4, "0123"}, {6, 16, 4, "6789"}, {10, 4, 0, ""}, {99, 4, 0, ""}}) {
    EXPECT_EQ(file.PRead(buffer, c.bytes, c.offset), c.got) << c.offset;
    EXPECT_EQ(std::string(buffer, c.got), c.text) << c.offset;
  }
}

TEST_F(PlainFile, offsets_past_4_gib_are_whole) {
  // A sparse file: past 2^32 and 2^33 with no disk used for the hole.
  const std::uint64_t far = (std::uint64_t{1} << 32) + 5, farther = (std::uint64_t{1} << 33) + 3;
  {
    TPlainFile file(Path("sparse.bin"), O_RDWR | O_CREAT | O_EXCL, 0644);
    // far is 4294967301 and farther 8589934595. Cut to 32 bits they would be 5 and 3, and both
    // texts would land at the start of the file.
    file.PWrite("high", 4, far);
    file.PWrite("higher", 6, farther);
    file.Sync();
    file.Close();
  }
  const TPlainFile file = TPlainFile::OpenRegular(Path("sparse.bin"));
  EXPECT_EQ(file.Size(), farther + 6);
  char buffer[8] = {};
  ASSERT_EQ(file.PRead(buffer, 4, far), 4u);
  EXPECT_EQ(std::string(buffer, 4), "high");
  // The low 32 bits alone would read the start of the file.
  ASSERT_EQ(file.PRead(buffer, 8, farther - 1), 7u);
  // The read starts one byte early, in the hole, so a zero byte precedes the six of "higher": 7 of
  // the 8 asked for. The explicit length keeps that zero in the expected string.
  EXPECT_EQ(std::string(buffer, 7), std::string("\0higher", 7));
  // Offset 5 is the low half of far; zeros here show that the write did not land there.
  ASSERT_EQ(file.PRead(buffer, 2, 5), 2u);
  EXPECT_EQ(std::string(buffer, 2), std::string(2, '\0'));
}

TEST_F(PlainFile, an_offset_past_what_the_system_holds_is_refused) {
  Write("run.csv", "x");
  TPlainFile file(Path("run.csv"), O_RDWR, 0, "run.csv");
  char byte;
  // 2^64 - 1 does not fit the system's signed 64-bit offset, where the same bits mean -1.
  EXPECT_EQ(FailureOf([&] { file.PRead(&byte, 1, ~std::uint64_t{0}); }).Errno(), EINVAL);
  EXPECT_EQ(FailureOf([&] { file.PWrite("y", 1, ~std::uint64_t{0}); }).Errno(), EFBIG);
}

TEST_F(PlainFile, the_file_closes_with_the_object_and_moves_whole) {
  Write("run.csv", "x");
  int descriptor = -1;
  {
    TPlainFile file = TPlainFile::OpenRegular(Path("run.csv"));
    // Kept as a plain number, to probe the descriptor after both objects are gone.
    descriptor = file.Descriptor();
    TPlainFile moved(std::move(file));
    // The source gives up its descriptor, so its destructor cannot close the file under the new
    // owner.
    EXPECT_EQ(file.Descriptor(), -1);
    EXPECT_EQ(moved.Descriptor(), descriptor);
    EXPECT_GE(fcntl(descriptor, F_GETFD), 0);
    EXPECT_NE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0) << "a child process would hold the file";
  }
  // Cleared first, so that the EBADF below must come from this fcntl call.
  errno = 0;
  EXPECT_EQ(fcntl(descriptor, F_GETFD), -1);
  EXPECT_EQ(errno, EBADF);
}

}  // namespace
