/*
 * Exercises a Win32-style file interface built on Linux system calls, where a HANDLE is a plain
 * file descriptor that can also be given to fcntl, and ordinary failures come back from
 * GetLastError as errno values. Tests run against real files, FIFOs, pipes and /dev/null, often as
 * tables of cases run in a loop, and compare the results with what is on disk or what the kernel
 * reports about the descriptor. Interrupted calls, short writes and disk errors are produced by
 * putting replacement functions into the SysCalls() table. Those functions take their next step
 * from globals that a test fills before the call, and forward to RealSysCalls() once there is
 * nothing left to inject. The table is shared by the process, so the fixture restores it after
 * each test.
 */
#include "platform/os/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "platform/os/syscalls.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kRead = GENERIC_READ;
constexpr std::uint32_t kWrite = GENERIC_WRITE;
constexpr std::uint32_t kBoth = GENERIC_READ | GENERIC_WRITE;
constexpr std::uint32_t kShareRead = FILE_SHARE_READ;
constexpr std::uint32_t kShareWrite = FILE_SHARE_WRITE;
constexpr std::uint32_t kShareBoth = FILE_SHARE_READ | FILE_SHARE_WRITE;

class Files : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so a scripted call cannot stay installed and
  // disturb the next test in the process.
  void TearDown() override { SysCalls() = RealSysCalls(); }

  std::string PathOf(const std::string& name) const { return FTemp.PathOf(name); }

  // The temporary stream is destroyed at the end of its statement, so the content is flushed and
  // the file closed before the path is returned. An existing file of that name is replaced, which
  // lets loops reuse one name.
  std::string MakeFile(const std::string& name, const std::string& content) const {
    std::ofstream(FFolder / name, std::ios::binary) << content;
    return PathOf(name);
  }

  // Must stay declared before FFolder: members are initialised in declaration order, and FFolder
  // refers to the path this object hands out.
  TTempFolder FTemp{"tarnwick-files"};
  const fs::path& FFolder = FTemp.Path();
};

// The caller's single byte B5, the micro sign in code page 1252, must become the two UTF-8 bytes
// C2 B5 on disk. The last check rules out a file created under the raw byte.
TEST_F(Files, cp1252_name_creates_the_utf8_name) {
  const HANDLE file = CreateFileA(PathOf("Mess \xB5.csv"), kWrite, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(CloseHandle(file));
  EXPECT_TRUE(fs::exists(FFolder / "Mess \xC2\xB5.csv"));
  EXPECT_FALSE(fs::exists(FFolder / "Mess \xB5.csv"));
}

// The rule is symmetric: the second access must be covered by the first share, and the first
// access by the second share. For example, kBoth/kShareRead then kRead/kShareRead is refused: the
// first open does share reading, but the second does not share the writing that the first already
// holds.
struct TShareCase {
  std::uint32_t firstAccess, firstShare;
  std::uint32_t secondAccess, secondShare;
  bool allowed;
};

TEST_F(Files, second_open_must_fit_the_sharing_of_the_first) {
  const TShareCase cases[] = {
      {kRead, kShareRead, kRead, kShareRead, true},
      {kRead, kShareRead, kWrite, kShareBoth, false},    // first does not share writing
      {kRead, 0, kRead, kShareBoth, false},              // first shares nothing
      {kBoth, kShareBoth, kBoth, kShareBoth, true},      // the log file's case
      {kBoth, kShareRead, kRead, kShareRead, false},     // second denies the first's writing
      {kRead, kShareBoth, kBoth, kShareRead, true},      // denying writing hurts no reader
      {kWrite, kShareWrite, kWrite, kShareWrite, true},  // write-only opens on both sides
      {kWrite, kShareWrite, kRead, kShareBoth, false},
      {kWrite, 0, kWrite, kShareBoth, false},
      {kWrite, kShareBoth, kRead, kShareRead, false},  // second denies the first's writing
  };
  for (const TShareCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.firstAccess << '/' << c.firstShare << " then " << c.secondAccess
                                      << '/' << c.secondShare);
    const std::string path = MakeFile("shared.csv", "data");
    const HANDLE first = CreateFileA(path, c.firstAccess, c.firstShare, OPEN_EXISTING, 0);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // Only this open may fail. The one before it had no competing handle, because the previous
    // round closed all of its own.
    const HANDLE second = CreateFileA(path, c.secondAccess, c.secondShare, OPEN_EXISTING, 0);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.allowed);
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    } else {
      CloseHandle(second);
    }
    CloseHandle(first);
    // Closing the first open lifts its restrictions.
    const HANDLE third = CreateFileA(path, c.secondAccess, c.secondShare, OPEN_EXISTING, 0);
    EXPECT_NE(third, INVALID_HANDLE_VALUE);
    // A handle left open here would carry its restrictions into the next case, which uses the same
    // path.
    CloseHandle(third);
  }
}

// CREATE_ALWAYS empties an existing file, so the sharing check has to come before the truncation.
// Here the holder shares reading only and the second open asks for writing. A check made after
// truncating would still return the right error but lose "keep me".
TEST_F(Files, create_always_refused_by_sharing_leaves_the_file_as_it_was) {
  const std::string path = MakeFile("held.csv", "keep me");
  const HANDLE holder = CreateFileA(path, kRead, kShareRead, OPEN_EXISTING, 0);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA(path, kBoth, kShareBoth, CREATE_ALWAYS, 0), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ContentOf(path), "keep me");
  CloseHandle(holder);
}

// The name is a std::string rather than a C string because one case carries a NUL inside it.
struct TOpenFailure {
  const char* what;
  std::string name;
  std::uint32_t access;
  std::uint32_t disposition;
  std::uint32_t error;
};

// Causes other than sharing conflicts are reported as plain errno values. In the NUL case, a C
// string would end at "exists.csv" and open that existing file, so the whole name has to be
// examined before it reaches open(2).
TEST_F(Files, failed_opens_report_the_cause) {
  MakeFile("exists.csv", "x");
  fs::create_directory(FFolder / "folder");
  const TOpenFailure cases[] = {
      {"new over existing", PathOf("exists.csv"), kWrite, CREATE_NEW, EEXIST},
      {"existing that is missing", PathOf("missing.csv"), kRead, OPEN_EXISTING, ENOENT},
      {"truncating a missing file", PathOf("missing.csv"), kWrite, TRUNCATE_EXISTING, ENOENT},
      {"missing folder", PathOf("nowhere/x.csv"), kBoth, OPEN_ALWAYS, ENOENT},
      {"a folder", PathOf("folder"), kRead, OPEN_EXISTING, EISDIR},
      {"unknown disposition", PathOf("exists.csv"), kRead, 9, EINVAL},
      {"NUL inside the name", PathOf("exists.csv") + std::string(1, '\0') + "x", kRead, OPEN_EXISTING, EINVAL},
  };
  for (const TOpenFailure& c : cases) {
    EXPECT_EQ(CreateFileA(c.name, c.access, kShareBoth, c.disposition, 0), INVALID_HANDLE_VALUE) << c.what;
    EXPECT_EQ(GetLastError(), c.error) << c.what;
  }
}

/// The access mode and O_NONBLOCK of a handle's open file description.
int PipeMaxSize() {
  // Stays 0 if the limit cannot be read; a caller then expects large pipes for root only.
  int size = 0;
  std::ifstream("/proc/sys/fs/pipe-max-size") >> size;
  return size;
}

// Masks out other status flags, such as O_APPEND, so that results can be compared with an exact
// value.
int StatusFlags(HANDLE file) { return fcntl(file, F_GETFL) & (O_ACCMODE | O_NONBLOCK); }

enum class TKind { Fifo, Regular, Device };

struct TPipeFlagCase {
  const char* what;
  TKind kind;
  std::uint32_t access;
  std::uint32_t flags;
  int opened;  // access mode and O_NONBLOCK of the handle
};

// The flag turns a request for reading and writing into write-only on FIFOs and devices, while
// regular files and read-only opens keep their mode. Opening a FIFO write-only with open(2)
// normally blocks until a reader comes, or fails with ENXIO under O_NONBLOCK; here the open must
// succeed without a reader.
TEST_F(Files, write_only_pipes_flag_opens_a_fifo_for_writing_only_even_with_no_reader) {
  // Writing to a pipe without a reader raises SIGPIPE, which by default would kill the test
  // process before EPIPE could be checked. The setting holds for the whole process.
  signal(SIGPIPE, SIG_IGN);
  const TPipeFlagCase cases[] = {
      // Non-blocking: writes wait for room in poll(2), where they can be cancelled.
      {"FIFO, read and write asked, flag", TKind::Fifo, kBoth, FILE_FLAG_WRITE_ONLY_PIPES, O_WRONLY | O_NONBLOCK},
      {"FIFO, read and write asked, no flag", TKind::Fifo, kBoth, 0, O_RDWR},
      {"regular file, flag", TKind::Regular, kBoth, FILE_FLAG_WRITE_ONLY_PIPES, O_RDWR},
      {"device, read and write asked, flag", TKind::Device, kBoth, FILE_FLAG_WRITE_ONLY_PIPES, O_WRONLY | O_NONBLOCK},
      {"device, write asked, flag", TKind::Device, kWrite, FILE_FLAG_WRITE_ONLY_PIPES, O_WRONLY | O_NONBLOCK},
      {"device, read asked, flag", TKind::Device, kRead, FILE_FLAG_WRITE_ONLY_PIPES, O_RDONLY},
  };
  for (const TPipeFlagCase& c : cases) {
    const std::string path = c.kind == TKind::Device ? "/dev/null" : PathOf("pipe");
    // The cases share one path. Without the removal mkfifo would fail with EEXIST, and the
    // regular-file case would open the FIFO left by the case before it.
    if (c.kind != TKind::Device) fs::remove(path);
    if (c.kind == TKind::Fifo) {
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    }
    // OPEN_ALWAYS creates the file in the regular case and opens the existing FIFO or device in
    // the others.
    const HANDLE file = CreateFileA(path, c.access, kShareBoth, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | c.flags);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.what;
    EXPECT_EQ(StatusFlags(file), c.opened) << c.what;
    // A FIFO opened with O_RDWR counts as its own reader, so a write there would succeed; only
    // write-only handles can show EPIPE.
    if (c.kind == TKind::Fifo && (c.opened & O_ACCMODE) == O_WRONLY) {
      // No reader at all: the write fails at once instead of blocking.
      std::uint32_t written = 99;
      // The count starts at 99, so the 0 expected below has to be stored by the failing WriteFile.
      EXPECT_FALSE(WriteFile(file, "abc", 3, &written)) << c.what;
      EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(EPIPE)) << c.what;
      EXPECT_EQ(written, 0u) << c.what;
    }
    CloseHandle(file);
  }
}

TEST_F(Files, a_write_waiting_for_room_in_a_pipe_is_ended_by_cancel_io_ex_from_another_thread) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);  // a reader that never reads
  // Opening through /proc makes a new open file description for the pipe's write end, so
  // O_NONBLOCK on the handle does not affect ends[1].
  const HANDLE file = CreateFileA("/proc/self/fd/" + std::to_string(ends[1]), kBoth, kShareBoth, OPEN_EXISTING,
                                  FILE_FLAG_WRITE_ONLY_PIPES);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // With a 65536-byte pipe this is 66536 bytes: the first 65536 fill it and the remaining 1000
  // have to wait for room that never comes.
  const std::string bytes(fcntl(ends[0], F_GETPIPE_SZ) + 1000, 'x');  // more than the pipe holds
  // Atomic because it is read while the writer still runs. The plain variables below are written
  // by the writer and read only after join(), which orders the accesses.
  std::atomic<bool> returned{false};
  std::uint32_t written = 0;
  bool succeeded = true;
  std::uint32_t error = 0;
  std::thread writer([&] {
    succeeded = WriteFile(file, bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
    // Taken on the writer's own thread, straight after the call it belongs to.
    error = GetLastError();
    returned = true;
  });
  // The writer waits for room; nothing else ends its wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned);
  // Without a successful cancel, join() below would never return, as the pipe is never drained.
  EXPECT_TRUE(CancelIoEx(file, nullptr));
  writer.join();
  EXPECT_FALSE(succeeded);
  EXPECT_EQ(error, ERROR_OPERATION_ABORTED);
  // A cancelled write still reports the bytes already in the pipe, here its full capacity, so the
  // caller knows how far it got.
  EXPECT_EQ(written, static_cast<std::uint32_t>(fcntl(ends[0], F_GETPIPE_SZ)));
  // Later waits end at once.
  EXPECT_FALSE(WriteFile(file, "y", 1, &written));
  EXPECT_EQ(GetLastError(), ERROR_OPERATION_ABORTED);
  EXPECT_TRUE(CloseHandle(file));
  close(ends[0]);
  close(ends[1]);
  // Writes to a regular file end by themselves: nothing to cancel.
  const HANDLE regular =
      CreateFileA(PathOf("regular.csv"), kBoth, kShareBoth, CREATE_ALWAYS, FILE_FLAG_WRITE_ONLY_PIPES);
  // FILE_FLAG_WRITE_ONLY_PIPES has no effect on a regular file, so the handle is not one whose
  // waits can be cancelled.
  EXPECT_FALSE(CancelIoEx(regular, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
  CloseHandle(regular);
}

// However full the pipe and however much of its head page is read, a write of
// PipeRoom bytes goes in whole, without waiting.
TEST_F(Files, pipe_room_is_what_one_write_takes_whole_at_once) {
  struct TFill {
    std::size_t written, read;
    std::size_t piece;  // written in writes of this many bytes, each starting a page where it does not fit
  };
  const TFill fills[] = {{0, 0, 1},        {1, 0, 1},      {4095, 0, 4095},     {4097, 1, 4097},  {30000, 29999, 30000},
                         {20485, 0, 4097}, {1200, 0, 100}, {18000, 5000, 6000}, {65536, 0, 65536}};
  for (const TFill& fill : fills) {
    SCOPED_TRACE(::testing::Message() << fill.written << " written by " << fill.piece << ", " << fill.read << " read");
    int ends[2];
    // Non-blocking, so a room value that is too large shows up as a short or failed write instead
    // of hanging the test.
    ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
    const std::size_t size = static_cast<std::size_t>(fcntl(ends[1], F_GETPIPE_SZ));
    const std::string bytes(size, 'x');
    for (std::size_t done = 0; done < fill.written; done += fill.piece) {
      const std::size_t piece = std::min(fill.piece, fill.written - done);
      ASSERT_EQ(write(ends[1], bytes.data(), piece), static_cast<ssize_t>(piece));
    }
    std::string drained(fill.read, '\0');
    // Fills that read nothing ask for 0 bytes, which returns 0 at once even on an empty pipe.
    ASSERT_EQ(read(ends[0], drained.data(), fill.read), static_cast<ssize_t>(fill.read));
    const std::size_t unread = fill.written - fill.read;
    const std::uint32_t room = PipeRoom(ends[1]);
    // The comparison comes before the subtraction because the values are unsigned: for a full
    // 65536-byte pipe, 65536 - 131072 would wrap to a huge number instead of giving 0.
    EXPECT_EQ(room, size > 2 * unread + 3 * PIPE_BUF ? size - 2 * unread - 3 * PIPE_BUF : 0);
    if (room > 0) {
      EXPECT_EQ(write(ends[1], bytes.data(), room), static_cast<ssize_t>(room));
    }
    close(ends[0]);
    close(ends[1]);
  }
  const HANDLE regular = CreateFileA(PathOf("regular.csv"), kBoth, kShareBoth, CREATE_ALWAYS, 0);
  // Something other than a pipe has no room to report, so the result is 0 rather than an error
  // value.
  EXPECT_EQ(PipeRoom(regular), 0u);
  CloseHandle(regular);
}

// The log on standard output: a file keeps its position and append mode; a
// pipe is made to wait for room where CancelIoEx can end the wait, and grows.
TEST_F(Files, duplicate_for_writing_keeps_a_files_place_and_prepares_a_pipe) {
  // The descriptor starts at offset 0. If the duplicate lost O_APPEND, the six bytes of "added\n"
  // would overwrite "kept\n" instead of following it.
  const int original = open(MakeFile("out.csv", "kept\n").c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(original, 0);
  const HANDLE file = DuplicateForWriting(original, FILE_FLAG_WRITE_ONLY_PIPES);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The duplicate is a descriptor of its own: closing it leaves the original for its owner to
  // close.
  EXPECT_NE(file, original);
  // O_NONBLOCK must stay off for a regular file even though the flag was passed.
  EXPECT_EQ(fcntl(file, F_GETFL) & (O_APPEND | O_NONBLOCK), O_APPEND);
  EXPECT_FALSE(CancelIoEx(file, nullptr));
  std::uint32_t written = 0;
  EXPECT_TRUE(WriteFile(file, "added\n", 6, &written));
  CloseHandle(file);
  close(original);
  EXPECT_EQ(ContentOf(PathOf("out.csv")), "kept\nadded\n");

  // The same pipe setup with and without the flag: only the flag makes the handle non-blocking,
  // cancellable and larger.
  for (const std::uint32_t flags : {std::uint32_t{FILE_FLAG_WRITE_ONLY_PIPES}, std::uint32_t{0}}) {
    SCOPED_TRACE(flags);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const int before = fcntl(ends[1], F_GETPIPE_SZ);
    const HANDLE pipe = DuplicateForWriting(ends[1], flags);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    if (flags != 0) {
      EXPECT_EQ(StatusFlags(pipe), O_WRONLY | O_NONBLOCK);
      // 1 MiB, unless the system refuses an unprivileged process that much.
      const bool allowed = PipeMaxSize() >= (1 << 20) || geteuid() == 0;
      // If the size is refused, the duplicate must still succeed, and the pipe keeps its former
      // capacity.
      EXPECT_EQ(fcntl(pipe, F_GETPIPE_SZ), allowed ? 1 << 20 : before);
      // Cancelling succeeds on such a handle even though no write is waiting at the moment.
      EXPECT_TRUE(CancelIoEx(pipe, nullptr));
    } else {
      EXPECT_EQ(StatusFlags(pipe), O_WRONLY);
      EXPECT_EQ(fcntl(pipe, F_GETPIPE_SZ), before);
    }
    CloseHandle(pipe);
    close(ends[0]);
    close(ends[1]);
  }
  EXPECT_EQ(DuplicateForWriting(-1, FILE_FLAG_WRITE_ONLY_PIPES), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(EBADF));
}

TEST_F(Files, get_file_type_tells_files_pipes_and_devices_apart) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const HANDLE regular = CreateFileA(PathOf("regular.csv"), kBoth, kShareBoth, CREATE_ALWAYS, 0);
  EXPECT_EQ(GetFileType(regular), FILE_TYPE_DISK);
  // A raw descriptor from pipe(2) serves as a handle directly, without having gone through
  // CreateFileA.
  EXPECT_EQ(GetFileType(ends[1]), FILE_TYPE_PIPE);
  const HANDLE device = CreateFileA("/dev/null", kWrite, kShareBoth, OPEN_EXISTING, 0);
  EXPECT_EQ(GetFileType(device), FILE_TYPE_CHAR);
  EXPECT_EQ(GetFileType(-1), FILE_TYPE_UNKNOWN);
  EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(EBADF));
  CloseHandle(regular);
  CloseHandle(device);
  close(ends[0]);
  close(ends[1]);
}

// Both opens share reading and writing, so ordinary sharing would admit the second; the refusal
// comes from FILE_FLAG_SOLE_WRITER alone. It must also come before CREATE_ALWAYS empties the file,
// or the first writer's data would be gone.
TEST_F(Files, sole_writer_flag_refuses_a_second_such_open_before_emptying_and_no_other_open) {
  const std::string path = MakeFile("log.csv", "first writer's data");
  const HANDLE first = CreateFileA(path, kBoth, kShareBoth, OPEN_EXISTING, FILE_FLAG_SOLE_WRITER);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  EXPECT_EQ(CreateFileA(path, kBoth, kShareBoth, CREATE_ALWAYS, FILE_FLAG_SOLE_WRITER), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(ContentOf(path), "first writer's data");
  // Opens without the flag share as before.
  for (const std::uint32_t access : {kRead, kWrite, kBoth}) {
    const HANDLE other = CreateFileA(path, access, kShareBoth, OPEN_EXISTING, 0);
    EXPECT_NE(other, INVALID_HANDLE_VALUE) << access;
    CloseHandle(other);
  }
  CloseHandle(first);
  // The claim ends when its handle is closed, so the same open now succeeds and does empty the
  // file.
  const HANDLE next = CreateFileA(path, kBoth, kShareBoth, CREATE_ALWAYS, FILE_FLAG_SOLE_WRITER);
  EXPECT_NE(next, INVALID_HANDLE_VALUE);
  EXPECT_EQ(ContentOf(path), "");
  CloseHandle(next);
  // A device has no content to lose: any number of such writers.
  const HANDLE nulls[2] = {CreateFileA("/dev/null", kWrite, kShareBoth, OPEN_EXISTING, FILE_FLAG_SOLE_WRITER),
                           CreateFileA("/dev/null", kWrite, kShareBoth, OPEN_EXISTING, FILE_FLAG_SOLE_WRITER)};
  // Both handles are already open together when the loop starts, so closing the first cannot be
  // what let the second in.
  for (const HANDLE null : nulls) {
    EXPECT_NE(null, INVALID_HANDLE_VALUE);
    CloseHandle(null);
  }
}

// Scripted write(2): each call takes the next step; an empty script writes.
struct TWriteStep {
  int error;         // fail with this errno, or 0
  std::size_t most;  // otherwise write at most this many bytes
};
// Global because ScriptedWrite must keep the signature of write(2) and has no other way to reach
// the test's data.
std::deque<TWriteStep> writeScript;

ssize_t ScriptedWrite(int fd, const void* buffer, size_t count) {
  if (writeScript.empty()) return RealSysCalls().write(fd, buffer, count);
  const TWriteStep step = writeScript.front();
  writeScript.pop_front();
  // A failing step writes nothing, and its byte limit is ignored.
  if (step.error != 0) {
    errno = step.error;
    return -1;
  }
  // A step of {0, 4} on a 10-byte request really writes 4 bytes, leaving the caller to come back
  // for the other 6.
  return RealSysCalls().write(fd, buffer, std::min(count, step.most));
}

struct TWriteCase {
  const char* what;
  std::deque<TWriteStep> script;
  bool succeeds;
  std::uint32_t written;
  std::uint32_t error;
};

// In "short, interrupted, short" the calls write 4 bytes, fail with EINTR, write 3 of the
// remaining 6, and then find the script empty, so the last 3 go through: 10 in all. In "short,
// then no space" the interruption is retried but ENOSPC ends the write, which fails with 4 bytes
// reported and "0123" in the file.
TEST_F(Files, write_file_retries_interruptions_completes_short_writes_and_reports_errors) {
  const TWriteCase cases[] = {
      {"interrupted", {{EINTR, 0}}, true, 10, 0},
      {"short", {{0, 4}}, true, 10, 0},
      {"short, interrupted, short", {{0, 4}, {EINTR, 0}, {0, 3}}, true, 10, 0},
      {"no space", {{ENOSPC, 0}}, false, 0, ENOSPC},
      {"short, then no space", {{0, 4}, {EINTR, 0}, {ENOSPC, 0}}, false, 4, ENOSPC},
  };
  SysCalls().write = ScriptedWrite;
  for (const TWriteCase& c : cases) {
    const std::string path = PathOf("written.csv");
    const HANDLE file = CreateFileA(path, kWrite, 0, CREATE_ALWAYS, 0);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    writeScript = c.script;
    std::uint32_t written = 99;
    EXPECT_EQ(WriteFile(file, "0123456789", 10, &written), c.succeeds) << c.what;
    EXPECT_EQ(written, c.written) << c.what;
    // Success must leave 0 here, so an EINTR that was retried must not show through.
    EXPECT_EQ(GetLastError(), c.error) << c.what;
    CloseHandle(file);
    EXPECT_EQ(ContentOf(path), std::string("0123456789", c.written)) << c.what;
  }
}

// Shared by the open and read replacements, which count it down; a test refills it before the call
// it wants interrupted.
int interruptionsLeft = 0;

int InterruptedOpen(const char* path, int flags, mode_t mode) {
  if (interruptionsLeft > 0) {
    --interruptionsLeft;
    errno = EINTR;
    return -1;
  }
  return RealSysCalls().open(path, flags, mode);
}

ssize_t InterruptedRead(int fd, void* buffer, size_t count) {
  if (interruptionsLeft > 0) {
    --interruptionsLeft;
    errno = EINTR;
    return -1;
  }
  return RealSysCalls().read(fd, buffer, count);
}

TEST_F(Files, open_and_read_are_retried_after_interruptions) {
  const std::string path = MakeFile("read.csv", "abc");
  SysCalls().open = InterruptedOpen;
  SysCalls().read = InterruptedRead;
  // Two interruptions in a row, so a single retry would not be enough.
  interruptionsLeft = 2;
  const HANDLE file = CreateFileA(path, kRead, kShareBoth, OPEN_EXISTING, 0);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // The open used up the first two.
  interruptionsLeft = 2;
  char buffer[8] = {};
  std::uint32_t read = 0;
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read));
  EXPECT_EQ(std::string(buffer, read), "abc");
  // At the end of the file a read succeeds with a count of 0; that count, not a failure, tells the
  // caller to stop.
  EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &read));
  EXPECT_EQ(read, 0u);  // end of file
  CloseHandle(file);
}

struct TSeekCase {
  std::int32_t distance;
  std::uint32_t method;
  std::uint32_t position;  // INVALID_SET_FILE_POINTER: fails, position kept
  std::uint32_t error;
};

// The cases run in order on one handle, so relative moves build on earlier ones: 3, then 3 + 2 =
// 5, then 10 - 1 = 9 from the end. Later 0x7FFFFFFF twice gives 0xFFFFFFFE, and 2 more would be
// 0x100000000, which does not fit 32 bits and fails with EOVERFLOW. The zero move after it shows
// that the failure left the position alone.
TEST_F(Files, set_file_pointer_keeps_positions_within_32_bits_without_a_high_part) {
  const HANDLE file = CreateFileA(MakeFile("seek.csv", "0123456789"), kBoth, 0, OPEN_EXISTING, 0);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const TSeekCase cases[] = {
      {3, FILE_BEGIN, 3, 0},
      {2, FILE_CURRENT, 5, 0},
      {-1, FILE_END, 9, 0},
      {-20, FILE_BEGIN, INVALID_SET_FILE_POINTER, EINVAL},
      {0x7FFFFFFF, FILE_BEGIN, 0x7FFFFFFF, 0},
      {0x7FFFFFFF, FILE_CURRENT, 0xFFFFFFFE, 0},
      {2, FILE_CURRENT, INVALID_SET_FILE_POINTER, EOVERFLOW},
      {0, FILE_CURRENT, 0xFFFFFFFE, 0},
      {0, 3, INVALID_SET_FILE_POINTER, EINVAL},
  };
  for (const TSeekCase& c : cases) {
    EXPECT_EQ(SetFilePointer(file, c.distance, nullptr, c.method), c.position) << c.distance;
    // Checked after successes too: the success that follows EOVERFLOW must reset the error to 0,
    // so callers can tell a position from a failure.
    EXPECT_EQ(GetLastError(), c.error) << c.distance;
  }
  std::int32_t high = 1;
  // With a high part the target is 64 bits wide: high 1 and low 5 mean 0x100000005. The low half
  // is returned and the high half stored back in the variable.
  EXPECT_EQ(SetFilePointer(file, 5, &high, FILE_BEGIN), 5u);
  EXPECT_EQ(high, 1);
  CloseHandle(file);
}

TEST_F(Files, set_end_of_file_cuts_or_grows_the_file_at_the_position) {
  const std::string path = MakeFile("size.csv", "0123456789");
  const HANDLE file = CreateFileA(path, kBoth, 0, OPEN_EXISTING, 0);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  SetFilePointer(file, 4, nullptr, FILE_BEGIN);
  EXPECT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(ContentOf(path), "0123");
  // Position 6 lies beyond the 4 bytes left by the cut, so the same call now lengthens the file.
  SetFilePointer(file, 6, nullptr, FILE_BEGIN);
  EXPECT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(fs::file_size(path), 6u);
  CloseHandle(file);
}

struct TSyncStep {
  int result;  // 0, or the errno of a failure
};
std::deque<TSyncStep> syncScript;
std::vector<unsigned int> syncFlags;

// Records the flags before consulting the script, so failed attempts are counted too and a test
// can see exactly how many calls were made.
int ScriptedSync(int fd, off_t offset, off_t count, unsigned int flags) {
  syncFlags.push_back(flags);
  if (syncScript.empty()) return RealSysCalls().syncFileRange(fd, offset, count, flags);
  const TSyncStep step = syncScript.front();
  syncScript.pop_front();
  if (step.result == 0) return RealSysCalls().syncFileRange(fd, offset, count, flags);
  errno = step.result;
  return -1;
}

TEST_F(Files, write_behind_retries_interruptions_reports_disk_errors_and_skips_other_files) {
  // Waits for write-back already under way, starts it for the remaining dirty pages and waits for
  // that as well.
  constexpr unsigned int kWait = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  const HANDLE file = CreateFileA(PathOf("behind.csv"), kWrite, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(WriteFile(file, "0123456789", 10, nullptr));
  SysCalls().syncFileRange = ScriptedSync;

  syncScript = {{EINTR}, {0}};
  syncFlags.clear();
  EXPECT_TRUE(StartWriteBehind(file, 0, 10));
  // Two entries: the interrupted attempt and its retry. Neither carries a wait flag, so starting
  // write-behind does not ask to wait for the disk.
  EXPECT_EQ(syncFlags, (std::vector<unsigned int>{SYNC_FILE_RANGE_WRITE, SYNC_FILE_RANGE_WRITE}));

  syncScript = {{EIO}};
  syncFlags.clear();
  EXPECT_FALSE(FinishWriteBehind(file, 0, 10));
  EXPECT_EQ(GetLastError(), static_cast<std::uint32_t>(EIO));
  // One entry only: unlike EINTR, a disk error is reported at once and not retried.
  EXPECT_EQ(syncFlags, std::vector<unsigned int>{kWait});

  // Nothing to do: an empty range, or a file without a page cache of its own.
  syncFlags.clear();
  // To sync_file_range(2) a count of 0 means everything up to the end of the file, so an empty
  // range has to be caught before the call.
  EXPECT_TRUE(FinishWriteBehind(file, 10, 0));
  const HANDLE null = CreateFileA("/dev/null", kWrite, kShareBoth, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(null, INVALID_HANDLE_VALUE);
  // The system call would refuse a character device with ESPIPE, so success here depends on the
  // device being skipped.
  EXPECT_TRUE(StartWriteBehind(null, 0, 10));
  EXPECT_TRUE(FinishWriteBehind(null, 0, 10));
  EXPECT_TRUE(syncFlags.empty());
  CloseHandle(null);
  CloseHandle(file);
}

}  // namespace
