/*
 * Feeds raw byte buffers to a TBlockProcessor and checks three results: the text handed to a log
 * sink, the reading and carried bytes left in its State, and the messages posted to a window
 * handle. Expected text is built record by record from the number functions, so differently cut
 * buffers can be held against one reference. The fixture owns the processor, a recording sink and,
 * for the file tests, a real TLogThread; State().LogThread points to one of these sinks or to
 * nothing. The window handle, message queue and locale settings outlive a test, so SetUp and
 * TearDown reset them.
 */
#include "core/block_processor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "core/csv_lines.h"
#include "core/number_text.h"
#include "core/range_codes.h"
#include "logwriter/log_thread.h"
#include "platform/os/regional.h"
#include "tests/core/test_locales.h"
#include "ui/main_window_readings.h"

namespace {

/// The concatenation of the strings in order, created once at its final length.
std::string ConcatStrings(const std::vector<std::string>& strings) {
  std::size_t length = 0;
  for (const std::string& s : strings) length += s.size();
  std::string result;
  result.reserve(length);
  for (const std::string& s : strings) result += s;
  return result;
}

namespace fs = std::filesystem;
using TBytes = std::vector<std::uint8_t>;

// A log sink that keeps what it is given.
class TRecordingLog : public TLogSink {
 public:
  void Add(std::string text) override {
    if (FailNextAdd) {
      // The flag drops before the throw, so one call fails without keeping its text and a retry
      // with the same sink succeeds.
      FailNextAdd = false;
      throw std::bad_alloc();
    }
    Texts.push_back(std::move(text));
  }
  std::vector<std::string> Texts;
  bool FailNextAdd = false;
};

// One 8-byte record. Time counts 1/32 microseconds: 64 stands for 2 microseconds, and the low five
// bits are lost in the log.
struct TRecord {
  std::uint16_t Count0;
  std::uint16_t Count1;
  std::uint32_t Time;
};

TBytes Bytes(std::initializer_list<TRecord> records) {
  TBytes bytes;
  for (const TRecord& r : records) {
    // Count1 and Time are widened before the shift, since shifting a 32-bit value by 32 is
    // undefined. {1, 2, 32} becomes the bytes 01 00 02 00 20 00 00 00.
    const std::uint64_t word = r.Count0 | (std::uint64_t(r.Count1) << 16) | (std::uint64_t(r.Time) << 32);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
  }
  return bytes;
}

// The generator is passed by reference and moves on, so successive calls give different bytes
// while a fixed seed repeats the whole sequence.
TBytes RandomBytes(std::mt19937& random, std::size_t size) {
  TBytes bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// The data line of one record, built from the number texts.
std::string ExpectedLine(const std::uint8_t* record, char separator, const RangeCode* codes) {
  const std::uint16_t count0 = record[0] | (record[1] << 8);
  const std::uint16_t count1 = record[2] | (record[3] << 8);
  // The top byte becomes unsigned before its shift by 24, which keeps a value of 0x80 or more out
  // of the sign bit of int. The caller must provide 8 readable bytes.
  const std::uint32_t time = record[4] | (record[5] << 8) | (record[6] << 16) | (std::uint32_t(record[7]) << 24);
  std::string line = std::to_string(time >> 5);
  line += ',';
  line += VoltsText(CountsToVolts(count0, codes[0]), separator);
  line += ',';
  line += VoltsText(CountsToVolts(count1, codes[1]), separator);
  line += "\r\n";
  return line;
}

// A tail shorter than 8 bytes gives no line: 20 bytes give two. Writing the bound as i + 8 avoids
// the unsigned underflow that size() - 8 would have on a short stream.
std::string ExpectedLines(const TBytes& stream, char separator, const RangeCode* codes) {
  std::string text;
  for (std::size_t i = 0; i + 8 <= stream.size(); i += 8) text += ExpectedLine(stream.data() + i, separator, codes);
  return text;
}

// A copy of the reading and the carried bytes that later buffers cannot change. The defaulted
// comparison takes the volts exactly, without a tolerance.
struct TReadingState {
  std::uint32_t Timestamp;
  double Volts0;
  double Volts1;
  std::string Leftover;
  bool operator==(const TReadingState&) const = default;
};

class ProcessBlockTest : public testing::Test {
 protected:
  void SetUp() override {
    // The variables go before the refresh, so a locale set on the machine does not decide the
    // decimal symbol the tests expect.
    for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) unsetenv(variable);
    RefreshRegionalSettings();
    SetMainWindowHandle(&FWindow);
    MessageQueue().Clear();
    // The two channels get different codes, so swapped channels show. Under code 0 the counts run
    // from 0 V to just below 10 V; under code 1 from -10 V, with 0x8000 at 0 V.
    State().RangeCodes[0] = 0;
    State().RangeCodes[1] = 1;
  }

  // The state lets go of the writer before the writer is destroyed, and the file is removed after
  // that. Tests that never started the writer have no file, and the error_code keeps remove from
  // throwing.
  void TearDown() override {
    State().LogThread = nullptr;
    FWriter.reset();
    SetMainWindowHandle(nullptr);
    MessageQueue().Clear();
    std::error_code ignored;
    fs::remove(LogFileName(), ignored);
  }

  // The process id keeps test processes running at the same time from sharing a file.
  static std::string LogFileName() {
    return (fs::path(testing::TempDir()) / ("core_block_processor_" + std::to_string(getpid()) + ".csv")).string();
  }

  TSampleState& State() { return FProcessor.State; }

  // Assigning a new sink drops earlier texts and a pending failure. The object itself stays the
  // same member, so references returned by earlier calls remain valid.
  TRecordingLog& StartLogging() {
    FRecording = TRecordingLog{};
    State().LogThread = &FRecording;
    return FRecording;
  }

  // The real writer, logging to LogFileName().
  TLogThread& StartWriting() {
    FWriter = std::make_unique<TLogThread>(LogFileName());
    State().LogThread = FWriter.get();
    return *FWriter;
  }

  void ProcessBlock(const void* data, std::uint32_t count) { FProcessor.ProcessBlock(data, count); }
  void Process(const TBytes& bytes) { ProcessBlock(bytes.data(), static_cast<std::uint32_t>(bytes.size())); }

  // The leading :: is needed because the member hides the free function of the same name. The
  // codes are read at the time of the call, so it must come before a test changes them.
  std::string ExpectedLine(const std::uint8_t* record, char separator) {
    return ::ExpectedLine(record, separator, State().RangeCodes);
  }
  std::string ExpectedLines(const TBytes& stream, char separator) {
    return ::ExpectedLines(stream, separator, State().RangeCodes);
  }

  TReadingState CurrentState() {
    const TSampleState& state = State();
    return {state.LastTimestamp, state.LastVolts0, state.LastVolts1,
            std::string(reinterpret_cast<const char*>(state.Leftover.data()), state.Leftover.size())};
  }

  // Takes the posted messages, checking each is WM_READINGS for the window.
  int TakePosts() {
    // Taking until the queue is empty means that each call counts just the posts made since the
    // one before.
    int posts = 0;
    while (auto message = MessageQueue().TryTake()) {
      EXPECT_EQ(message->Window, &FWindow);
      EXPECT_EQ(message->Message.Msg, WM_READINGS);
      EXPECT_EQ(message->Message.WParam, 0u);
      EXPECT_EQ(message->Message.LParam, 0);
      ++posts;
    }
    return posts;
  }

  // Clears the reading, the carried bytes and the messages, but leaves the sink and the range
  // codes as the test set them.
  void ResetState() {
    State().Leftover.clear();
    State().LastTimestamp = 0;
    State().LastVolts0 = State().LastVolts1 = 0.0;
    MessageQueue().Clear();
  }

  TWindowHandle FWindow;
  // The symbol goes in as a function and not as a character, so the locale tests can change it
  // while the processor lives.
  TBlockProcessor FProcessor{MainWindowReadings(), DecimalSymbol};
  TRecordingLog FRecording;
  std::unique_ptr<TLogThread> FWriter;
};

TEST_F(ProcessBlockTest, header_is_the_22_bytes_of_the_log_format) {
  // The array has no terminating zero, so sizeof is the exact length and the comparison covers the
  // size of the header as well as its bytes.
  const unsigned char expected[] = {0x22, 0xB5, 0x73, 0x22, 0x2C, 0x22, 0x41, 0x2F, 0x44, 0x20, 0x30,
                                    0x22, 0x2C, 0x22, 0x41, 0x2F, 0x44, 0x20, 0x31, 0x22, 0x0D, 0x0A};
  EXPECT_EQ(CsvHeader, std::string_view(reinterpret_cast<const char*>(expected), sizeof expected));
  EXPECT_EQ(WM_READINGS, 0x499u);
}

// The first time field is 0x20, or 32 ticks, which is 1 microsecond. The codes change between the
// two buffers, and the second line must follow them: count 1 under code 6 is 1/65536 V, written
// with an exponent.
TEST_F(ProcessBlockTest, whole_data_lines_of_the_log_format) {
  TRecordingLog& writer = StartLogging();
  State().RangeCodes[0] = 0;
  State().RangeCodes[1] = 1;
  Process({0x01, 0x00, 0xFF, 0xFF, 0x20, 0x00, 0x00, 0x00});
  State().RangeCodes[0] = 6;
  State().RangeCodes[1] = 1;
  Process({0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
  ASSERT_EQ(writer.Texts.size(), 2u);
  EXPECT_EQ(writer.Texts[0], "1,0.000152587890625,9.99969482421875\r\n");
  EXPECT_EQ(writer.Texts[1], "134217727,1.52587890625E-5,-10\r\n");
}

TEST_F(ProcessBlockTest, lines_match_the_number_texts_for_every_count) {
  TRecordingLog& writer = StartLogging();
  std::mt19937 random(1);
  // Every count under two codes with exponent forms; then random counts under
  // every code on both channels, codes above 7, and one table for both channels.
  const std::pair<RangeCode, RangeCode> codes[] = {{6, 7},  {0, 1}, {1, 12}, {2, 7}, {3, 10},
                                                   {4, 13}, {5, 0}, {7, 2},  {3, 3}, {0x0B, 3}};
  for (const auto& [code0, code1] : codes) {
    State().RangeCodes[0] = code0;
    State().RangeCodes[1] = code1;
    // The bindings are references, so the addresses match for the first pair alone. That pair gets
    // 65536 records, the others 1000 each.
    const bool everyCount = &code0 == &codes[0].first;
    TBytes stream;
    for (std::uint32_t i = 0; i <= (everyCount ? 0xFFFFu : 999u); ++i) {
      const auto count = static_cast<std::uint16_t>(everyCount ? i : random());
      // The second channel gets the complement of the first, so one pass over the counts takes
      // both channels through the full range.
      const TBytes record =
          Bytes({{count, static_cast<std::uint16_t>(0xFFFF - count), static_cast<std::uint32_t>(random())}});
      stream.insert(stream.end(), record.begin(), record.end());
    }
    writer.Texts.clear();
    Process(stream);
    ASSERT_EQ(writer.Texts.size(), 1u);
    ASSERT_EQ(writer.Texts[0], ExpectedLines(stream, '.')) << "codes " << int(code0) << ", " << int(code1);
  }
}

TEST_F(ProcessBlockTest, time_fields_become_microseconds) {
  struct TCase {
    std::uint32_t Time;
    const char* Timestamp;
  };
  // The fields are divided by 32 and truncated: 31 gives 0, 32 gives 1. The last two exceed the
  // signed 32-bit range, so a signed shift would give a wrong time.
  const TCase cases[] = {{31, "0"}, {32, "1"}, {0xFFFFFFFF, "134217727"}, {3200000000u, "100000000"}};
  TRecordingLog& writer = StartLogging();
  for (const TCase& c : cases) {
    writer.Texts.clear();
    // Count 0 under code 0 and count 0x8000 under code 1 are both 0 V, which leaves the timestamp
    // as the one varying field.
    Process(Bytes({{0, 0x8000, c.Time}}));
    ASSERT_EQ(writer.Texts.size(), 1u);
    EXPECT_EQ(writer.Texts[0], std::string(c.Timestamp) + ",0,0\r\n");
    EXPECT_EQ(std::to_string(State().LastTimestamp), c.Timestamp);
  }
}

TEST_F(ProcessBlockTest, count_zero_changes_nothing_and_posts_nothing) {
  TRecordingLog& writer = StartLogging();
  TBytes three = Bytes({{1, 2, 3 << 5}});
  // Three bytes are carried when the empty buffers arrive, so a call that dropped or altered them
  // would show in the comparison.
  three.resize(3);
  Process(three);
  // Removes the post made for the three bytes, so that the later count covers just the two empty
  // buffers.
  TakePosts();
  const TReadingState before = CurrentState();
  ProcessBlock(three.data(), 0);
  ProcessBlock(nullptr, 0);
  EXPECT_EQ(CurrentState(), before);
  EXPECT_EQ(TakePosts(), 0);
  EXPECT_TRUE(writer.Texts.empty());
}

TEST_F(ProcessBlockTest, a_record_split_seven_and_one_is_decoded_when_complete) {
  TRecordingLog& writer = StartLogging();
  const TBytes record = Bytes({{0xFFFF, 0x8000, 64}});
  // A value no record here decodes to: it must survive the first seven bytes and give way to 2 (64
  // / 32) after the eighth.
  State().LastTimestamp = 99;
  Process(TBytes(record.begin(), record.begin() + 7));
  EXPECT_EQ(State().Leftover.size(), 7u);
  EXPECT_EQ(State().LastTimestamp, 99u);
  EXPECT_TRUE(writer.Texts.empty());
  // A buffer that completes no record still causes a post, although it adds no text.
  EXPECT_EQ(TakePosts(), 1);
  Process(TBytes(record.begin() + 7, record.end()));
  EXPECT_EQ(State().Leftover.size(), 0u);
  EXPECT_EQ(State().LastTimestamp, 2u);
  // The state keeps the exact double, while the logged text below is rounded to 15 significant
  // digits and ends in 938.
  EXPECT_EQ(State().LastVolts0, 9.999847412109375);
  EXPECT_EQ(writer.Texts, std::vector<std::string>{"2,9.99984741210938,0\r\n"});
  EXPECT_EQ(TakePosts(), 1);
}

TEST_F(ProcessBlockTest, carried_bytes_come_first_in_the_next_buffer) {
  struct TCase {
    std::size_t Buffer;
    std::size_t Lines;
    std::size_t Carried;
  };
  // With 5 bytes carried, 11 more make 16, two whole records; 12 more make 17, which leaves one
  // byte over.
  for (const TCase c : {TCase{11, 2, 0}, TCase{12, 2, 1}}) {
    ResetState();
    TRecordingLog& writer = StartLogging();
    const TBytes stream = Bytes({{1, 2, 32}, {3, 4, 64}, {5, 6, 96}});
    Process(TBytes(stream.begin(), stream.begin() + 5));
    Process(TBytes(stream.begin() + 5, stream.begin() + 5 + c.Buffer));
    ASSERT_EQ(writer.Texts.size(), 1u);
    EXPECT_EQ(writer.Texts[0], ExpectedLines(TBytes(stream.begin(), stream.begin() + 8 * c.Lines), '.'));
    EXPECT_EQ(State().Leftover.size(), c.Carried);
    EXPECT_EQ(State().LastTimestamp, 2u);
  }
}

TEST_F(ProcessBlockTest, without_a_writer_the_last_whole_record_is_the_reading) {
  const TBytes stream = Bytes({{1, 2, 32}, {0xFFFF, 0, 64}, {5, 6, 96}});
  // 20 bytes hold two records and half of the third, so the reading must come from the second: 64
  // / 32 is 2 microseconds.
  Process(TBytes(stream.begin(), stream.begin() + 20));
  EXPECT_EQ(State().LastTimestamp, 2u);
  EXPECT_EQ(State().LastVolts0, 9.999847412109375);
  EXPECT_EQ(State().LastVolts1, -10.0);
  EXPECT_EQ(CurrentState().Leftover, std::string(stream.begin() + 16, stream.begin() + 20));
  EXPECT_EQ(TakePosts(), 1);
}

TEST_F(ProcessBlockTest, with_a_writer_one_text_holds_all_lines_of_a_buffer) {
  TRecordingLog& writer = StartLogging();
  const TBytes stream = Bytes({{1, 2, 32}, {0xFFFF, 0, 64}, {5, 6, 96}});
  Process(TBytes(stream.begin(), stream.begin() + 20));
  ASSERT_EQ(writer.Texts.size(), 1u);
  EXPECT_EQ(writer.Texts[0], ExpectedLines(TBytes(stream.begin(), stream.begin() + 16), '.'));
  EXPECT_EQ(CurrentState().Leftover, std::string(stream.begin() + 16, stream.begin() + 20));
  // The four bytes that are left complete the third record with the four carried ones, so this
  // text is the single line starting at offset 16.
  Process(TBytes(stream.begin() + 20, stream.end()));
  ASSERT_EQ(writer.Texts.size(), 2u);
  EXPECT_EQ(writer.Texts[1], ExpectedLine(stream.data() + 16, '.'));
  EXPECT_EQ(State().LastTimestamp, 3u);
  EXPECT_EQ(TakePosts(), 2);
}

TEST_F(ProcessBlockTest, no_main_window_means_no_post_but_the_same_processing) {
  SetMainWindowHandle(nullptr);
  Process(Bytes({{0xFFFF, 0, 64}}));
  EXPECT_EQ(State().LastTimestamp, 2u);
  EXPECT_EQ(MessageQueue().Size(), 0u);
}

// What one pass over a stream produced. Texts stays empty when the pass had no sink.
struct TRun {
  std::vector<std::string> Texts;
  TReadingState State;
  int Posts;
};

class SplittingTest : public ProcessBlockTest {
 protected:
  // Feeds `stream` in buffers of the given sizes, then the rest as one more.
  TRun Run(const TBytes& stream, const std::vector<std::size_t>& sizes, bool logging) {
    ResetState();
    FRecording.Texts.clear();
    State().LogThread = logging ? &FRecording : nullptr;
    std::size_t offset = 0;
    std::size_t expectedAdds = 0;
    int expectedPosts = 0;
    auto feed = [&](std::size_t size) {
      // Comparing whole records before and after tells whether this buffer completes one and so
      // must add a text. From offset 5 to 7 it does not; from 7 to 8 it does.
      const std::size_t recordsBefore = offset / 8;
      ProcessBlock(stream.data() + offset, static_cast<std::uint32_t>(size));
      offset += size;
      if (offset / 8 != recordsBefore) ++expectedAdds;
      if (size != 0) ++expectedPosts;
    };
    for (std::size_t size : sizes) feed(size);
    // The sizes may not add up to more than the stream, or this difference would wrap around. When
    // they cover it exactly, this is an empty buffer, for which no post is expected.
    feed(stream.size() - offset);
    // The texts are copied because the next run clears the same sink. TakePosts empties the queue
    // as it counts.
    TRun run{logging ? FRecording.Texts : std::vector<std::string>{}, CurrentState(), TakePosts()};
    EXPECT_EQ(run.Posts, expectedPosts);
    EXPECT_EQ(run.Texts.size(), logging ? expectedAdds : 0u);
    for (const std::string& text : run.Texts) EXPECT_FALSE(text.empty());
    return run;
  }

  struct TWhole {
    TRun Logging;
    TRun DisplayOnly;
  };
  // Both passes feed the stream as one buffer. The result serves as reference for many splits and
  // need not be computed again for each.
  TWhole RunWhole(const TBytes& stream) { return {Run(stream, {}, true), Run(stream, {}, false)}; }

  // Splitting changes how many texts there are, so they are compared joined. A failed ASSERT
  // leaves just this helper; the loop that called it goes on to the next split.
  void ExpectSameAsWhole(const TBytes& stream, const std::vector<std::size_t>& sizes, const TWhole& whole) {
    const TRun logging = Run(stream, sizes, true);
    ASSERT_EQ(ConcatStrings(logging.Texts), ConcatStrings(whole.Logging.Texts));
    ASSERT_EQ(logging.State, whole.Logging.State);
    ASSERT_EQ(Run(stream, sizes, false).State, whole.DisplayOnly.State);
  }
};

TEST_F(SplittingTest, one_buffer_logs_every_whole_record) {
  std::mt19937 random(2);
  // 50 whole records and 5 bytes that must end up carried; the last record starts at 8 * 49.
  const TBytes stream = RandomBytes(random, 8 * 50 + 5);
  const TRun run = Run(stream, {}, true);
  ASSERT_EQ(run.Texts.size(), 1u);
  EXPECT_EQ(run.Texts[0], ExpectedLines(stream, '.'));
  EXPECT_EQ(run.State.Leftover, std::string(stream.end() - 5, stream.end()));
  const std::uint8_t* last = stream.data() + 8 * 49;
  const std::uint32_t time = last[4] | (last[5] << 8) | (last[6] << 16) | (std::uint32_t(last[7]) << 24);
  EXPECT_EQ(run.State.Timestamp, time >> 5);
  EXPECT_EQ(run.State.Volts0,
            CountsToVolts(static_cast<std::uint16_t>(last[0] | (last[1] << 8)), State().RangeCodes[0]));
}

TEST_F(SplittingTest, every_split_point_gives_the_same_log_and_reading) {
  std::mt19937 random(3);
  const TBytes stream = RandomBytes(random, 8 * 6 + 3);
  const TWhole whole = RunWhole(stream);
  EXPECT_EQ(whole.Logging.State, whole.DisplayOnly.State);
  // Each pair cuts the 51 bytes into up to three buffers. Zero and full lengths are included, so
  // empty buffers occur in each of the three places.
  for (std::size_t first = 0; first <= stream.size(); ++first) {
    for (std::size_t second = 0; first + second <= stream.size(); ++second) {
      ExpectSameAsWhole(stream, {first, second}, whole);
    }
  }
}

TEST_F(SplittingTest, random_splits_of_random_streams_give_the_same_log_and_reading) {
  std::mt19937 random(4);
  for (int round = 0; round < 200; ++round) {
    if (round % 25 == 0) {  // new codes now and then: each costs new text tables
      State().RangeCodes[0] = static_cast<RangeCode>(random());
      State().RangeCodes[1] = static_cast<RangeCode>(random());
    }
    const TBytes stream = RandomBytes(random, random() % 400);
    std::vector<std::size_t> sizes;
    for (std::size_t total = 0;;) {
      const std::size_t size = random() % 4 == 0 ? random() % 2 : random() % 40;  // zeros and single bytes often
      // A size that would pass the end is not used, and Run feeds what remains. An empty stream
      // also gets out of the loop, at the first size above zero.
      if (total + size > stream.size()) break;
      sizes.push_back(size);
      total += size;
    }
    ExpectSameAsWhole(stream, sizes, RunWhole(stream));
  }
}

TEST_F(ProcessBlockTest, a_failed_add_leaves_everything_as_it_was) {
  TRecordingLog& writer = StartLogging();
  const TBytes stream = Bytes({{1, 2, 32}, {3, 4, 64}, {5, 6, 96}});
  // Five bytes are carried before the failure, so the check covers them as well as the reading.
  Process(TBytes(stream.begin(), stream.begin() + 5));
  TakePosts();
  const TReadingState before = CurrentState();
  writer.FailNextAdd = true;
  // The sink throws out of ProcessBlock, so the carried bytes, the reading and the post may change
  // only once Add has returned. Otherwise the repeated buffer below would lose or double a record.
  EXPECT_THROW(Process(TBytes(stream.begin() + 5, stream.end())), std::bad_alloc);
  EXPECT_EQ(CurrentState(), before);
  EXPECT_EQ(TakePosts(), 0);
  EXPECT_TRUE(writer.Texts.empty());
  Process(TBytes(stream.begin() + 5, stream.end()));  // the same buffer again, as if it had never failed
  EXPECT_EQ(ConcatStrings(writer.Texts), ExpectedLines(stream, '.'));
}

TEST_F(ProcessBlockTest, prepare_reserves_storage_for_the_text_of_a_full_buffer) {
  TLogThread& writer = StartWriting();
  FProcessor.PrepareForLogging(16384);
  // Up to 7 carried bytes can complete one record more than count / 8, hence the added 1.
  EXPECT_GE(writer.TakeWrittenText().capacity(), TCsvLineEncoder::BufferSize(16384 / 8 + 1));
}

// Starting from the storage reserved at Start, then from written texts.
TEST_F(ProcessBlockTest, the_log_file_holds_every_line_while_text_storage_is_reused) {
  StartWriting();
  FProcessor.PrepareForLogging(8 * 4000);
  std::mt19937 random(5);
  const TBytes stream = RandomBytes(random, 8 * 12011 + 3);
  std::size_t offset = 0;
  for (std::size_t records : {3000, 10, 5000, 1, 4000}) {  // growing and shrinking texts
    // The extra 3 bytes make later buffers start inside a record. The last one is cut from 32003
    // to 31991 bytes, since the five together would pass the end of the stream.
    const std::size_t size = std::min(8 * records + 3, stream.size() - offset);
    ProcessBlock(stream.data() + offset, static_cast<std::uint32_t>(size));
    offset += size;
    const auto written =
        static_cast<std::uintmax_t>(ExpectedLines(TBytes(stream.begin(), stream.begin() + offset), '.').size());
    // Let the writer finish the text, so that the next buffer gets its storage.
    for (int i = 0; i < 2000 && fs::file_size(LogFileName()) < written; ++i) usleep(1000);
  }
  ProcessBlock(stream.data() + offset, static_cast<std::uint32_t>(stream.size() - offset));
  // The writer is detached and destroyed before the file is read, so the comparison does not run
  // while it is still writing.
  State().LogThread = nullptr;
  FWriter.reset();
  std::ifstream file(LogFileName(), std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(file), {}};
  EXPECT_EQ(content, ExpectedLines(stream, '.'));
}

TEST(ConcatStrings, joins_in_order) {
  EXPECT_EQ(ConcatStrings({}), "");
  EXPECT_EQ(ConcatStrings({"", ""}), "");
  // The length is given because a string built from the bare literal would end at its zero byte.
  // This shows that joining goes by size and not by a terminator.
  EXPECT_EQ(ConcatStrings({"a", "", "bc", std::string("\0d", 2)}), std::string("abc\0d", 5));
}

class RegionalSeparatorTest : public ProcessBlockTest {
 protected:
  // The base goes first, so its setup is complete when the test is skipped; GoogleTest still runs
  // TearDown then.
  void SetUp() override {
    ProcessBlockTest::SetUp();
    SKIP_WITHOUT_TEST_LOCALES();
  }
  // LC_NUMERIC belongs to the process and would otherwise reach later tests. The refresh follows
  // the change so that the settings are read without it.
  void TearDown() override {
    unsetenv("LC_NUMERIC");
    RefreshRegionalSettings();
    ProcessBlockTest::TearDown();
  }
  static void UseLocale(const char* name) {
    setenv("LC_NUMERIC", name, 1);
    RefreshRegionalSettings();
  }
};

TEST_F(RegionalSeparatorTest, a_comma_symbol_keeps_three_fields_per_line_and_the_window_keeps_the_comma) {
  TRecordingLog& writer = StartLogging();
  UseLocale("xx_COMMA.UTF-8");
  ASSERT_EQ(DecimalSymbol(), ',');
  Process(Bytes({{0x8000, 0xFFFF, 32}}));
  ASSERT_EQ(writer.Texts.size(), 1u);
  // Count 0x8000 under code 0 is 5 V. With the comma as decimal symbol the last field would split
  // in two, so the log falls back to a point while the window text keeps the comma.
  EXPECT_EQ(writer.Texts[0], "1,5,9.99969482421875\r\n");
  EXPECT_EQ(FixedVoltsText(State().LastVolts1, DecimalSymbol()), "10,000");
}

TEST_F(RegionalSeparatorTest, a_symbol_change_between_buffers_changes_the_lines_built_after_it) {
  TRecordingLog& writer = StartLogging();
  const TBytes stream = Bytes({{0xFFFF, 0x8001, 32}, {0xFFFF, 0x8001, 64}});
  // The cut at 12 puts the second record's counts before the change of symbol and its time after
  // it. Its line is built when it is complete, so it takes the new symbol throughout.
  Process(TBytes(stream.begin(), stream.begin() + 12));
  UseLocale("xx_MIDDOT.UTF-8");
  Process(TBytes(stream.begin() + 12, stream.end()));
  UseLocale("C");
  ASSERT_EQ(writer.Texts.size(), 2u);
  EXPECT_EQ(writer.Texts[0], "1,9.99984741210938,0.00030517578125\r\n");
  // The literal is broken after each \xB7 because a hex escape runs on through following hex
  // digits and would take in the 9 or the 0.
  EXPECT_EQ(writer.Texts[1],
            "2,9\xB7"
            "99984741210938,0\xB7"
            "00030517578125\r\n");
  EXPECT_EQ(CsvHeader.find('\xB7'), std::string_view::npos);
}

}  // namespace
