/*
 * Checks TLogStream on regular files, FIFOs and pipes: what an open mode allows, how texts, seeks
 * and cuts change the file, and how failures surface as exceptions. Several tests swap entries of
 * the SysCalls() table for functions that record, shorten or fail a call and pass the rest to
 * RealSysCalls(); the fixture puts the real table back after each test. The write-behind tests add
 * a log of cache calls and compare its order and ranges. The pipe tests run a reader on a second
 * thread, and a promise tells the writer when that reader has opened its end.
 */
#include "logwriter/log_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <thread>
#include <vector>

#include "platform/framework/exceptions.h"
#include "platform/os/syscalls.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class LogStream : public ::testing::Test {
 protected:
  // The table outlives the test, so a replaced entry would otherwise act on the tests that follow.
  void TearDown() override { SysCalls() = RealSysCalls(); }

  std::string PathOf(const std::string& name) const { return FTemp.PathOf(name); }

  static void Put(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }

  /// The message of the exception the stream's construction raises, prefixed
  /// by its class name; nullopt when the stream opens.
  static std::optional<std::string> OpenFailure(const std::string& path, std::uint16_t mode) {
    try {
      TLogStream stream(path, mode);
      return std::nullopt;
    } catch (const Exception& error) {
      return std::string(error.ClassName()) + ": " + error.Message();
    }
  }

  TTempFolder FTemp{"tarnwick-stream"};
  // Bound to a path inside FTemp, so it must be declared after FTemp, which is then built first.
  const fs::path& FFolder = FTemp.Path();
};

enum class TDisposition { OpenExisting, CreateNew, OpenAlways, CreateAlways };
constexpr std::uint32_t kNone = 0;
// The share flags double as the bits of othersMay: kR says that a second open may read, kW that it
// may write.
constexpr std::uint32_t kR = FILE_SHARE_READ;
constexpr std::uint32_t kW = FILE_SHARE_WRITE;

struct TModeCase {
  std::uint16_t mode;
  bool reads, writes;
  std::uint32_t othersMay;  // what a second open through the file layer may do
  TDisposition disposition;
};

// The rows show the mode's fields. The low two bits give the rights (0 read, 1 write, 2 and 3
// both). Bits 0x70 give the sharing (0x00 and 0x10 none, 0x20 reading, 0x30 writing, 0x40 and up
// both). 0x1000 creates and 0x2000 opens or creates, so 0x3000 is CreateAlways and neither is
// OpenExisting. Example: 0xCF8C has none of these bits set, so it reads, shares nothing and needs
// an existing file.
const TModeCase kModes[] = {
    // rights, with sharing "both" and "open, creating if missing"
    {0x2040, true, false, kR | kW, TDisposition::OpenAlways},
    {0x2041, false, true, kR | kW, TDisposition::OpenAlways},
    {0x2042, true, true, kR | kW, TDisposition::OpenAlways},
    {0x2043, true, true, kR | kW, TDisposition::OpenAlways},
    // sharing
    {0x2002, true, true, kNone, TDisposition::OpenAlways},
    {0x2012, true, true, kNone, TDisposition::OpenAlways},
    {0x2022, true, true, kR, TDisposition::OpenAlways},
    {0x2032, true, true, kW, TDisposition::OpenAlways},
    {0x2052, true, true, kR | kW, TDisposition::OpenAlways},
    {0x2062, true, true, kR | kW, TDisposition::OpenAlways},
    {0x2072, true, true, kR | kW, TDisposition::OpenAlways},
    // dispositions
    {0x0000, true, false, kNone, TDisposition::OpenExisting},
    {0x2000, true, false, kNone, TDisposition::OpenAlways},
    {0x0042, true, true, kR | kW, TDisposition::OpenExisting},
    {0x1042, true, true, kR | kW, TDisposition::CreateNew},
    {0x3042, true, true, kR | kW, TDisposition::CreateAlways},
    {0x3000, true, false, kNone, TDisposition::CreateAlways},
    // 0xFFFF stands for 0x1022; the ignored bits change nothing
    {0xFFFF, true, true, kR, TDisposition::CreateNew},
    {0xFFFE, true, true, kR | kW, TDisposition::CreateAlways},
    {0x304E, true, true, kR | kW, TDisposition::CreateAlways},
    {0xEFC2, true, true, kR | kW, TDisposition::OpenAlways},
    {0xCF8C, true, false, kNone, TDisposition::OpenExisting},
};

// The second open shares everything itself, so a refusal can only come from the sharing of the
// first.
bool SecondOpenSucceeds(const std::string& path, std::uint32_t access) {
  const HANDLE second = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  if (second == INVALID_HANDLE_VALUE) return false;
  CloseHandle(second);
  return true;
}

TEST_F(LogStream, open_mode_decides_rights_sharing_disposition_and_message) {
  for (const TModeCase& c : kModes) {
    SCOPED_TRACE(::testing::Message() << "mode 0x" << std::hex << c.mode);
    const std::string name = PathOf("log.csv");
    // These two dispositions are the ones with bit 0x1000 set.
    const bool creates = c.disposition == TDisposition::CreateNew || c.disposition == TDisposition::CreateAlways;
    const std::string failure = creates ? "EFCreateError: Cannot create file " : "EFOpenError: Cannot open file ";

    // Whatever the cause, the message follows bit 0x1000 alone.
    const std::string nowhere = PathOf("nowhere/log.csv");
    EXPECT_EQ(OpenFailure(nowhere, c.mode), failure + nowhere);

    // Removing a missing file is no error, so the first round passes here too.
    fs::remove(name);
    if (c.disposition == TDisposition::OpenExisting) {
      EXPECT_EQ(OpenFailure(name, c.mode), failure + name);
      EXPECT_FALSE(fs::exists(name));
    } else {
      // OpenFailure closes its stream before it returns, so a mode that shares nothing does not
      // block the opens below.
      EXPECT_EQ(OpenFailure(name, c.mode), std::nullopt);
      EXPECT_EQ(ContentOf(name), "");
    }

    Put(name, "old data");
    // CreateNew refuses an existing file and leaves its content; with no stream open, the
    // remaining checks do not apply.
    if (c.disposition == TDisposition::CreateNew) {
      EXPECT_EQ(OpenFailure(name, c.mode), failure + name);
      EXPECT_EQ(ContentOf(name), "old data");
      continue;
    }
    TLogStream stream(name, c.mode);
    EXPECT_EQ(ContentOf(name), c.disposition == TDisposition::CreateAlways ? "" : "old data");
    EXPECT_EQ(SecondOpenSucceeds(name, GENERIC_READ), (c.othersMay & kR) != 0);
    EXPECT_EQ(SecondOpenSucceeds(name, GENERIC_WRITE), (c.othersMay & kW) != 0);
    // Also gives the read below its four bytes when CreateAlways has just emptied the file.
    Put(name, "data");  // outside the layer, which binds only its own opens
    char buffer[4];
    // A missing right shows as a count of 0, not as an exception.
    EXPECT_EQ(stream.Read(buffer, 4), c.reads ? 4 : 0);
    EXPECT_EQ(stream.Write("xy", 2), c.writes ? 2 : 0);
  }
}

struct THolder {
  std::uint32_t access, share;
  // Whether the log mode can open the file while this holder has it.
  bool logOpens;
};

TEST_F(LogStream, log_mode_fails_while_another_open_does_not_share_reading_and_writing) {
  // The log opens just where the holder shares both reading and writing; the first two rows show
  // that the holder's own write access does not matter.
  const THolder holders[] = {
      {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {GENERIC_READ, FILE_SHARE_READ, false},
      {GENERIC_READ, FILE_SHARE_WRITE, false},
      {GENERIC_WRITE, 0, false},
  };
  const std::string name = PathOf("held.csv");
  for (const THolder& h : holders) {
    SCOPED_TRACE(::testing::Message() << std::hex << h.access << '/' << h.share);
    Put(name, "held");
    const HANDLE holder = CreateFileA(name, h.access, h.share, OPEN_EXISTING, 0);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    const auto failure = OpenFailure(name, kLogFileOpenMode);
    if (h.logOpens) {
      EXPECT_EQ(failure, std::nullopt);
      EXPECT_EQ(ContentOf(name), "");
    } else {
      EXPECT_EQ(failure, "EFCreateError: Cannot create file " + name);
      EXPECT_EQ(ContentOf(name), "held");  // refused before anything was emptied
    }
    // Released here, or the next round's holder would meet this one's sharing.
    CloseHandle(holder);
  }
}

TEST_F(LogStream, texts_land_one_after_another_and_destruction_adds_nothing) {
  const std::string name = PathOf("texts.csv");
  {
    TLogStream stream(name, kLogFileOpenMode);
    stream.WriteString("t,v0\r\n");
    stream.WriteString("");
    // The length is given because the text contains a zero byte, at which a plain literal would
    // end: 5 bytes here, and 6 + 0 + 5 = 11 in the file.
    stream.WriteString(std::string("1,\xB1\0,", 5));
    // Read while the stream is still open: the texts do not wait for its destruction.
    EXPECT_EQ(ContentOf(name), std::string("t,v0\r\n1,\xB1\0,", 11));
  }
  EXPECT_EQ(fs::file_size(name), 11u);
}

TEST_F(LogStream, seek_read_and_set_size_act_on_the_file_position) {
  const std::string name = PathOf("seek.csv");
  TLogStream stream(name, kLogFileOpenMode);
  stream.WriteString("0123456789");
  // The second argument is the origin: 0 the start, 1 the position, 2 the end. So the moves go to
  // 10, then 10 - 4 = 6, then 2, and reading three bytes leaves 5.
  EXPECT_EQ(stream.Seek(0, 2), 10);
  EXPECT_EQ(stream.Seek(-4, 1), 6);
  EXPECT_EQ(stream.Seek(2, 0), 2);
  char buffer[3];
  EXPECT_EQ(stream.Read(buffer, 3), 3);
  EXPECT_EQ(std::string(buffer, 3), "234");
  // A target before the start and an unknown origin both return -1.
  EXPECT_EQ(stream.Seek(-1, 0), -1);
  EXPECT_EQ(stream.Seek(0, 3), -1);
  EXPECT_EQ(stream.Seek(0, 1), 5);  // failed moves leave the position
  stream.SetSize(4);
  EXPECT_EQ(ContentOf(name), "0123");
  // The position was 5, beyond the new end, and now stands at that end.
  EXPECT_EQ(stream.Seek(0, 1), 4);
  stream.SetSize(8);
  EXPECT_EQ(fs::file_size(name), 8u);
  EXPECT_EQ(stream.Read(buffer, -1), 0);  // a negative count touches nothing
  EXPECT_EQ(stream.Write(buffer, -1), 0);
}

TEST_F(LogStream, set_size_that_cannot_cut_raises_the_system_error) {
  const std::string name = PathOf("readonly.csv");
  Put(name, "0123");
  // Mode 0x0040 reads an existing file and shares everything; without the right to write, the
  // system refuses to cut it.
  TLogStream stream(name, 0x0040);
  try {
    stream.SetSize(2);
    FAIL() << "cutting a read-only stream must raise";
  } catch (const EWin32Error& error) {
    // The error code is the system's errno value.
    EXPECT_EQ(error.ErrorCode(), static_cast<std::uint32_t>(EINVAL));
    EXPECT_STREQ(error.ClassName(), "EWin32Error");
  }
  EXPECT_EQ(ContentOf(name), "0123");
}

// write(2) that accepts `accepted` bytes and then runs out of space once.
std::size_t accepted = 0;
bool failed = false;
// Runs in three steps: the first call writes at most `accepted` bytes, the next fails with ENOSPC,
// and later ones go straight through.
ssize_t FillingWrite(int fd, const void* buffer, size_t count) {
  if (failed) return RealSysCalls().write(fd, buffer, count);
  if (accepted > 0) {
    const ssize_t written = RealSysCalls().write(fd, buffer, std::min(count, accepted));
    // Zeroed so that the next call takes the failing branch.
    accepted = 0;
    return written;
  }
  failed = true;
  errno = ENOSPC;
  return -1;
}

TEST_F(LogStream, failed_write_raises_e_write_error_keeps_the_accepted_bytes_and_the_stream) {
  const std::string name = PathOf("full.csv");
  TLogStream stream(name, kLogFileOpenMode);
  SysCalls().write = FillingWrite;
  // Of "abcdef" the first call takes "abc"; the stream must call again for the rest, and that call
  // finds the disk full.
  accepted = 3;
  try {
    stream.WriteString("abcdef");
    FAIL() << "a failed write must raise";
  } catch (const EWriteError& error) {
    EXPECT_EQ(error.Message(), "Stream write error");
  }
  EXPECT_EQ(ContentOf(name), "abc");
  // The stream stays usable, and the text lands right behind the three accepted bytes.
  stream.WriteString("gh");
  EXPECT_EQ(ContentOf(name), "abcgh");
}

TEST_F(LogStream, cut_back_ends_the_file_at_a_position_past_four_gibibytes_too) {
  const std::string name = PathOf("cut.csv");
  TLogStream stream(name, kLogFileOpenMode);
  stream.WriteString("abcdef");
  EXPECT_EQ(stream.Position(), 6);
  // Cutting also moves the position, so the next text follows "abc" and leaves no gap.
  EXPECT_TRUE(stream.CutBack(3));
  EXPECT_EQ(stream.Position(), 3);
  stream.WriteString("x");
  EXPECT_EQ(ContentOf(name), "abcx");
  // 5368709127, of which the low 32 bits alone would be 1073741831. The file has 4 bytes at this
  // point, so the call extends it.
  const std::int64_t far = (std::int64_t{5} << 30) + 7;  // sparse
  EXPECT_TRUE(stream.CutBack(far));
  EXPECT_EQ(stream.Position(), far);
  EXPECT_EQ(fs::file_size(name), static_cast<std::uintmax_t>(far));
  EXPECT_TRUE(stream.CutBack(2));
  EXPECT_EQ(ContentOf(name), "ab");
}

TEST_F(LogStream, a_pipe_has_no_position_and_cannot_be_cut) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // Opening the /proc name gives the stream a descriptor of its own, so the test still closes both
  // ends itself.
  TLogStream stream("/proc/self/fd/" + std::to_string(ends[1]), kLogFileOpenMode);
  EXPECT_EQ(stream.Position(), -1);
  EXPECT_FALSE(stream.CutBack(0));
  close(ends[0]);
  close(ends[1]);
}

struct TCacheCall {
  std::string call;
  off_t offset;
  off_t length;
  bool operator==(const TCacheCall&) const = default;
};
std::vector<TCacheCall> cacheCalls;
// The errno that waiting calls fail with; 0 lets them through.
int failWaitWith = 0;

// The WAIT_AFTER flag tells the two uses apart: a call with it waits for the writing to end, one
// without it starts it.
int RecordedSync(int fd, off_t offset, off_t count, unsigned int flags) {
  const bool waits = (flags & SYNC_FILE_RANGE_WAIT_AFTER) != 0;
  cacheCalls.push_back({waits ? "wait" : "start", offset, count});
  // Just the waiting call fails, and it is recorded first, so the log holds it too.
  if (waits && failWaitWith != 0) {
    errno = failWaitWith;
    return -1;
  }
  return RealSysCalls().syncFileRange(fd, offset, count, flags);
}

int RecordedAdvice(int fd, off_t offset, off_t length, int advice) {
  cacheCalls.push_back({advice == POSIX_FADV_DONTNEED ? "drop" : "other", offset, length});
  return RealSysCalls().fadvise(fd, offset, length, advice);
}

class LogStreamWriteBehind : public LogStream {
 protected:
  void SetUp() override {
    cacheCalls.clear();
    failWaitWith = 0;
    // TearDown of the base fixture restores both entries.
    SysCalls().syncFileRange = RecordedSync;
    SysCalls().fadvise = RecordedAdvice;
  }

  static constexpr off_t kWindow = static_cast<off_t>(TWriteBehind::kWindow);
  // Two of these fill a window, so tests can stop just short of one or complete it.
  const std::string FHalf = std::string(kWindow / 2, 'x');
};

// Each window's writing starts once it is full; the one before it is then
// waited for and dropped from the cache.
TEST_F(LogStreamWriteBehind, windows_start_when_full_and_are_dropped_one_window_later) {
  const std::string name = PathOf("behind.csv");
  TLogStream stream(name, kLogFileOpenMode);
  stream.WriteString(FHalf);
  EXPECT_TRUE(cacheCalls.empty());
  stream.WriteString(FHalf + "a");
  // The range covers all that was written since the last start, one byte more than a window, not a
  // rounded size.
  EXPECT_EQ(cacheCalls, (std::vector<TCacheCall>{{"start", 0, kWindow + 1}}));
  cacheCalls.clear();
  stream.WriteString(FHalf);
  // The first half after the clear makes no call; this one completes the second window, whose
  // start precedes the wait for the first.
  stream.WriteString(FHalf);
  EXPECT_EQ(cacheCalls, (std::vector<TCacheCall>{
                            {"start", kWindow + 1, kWindow}, {"wait", 0, kWindow + 1}, {"drop", 0, kWindow + 1}}));
  EXPECT_EQ(fs::file_size(name), static_cast<std::uintmax_t>(2 * kWindow + 1));
}

TEST_F(LogStreamWriteBehind, a_disk_error_found_while_waiting_raises_e_write_error) {
  const std::string name = PathOf("behind-eio.csv");
  TLogStream stream(name, kLogFileOpenMode);
  // Fills the first window, which starts its writing but waits for nothing, so the failure set
  // next cannot hit yet.
  stream.WriteString(FHalf + FHalf);
  failWaitWith = EIO;
  try {
    stream.WriteString(FHalf + FHalf);
    FAIL() << "bytes the disk refused must be reported";
  } catch (const EWriteError& error) {
    EXPECT_EQ(error.Message(), "Stream write error");
  }
  // The second text was in the file before the wait failed, and it is not cut away.
  EXPECT_EQ(fs::file_size(name), static_cast<std::uintmax_t>(2 * kWindow));
}

// A pipe has no position and no cache: texts pass as they are, in the
// log's own mode too.
TEST_F(LogStreamWriteBehind, a_pipe_is_written_without_write_behind) {
  for (const std::uint16_t mode : {std::uint16_t{0x0041}, kLogFileOpenMode}) {
    SCOPED_TRACE(mode);
    cacheCalls.clear();
    const std::string name = PathOf("pipe");
    fs::remove(name);
    ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
    std::promise<void> opened;
    std::future<std::size_t> received = std::async(std::launch::async, [&] {
      const int reader = open(name.c_str(), O_RDONLY | O_CLOEXEC);
      opened.set_value();
      std::size_t total = 0;
      std::vector<char> buffer(1 << 16);
      // The read returns 0 once no writer is left, which ends the loop when the stream is
      // destroyed.
      for (ssize_t count; (count = read(reader, buffer.data(), buffer.size())) > 0;) total += count;
      close(reader);
      return total;
    });
    {
      // Write-only (0x0041) waits here for the reader; the log's mode opens at once.
      TLogStream stream(name, mode);
      // The log's mode opens without a reader, and a write to a pipe that has none fails, so the
      // reader must be there first.
      opened.get_future().wait();
      // On a regular file these two texts would start two windows and drop one.
      stream.WriteString(FHalf + FHalf);
      stream.WriteString(FHalf + FHalf);
    }
    // Asked for after the stream's block: the reader ends only when the stream has closed.
    EXPECT_EQ(received.get(), static_cast<std::size_t>(2 * kWindow));
    EXPECT_TRUE(cacheCalls.empty());
  }
}

std::vector<std::size_t> pipeWrites;

ssize_t RecordPipeWrite(int fd, const void* buffer, size_t count) {
  const ssize_t written = RealSysCalls().write(fd, buffer, count);
  // Failed calls moved no bytes and are left out.
  if (written > 0) pipeWrites.push_back(static_cast<std::size_t>(written));
  return written;
}

// A reader gets the log in long reads: a pipe is given as much as it has room
// for in one write, and each piece still ends at a line end, so that a
// cancelled wait for room leaves it with whole lines.
TEST_F(LogStream, a_pipe_takes_what_it_has_room_for_in_one_write_ending_at_a_line_end) {
  constexpr std::size_t kLine = 10;
  std::string text;
  while (text.size() < 300000) text += "1234,5678\n";
  struct TCase {
    const char* what;
    std::size_t filled;  // bytes already in the pipe, unread
  };
  // The last case asks for 1 MiB of filler, which is cut to the pipe's size below.
  const TCase cases[] = {{"empty pipe", 0}, {"room for part of the text", 400000}, {"full pipe", 1 << 20}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    TLogStream stream("/proc/self/fd/" + std::to_string(ends[1]), kLogFileOpenMode);
    // Taken after the stream has opened, since that is what enlarges the pipe.
    const std::size_t size = static_cast<std::size_t>(fcntl(ends[0], F_GETPIPE_SZ));
    ASSERT_GE(size, text.size() + 2 * PIPE_BUF) << "the pipe was not enlarged";
    const std::string filler(std::min(c.filled, size), '#');
    // Filler that does not fit now gives a short count and fails the assertion, where a blocking
    // write would hang the test.
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    ASSERT_EQ(write(ends[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
    // A low estimate of the free room: filler counts twice and three PIPE_BUF are held back. With
    // a pipe of 1048576 bytes and a PIPE_BUF of 4096, 400000 bytes of filler leave 236288. The
    // comparison comes first because the unsigned subtraction would wrap for a full pipe.
    const std::size_t room = size > 2 * filler.size() + 3 * PIPE_BUF ? size - 2 * filler.size() - 3 * PIPE_BUF : 0;
    std::future<std::string> received = std::async(std::launch::async, [&] {
      std::string all;
      std::vector<char> buffer(1 << 16);
      // Counts up to the known total, because the write end stays open in this process and no end
      // of file would come.
      while (all.size() < filler.size() + text.size()) {
        const ssize_t count = read(ends[0], buffer.data(), buffer.size());
        if (count <= 0) break;
        all.append(buffer.data(), static_cast<std::size_t>(count));
      }
      return all;
    });
    pipeWrites.clear();
    SysCalls().write = RecordPipeWrite;
    stream.WriteString(text);
    SysCalls() = RealSysCalls();
    EXPECT_EQ(received.get(), filler + text);
    ASSERT_FALSE(pipeWrites.empty());
    // The reader only ever makes more room than there was.
    if (room >= text.size()) {
      EXPECT_EQ(pipeWrites, std::vector<std::size_t>{text.size()});
    }
    if (room >= PIPE_BUF) {
      // Ending at a line end may cost up to 9 bytes of the room: of 236288, the first piece must
      // take at least 236280.
      EXPECT_GT(pipeWrites.front() + kLine, std::min(room, text.size()));
    }
    std::size_t done = 0;
    for (const std::size_t written : pipeWrites) {
      // done is the end of the pieces so far, so the byte before it is the last one of this piece.
      done += written;
      EXPECT_EQ(text[done - 1], '\n') << "a piece ends mid-line at " << done;
    }
    close(ends[0]);
    close(ends[1]);
  }
}

// The stream is not its pipe's reader, so a pipe with none fails the write
// instead of taking the bytes and then blocking.
TEST_F(LogStream, a_pipe_whose_reader_has_gone_fails_the_write) {
  // By default a write to a pipe without a reader kills the process; ignored, the signal turns
  // into an error of the call.
  signal(SIGPIPE, SIG_IGN);
  const std::string name = PathOf("pipe");
  ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
  TLogStream stream(name, kLogFileOpenMode);  // no reader yet
  EXPECT_THROW(stream.WriteString("header\r\n"), EWriteError);
  std::promise<void> opened;
  std::future<std::string> received = std::async(std::launch::async, [&] {
    const int reader = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    opened.set_value();
    // The reader takes five bytes and closes, so the writer is left with a full pipe and nobody to
    // empty it.
    std::string first(5, '\0');
    const ssize_t count = read(reader, first.data(), first.size());
    close(reader);  // and goes, while the writer waits for room
    return first.substr(0, count < 0 ? 0 : static_cast<std::size_t>(count));
  });
  // Without this wait the write could fail for want of a reader that has not opened yet, and
  // nothing would be received.
  opened.get_future().wait();
  std::string text(4 << 20, 'x');  // far more than the pipe holds, enlarged as it is
  text.replace(0, 5, "12345");
  EXPECT_THROW(stream.WriteString(text), EWriteError);
  // The first bytes read are the second text's, so the refused header left nothing in the pipe.
  EXPECT_EQ(received.get(), "12345");
}

}  // namespace
