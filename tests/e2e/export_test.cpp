// --export: a span of a recorded run (split, and across the time field's
// wrap) written to a sigrok session file that libsigrok's session loader
// and sigrok-cli read back, and to a log holding exactly the span's lines;
// with a run record of its own, never over the run's files, and nothing
// left of a file that could not be written whole.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/program_fixture.h"
#include "tests/e2e/session_reader.h"
#include "tests/e2e/small_tmpfs.h"
#include "tests/support/json_value.h"

namespace {

using namespace e2e;

// Handed to Start in place of the program under test, so sigrok-cli runs in the same folder and
// reads the file the export wrote there.
constexpr const char* kSigrokCli = "/usr/bin/sigrok-cli";
/// 33 ms of device time before the µs field wraps, at 20000 records a second.
const std::string kSimulation = "rate 20000; start 0xFFF00000";
// The µs field holds 27 bits, so it runs from 0 to 134217727 and starts again at 134.217728 s.
constexpr std::uint64_t kWrapMicroseconds = std::uint64_t{1} << 27;
/// The span across the wrap (134.217728 s) and across split files.
const std::string kFrom = "134.2", kTo = "134.45";

// One log line, both parsed and verbatim: the numbers check session files, the text checks
// exported logs byte for byte.
struct TRecord {
  std::uint64_t Microseconds;  // unwrapped
  double Volts0, Volts1;
  std::string Line;  // as in the log, with its line end
};

// Each test starts from a freshly recorded run. SetUp records it and parses its logs into
// FRecords, and the tests take their expected results from there with Span, independently of the
// export code.
class Export : public Program {
 protected:
  void SetUp() override {
    Program::SetUp();
    // 0.6 s at 20000 records a second is about 12000 records, from 134.185 s to about 134.785 s,
    // so kFrom and kTo both fall inside the run.
    const TExit exit = Run({"--headless", "--seconds", "0.6", "--log", "run.csv", "--split-size", "100K"}, kSimulation);
    ASSERT_EQ(exit.status, 0) << exit.out << exit.err;
    FFiles = {"run.csv"};
    // The first file has no number and the second is run-0002.csv. The search stops at the first
    // number that is missing, and the fixed zeros make it fit numbers of one digit.
    for (int number = 2; fs::exists(FFolder / ("run-000" + std::to_string(number) + ".csv")); ++number)
      FFiles.push_back("run-000" + std::to_string(number) + ".csv");
    // With fewer files the tests would hardly exercise an export that crosses from one file of the
    // series to the next.
    ASSERT_GE(FFiles.size(), 3u);
    // A failed ASSERT in there leaves just ReadRecords, but gtest still counts it as a fatal
    // failure of SetUp and does not run the test body.
    ReadRecords();
  }

  /// Every record of the series, its µs unwrapped as the program does.
  void ReadRecords() {
    // Both live outside the file loop, because device time runs on from one file to the next and a
    // wrap may fall between two files.
    std::uint64_t wraps = 0, last = 0;
    for (const std::string& file : FFiles) {
      const std::string text = ContentOf(FFolder / file);
      ASSERT_TRUE(text.starts_with(kHeader));
      for (std::size_t at = kHeader.size(); at < text.size();) {
        // One past the newline, so that the line keeps its line end and the next record starts at
        // end.
        const std::size_t end = text.find('\n', at) + 1;
        TRecord record{0, 0, 0, text.substr(at, end - at)};
        char* rest = nullptr;
        // Parsing stops at the comma after the field. The rest + 1 in the next two steps skips a
        // comma each time.
        const std::uint64_t field = std::strtoull(record.Line.c_str(), &rest, 10);
        record.Volts0 = std::strtod(rest + 1, &rest);
        record.Volts1 = std::strtod(rest + 1, &rest);
        // Timestamps grow between wraps, so a smaller field means one wrap. A field of 134217710
        // followed by 32 gives 134217710 and then 32 + 134217728 = 134217760.
        if (!FRecords.empty() && field < last) ++wraps;
        last = field;
        record.Microseconds = field + wraps * kWrapMicroseconds;
        FRecords.push_back(record);
        at = end;
      }
    }
  }

  /// The records from `from` to `to` seconds of device time, both included.
  std::vector<TRecord> Span(const std::string& from, const std::string& to) const {
    // Bounds become whole ticks of 1/32 µs, so "134.2" is 4294400000. Rounding keeps the inexact
    // double from moving a bound past a record that lies exactly on it.
    const auto ticks = [](const std::string& seconds) { return std::llround(std::stod(seconds) * 32e6); };
    std::vector<TRecord> span;
    for (const TRecord& record : FRecords) {
      const auto at = static_cast<long long>(record.Microseconds * 32);
      if (at >= ticks(from) && at <= ticks(to)) span.push_back(record);
    }
    return span;
  }

  // Names the files in the order of the series, then the output, with a test's further options in
  // more.
  std::vector<std::string> ExportArguments(const std::string& output, std::vector<std::string> more = {}) const {
    std::vector<std::string> arguments{"--export"};
    arguments.insert(arguments.end(), FFiles.begin(), FFiles.end());
    arguments.insert(arguments.end(), {"-o", output});
    return With(arguments, more);
  }

  /// Half a count of each channel, from the run's record.
  std::array<double, 2> HalfCounts() const {
    // Reads run.run.json, so a test that removes this file cannot use it. A value less than half a
    // count off is still nearest to its own count, which makes this the tolerance for comparing
    // volts.
    const testjson::TValue record = testjson::Parse(ContentOf(FFolder / "run.run.json"));
    return {std::stod(record["channels"][0]["voltsPerCount"].Text) / 2,
            std::stod(record["channels"][1]["voltsPerCount"].Text) / 2};
  }

  // In the order of the series, run.csv first. ReadRecords counts wraps along this order, and the
  // export gets the same one.
  std::vector<std::string> FFiles;
  std::vector<TRecord> FRecords;
};

// Compares the session file with the log's own numbers, record by record, then checks the run
// record written beside it.
TEST_F(Export, to_a_session_file_gives_every_record_of_the_span_through_libsigroks_loader) {
  const std::vector<TRecord> span = Span(kFrom, kTo);
  // 0.25 s at 20000 records a second is about 5000 records. The lower limit shows that the span is
  // neither empty nor cut short.
  ASSERT_GT(span.size(), 4000u);
  // This and the next check prove that the span really has records on both sides of the wrap;
  // otherwise the test would pass without testing it.
  ASSERT_LT(span.front().Microseconds, kWrapMicroseconds);
  ASSERT_GT(span.back().Microseconds, kWrapMicroseconds);
  const TExit exit = Run(ExportArguments("span.sr", {"--from", kFrom, "--to", kTo}));
  ASSERT_EQ(exit.status, 0) << exit.err;
  EXPECT_EQ(exit.err, "");

  const TSessionSamples samples = ReadSessionFile((FFolder / "span.sr").string());
  EXPECT_EQ(samples.Rate, 20000u);
  EXPECT_EQ(samples.Channels, (std::array<std::string, 2>{"A/D 0", "A/D 1"}));
  // Fatal, because the loop below indexes both channels by the span's record numbers.
  ASSERT_EQ(samples.Volts[0].size(), span.size());
  ASSERT_EQ(samples.Volts[1].size(), span.size());
  const std::array<double, 2> half = HalfCounts();
  for (std::size_t i = 0; i < span.size(); ++i) {
    ASSERT_NEAR(samples.Volts[0][i], span[i].Volts0, half[0]) << "record " << i;
    ASSERT_NEAR(samples.Volts[1][i], span[i].Volts1, half[1]) << "record " << i;
  }

  // Its own record says what it was taken from.
  const testjson::TValue record = testjson::Parse(ContentOf(FFolder / "span.run.json"));
  EXPECT_EQ(record["format"].Text, "tarnwick run record");
  EXPECT_TRUE(record["ended"].Bool);
  ASSERT_EQ(record["export"]["files"].Items.size(), FFiles.size());
  for (std::size_t i = 0; i < FFiles.size(); ++i) EXPECT_EQ(record["export"]["files"][i].Text, FFiles[i]);
  // The bounds are compared as the text given on the command line, not as numbers.
  EXPECT_EQ(record["export"]["from"].Text, kFrom);
  EXPECT_EQ(record["export"]["to"].Text, kTo);
  EXPECT_EQ(record["export"]["rate"].Unsigned(), 20000u);
  EXPECT_EQ(record["log"]["files"][0]["name"].Text, "span.sr");
  EXPECT_EQ(record["log"]["files"][0]["records"].Unsigned(), span.size());
  EXPECT_EQ(record["end"]["records"].Unsigned(), span.size());
  // The record keeps the wrapped field, not the unwrapped time: a last record at 134449960 µs is
  // stored as 232232.
  EXPECT_EQ(record["end"]["lastTimestamp"].Unsigned(), span.back().Microseconds % kWrapMicroseconds);
}

TEST_F(Export, without_a_run_record_places_the_records_at_the_run_s_mean_rate) {
  // Must happen before the export, which then has just the log lines to find the rate from.
  fs::remove(FFolder / "run.run.json");
  ASSERT_EQ(Run(ExportArguments("span.sr", {"--to", kFrom})).status, 0);
  const TSessionSamples samples = ReadSessionFile((FFolder / "span.sr").string());
  EXPECT_EQ(samples.Rate, 20000u) << "50 µs steps";
  // Without --from the span starts at the first record; "0" lies before the whole run and selects
  // the same records.
  EXPECT_EQ(samples.Volts[0].size(), Span("0", kFrom).size());
  const testjson::TValue record = testjson::Parse(ContentOf(FFolder / "span.run.json"));
  EXPECT_TRUE(record["deviceTime"]["firstTimestamp"].IsNull()) << "no wall clock is known for device time";
  EXPECT_TRUE(record["start"].IsNull()) << "the log does not say when its run started";
  EXPECT_TRUE(record["channels"][0]["caption"].IsNull()) << "nor its ranges";
  EXPECT_TRUE(record["channels"][1]["lowVolts"].IsNull());
  EXPECT_EQ(record["export"]["rate"].Unsigned(), 20000u);
  EXPECT_TRUE(record["export"]["from"].IsNull());
}

/// sigrok-cli's "-O analog" lines of one channel: "A/D 0: 735.17 mV DC".
struct TShownValue {
  double Volts;
  double Rounding;  // half the last digit shown
};

// Collects the values under their channel's name, in the order printed, so that index i is record
// i of the span.
std::map<std::string, std::vector<TShownValue>> ShownValues(const std::string& text) {
  // The unit is an alternation and not a character class because µ takes two bytes in UTF-8. An
  // empty unit means plain volts.
  static const std::regex line(R"((A/D [01]): (-?\d+)(?:\.(\d+))? (m|µ|)V DC)");
  std::map<std::string, std::vector<TShownValue>> values;
  for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it) {
    const std::smatch& match = *it;
    const double scale = match[4] == "m" ? 1e-3 : match[4] == "µ" ? 1e-6 : 1;
    const std::string number = match[2].str() + (match[3].matched ? "." + match[3].str() : "");
    // The place value of the last digit: two decimals give 0.01, and a number without decimals
    // gives 1. For "735.17 mV" the result is 0.73517 V with a rounding of 0.000005 V.
    const double digit = std::pow(10.0, -static_cast<double>(match[3].length()));
    values[match[1]].push_back({std::stod(number) * scale, digit / 2 * scale});
  }
  return values;
}

TEST_F(Export, to_a_session_file_reads_back_through_sigrok_cli) {
  if (access(kSigrokCli, X_OK) != 0) GTEST_SKIP() << kSigrokCli << " is missing: install Debian's sigrok-cli";
  const std::vector<TRecord> span = Span(kFrom, kTo);
  ASSERT_EQ(Run(ExportArguments("span.sr", {"--from", kFrom, "--to", kTo})).status, 0);

  const TExit shown = Start({"-i", "span.sr", "--show"}, "", {}, kSigrokCli)->Wait();
  ASSERT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("Samplerate: 20000\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Analog sample count: " + std::to_string(span.size()) + "\n"), std::string::npos)
      << shown.out;

  const TExit analog = Start({"-i", "span.sr", "-O", "analog"}, "", {}, kSigrokCli)->Wait();
  // Debian's sigrok-cli 0.7.2 ends its output of any session file, its own
  // too, with a GLib assertion and status 1; nothing else may go wrong.
  const std::regex assertion("(g_atomic_ref_count_dec: assertion 'old_value > 0' failed\n)*");
  ASSERT_TRUE(analog.status == 0 || (analog.status == 1 && std::regex_match(analog.err, assertion))) << analog.err;
  // Not const, since the lookups below use operator[]. A channel missing from the output yields an
  // empty list and fails the size check.
  auto values = ShownValues(analog.out);
  ASSERT_EQ(values["A/D 0"].size(), span.size());
  ASSERT_EQ(values["A/D 1"].size(), span.size());
  // sigrok-cli shows the loader's two digits: within their rounding and
  // half a count.
  const std::array<double, 2> half = HalfCounts();
  for (std::size_t i = 0; i < span.size(); ++i) {
    const TShownValue& a = values["A/D 0"][i];
    const TShownValue& b = values["A/D 1"][i];
    // The two errors can add up, one from the digits shown and one from the count, so the
    // tolerance is their sum.
    ASSERT_NEAR(a.Volts, span[i].Volts0, a.Rounding + half[0]) << "record " << i;
    ASSERT_NEAR(b.Volts, span[i].Volts1, b.Rounding + half[1]) << "record " << i;
  }
}

TEST_F(Export, to_a_log_gives_exactly_the_spans_lines) {
  struct TCase {
    // Options go to the program, while From and To tell Span which lines to expect, also where an
    // option is left out and that end of the span is open.
    std::vector<std::string> Options;
    std::string From, To, Header;
  };
  // With --log-encoding utf-8 the micro sign in the header is the two bytes C2 B5.
  const std::string utf8Header = "\"\xC2\xB5s\",\"A/D 0\",\"A/D 1\"\r\n";
  // std::to_string prints six decimals, which is exactly one microsecond: 134184960 becomes
  // "134.184960".
  const auto seconds = [](std::uint64_t microseconds) {
    return std::to_string(static_cast<double>(microseconds) / 1e6);
  };
  const std::string first = seconds(FRecords.front().Microseconds);
  // One second past the last record, so that an open end surely includes it.
  const std::string last = seconds(FRecords.back().Microseconds + 1000000);
  for (const TCase& test : {TCase{{"--from", kFrom, "--to", kTo}, kFrom, kTo, kHeader}, TCase{{}, first, last, kHeader},
                            TCase{{"--to", kFrom, "--log-encoding", "utf-8"}, first, kFrom, utf8Header},
                            TCase{{"--from", kTo}, kTo, last, kHeader}}) {
    SCOPED_TRACE(test.From + " to " + test.To);
    const TExit exit = Run(ExportArguments("span.csv", test.Options));
    ASSERT_EQ(exit.status, 0) << exit.err;
    std::string expected = test.Header;
    // The header comes once, then the lines unchanged, so a number formatted anew or a header
    // repeated from a later file would show up as a difference.
    for (const TRecord& record : Span(test.From, test.To)) expected += record.Line;
    EXPECT_EQ(ContentOf(FFolder / "span.csv"), expected);
  }
  // The whole run is the series' lines, end to end.
  std::string whole = kHeader;
  for (const TRecord& record : FRecords) whole += record.Line;
  EXPECT_EQ(Run(ExportArguments("whole.csv")).status, 0);
  EXPECT_EQ(ContentOf(FFolder / "whole.csv"), whole);
}

TEST_F(Export, refuses_to_overwrite_a_file_of_the_run_by_any_name) {
  // A second name for the same file: comparing paths would not notice it.
  fs::create_hard_link(FFolder / "run-0002.csv", FFolder / "hard.csv");
  // The target is relative to the link's own folder, so it names the run.csv beside it.
  fs::create_symlink("run.csv", FFolder / "soft.csv");
  const std::string log = ContentOf(FFolder / "run.csv");
  const std::string second = ContentOf(FFolder / "run-0002.csv");
  const std::string record = ContentOf(FFolder / "run.run.json");
  // run.sr is no file of the run itself, but its record would be named run.run.json and replace
  // the run's.
  for (const std::string output : {"run.csv", "./run-0002.csv", "hard.csv", "soft.csv", "run.sr"}) {
    SCOPED_TRACE(output);
    const TExit exit = Run(ExportArguments(output));
    EXPECT_EQ(exit.status, 2);
    EXPECT_TRUE(exit.err.starts_with("tarnwick: the export would overwrite a file of the run: ")) << exit.err;
  }
  EXPECT_EQ(Run(ExportArguments("run.sr")).err,
            "tarnwick: the export would overwrite a file of the run: run.run.json is the run's record run.run.json\n");
  EXPECT_EQ(ContentOf(FFolder / "run.csv"), log);
  EXPECT_EQ(ContentOf(FFolder / "run-0002.csv"), second);
  EXPECT_EQ(ContentOf(FFolder / "run.run.json"), record);
  EXPECT_FALSE(fs::exists(FFolder / "run.sr"));
}

TEST_F(Export, says_what_the_command_line_gets_wrong) {
  struct TCase {
    std::vector<std::string> Arguments;
    std::string Error;
  };
  for (const TCase& test : std::vector<TCase>{
           {{"--export", "run.csv"}, "--export needs the file to write: -o FILE.sr or -o FILE.csv"},
           {{"--export", "run.csv", "-o", "span.txt"},
            "--output's export is a sigrok session (.sr) or a log (.csv) by its extension, not 'span.txt'"},
           {{"--export", "run.csv", "-o", "span.sr", "--headless"},
            "--headless goes with an acquisition, not --export"},
           {{"--export", "run.csv", "--plot", "run.csv", "-o", "span.sr"}, "--export cannot go with --view or --plot"},
           {{"--export", "run.csv", "-o", "span.sr", "--from", "200", "--to", "100"}, "--from must come before --to"},
           {{"--export", "run.csv", "-o", "span.sr", "--from", "200"},
            "--from gives no part of the run (134.184960 s to "},
           // Between two records 50 µs apart.
           {{"--export", "run.csv", "-o", "span.sr", "--from", "134.18497", "--to", "134.18498"},
            "--from and --to give no record: the span lies between two of the run's records"}}) {
    SCOPED_TRACE(test.Error);
    const TExit exit = Run(test.Arguments);
    EXPECT_EQ(exit.status, 2);
    // Compares the start alone, as the message may go on, for instance with the end time of the
    // run.
    EXPECT_TRUE(exit.err.starts_with("tarnwick: " + test.Error)) << exit.err;
    EXPECT_FALSE(fs::exists(FFolder / "span.sr"));
  }
}

TEST_F(Export, leaves_nothing_of_a_file_that_cannot_be_written_whole) {
  // Smaller than either file: the session file deflates to about 1 byte a record.
  TSmallTmpfs disk(FFolder / "small", "4k");
  // Mounting needs rights that a test machine may not give.
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small tmpfs here (" << disk.Error() << ")";
  for (const std::string name : {"small/span.csv", "small/span.sr"}) {
    SCOPED_TRACE(name);
    const TExit exit = Run(ExportArguments(name));
    // Status 1 for a failure while writing, unlike the 2 for a refused command line.
    EXPECT_EQ(exit.status, 1);
    EXPECT_TRUE(exit.err.ends_with("No space left on device: " + name + "\n")) << exit.err;
    // An empty folder rules out a leftover run record as well as a partial export, and gives the
    // second name the whole disk again.
    EXPECT_TRUE(fs::is_empty(FFolder / "small"));
  }
}

}  // namespace
