// Reading the command line: options, their values, and usage errors.

#include "ui/command_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "core/range_codes.h"

namespace {

using Args = std::vector<std::string>;

// Reports a usage error as a non-fatal failure and returns a default TCommandLine, so the calling
// test goes on to its own checks. ADD_FAILURE is used because the fatal ASSERT macros cannot stand
// in a function that returns a value.
TCommandLine Parsed(const Args& args) {
  auto result = ParseCommandLine(args);
  if (auto* error = std::get_if<TUsageError>(&result)) ADD_FAILURE() << error->Message;
  return std::get_if<TCommandLine>(&result) ? std::get<TCommandLine>(result) : TCommandLine{};
}

// Returns a fixed text when the arguments parse, so a command line accepted by mistake shows up as
// a mismatch with the expected message.
std::string Error(const Args& args) {
  auto result = ParseCommandLine(args);
  if (auto* error = std::get_if<TUsageError>(&result)) return error->Message;
  return "(no error)";
}

TEST(CommandLine, no_arguments_open_the_window_unchanged) {
  const TCommandLine line = Parsed({});
  EXPECT_FALSE(line.Headless);
  EXPECT_FALSE(line.Unattended());
  EXPECT_EQ(line.Log, TLogChoice::Unchanged);
  EXPECT_FALSE(line.Device);
  EXPECT_FALSE(line.Range[0]);
  EXPECT_FALSE(line.Seconds);
}

TEST(CommandLine, reads_every_option_with_its_value_after_a_space_or_an_equals_sign) {
  // Range values stay as the text typed; matching them to an item is left to RangeItem, tested
  // further down.
  const TCommandLine line =
      Parsed({"--headless", "--device", "5", "--range0=0-1V", "--range1", "±2V", "--seconds=1.25"});
  EXPECT_TRUE(line.Headless);
  EXPECT_EQ(line.Device, 5);
  EXPECT_EQ(line.Range[0], "0-1V");
  EXPECT_EQ(line.Range[1], "±2V");
  // 1.25 has an exact binary form, so comparing doubles with EXPECT_EQ holds here.
  EXPECT_EQ(line.Seconds, 1.25);
  EXPECT_TRUE(line.Unattended());
}

TEST(CommandLine, seconds_alone_make_a_timed_run_with_the_window) {
  const TCommandLine line = Parsed({"--seconds", "3"});
  EXPECT_FALSE(line.Headless);
  // A duration is enough to make the run unattended; the headless flag is not needed for it.
  EXPECT_TRUE(line.Unattended());
}

TEST(CommandLine, the_last_log_option_wins_and_a_given_name_becomes_program_text) {
  EXPECT_EQ(Parsed({"--log", "a.csv", "--no-log"}).Log, TLogChoice::None);
  EXPECT_EQ(Parsed({"--no-log", "--log-timestamped"}).Log, TLogChoice::Timestamped);
  // The arguments arrive as UTF-8 and program text is Windows-1252, so the two bytes C2 B5 of the
  // micro sign become the single byte B5.
  const TCommandLine line = Parsed({"--log-timestamped", "--log", "Mess \xC2\xB5.csv"});
  EXPECT_EQ(line.Log, TLogChoice::GivenName);
  EXPECT_EQ(line.LogFile, "Mess \xB5.csv");
  // An empty name (an unset variable in a script) would lose the whole run.
  EXPECT_EQ(Error({"--log", ""}), "--log needs a file name, or - for standard output");
}

TEST(CommandLine, the_log_encoding_names_the_header_s_encoding) {
  EXPECT_EQ(Parsed({}).LogEncoding, TLogEncoding::Windows1252);
  // The name is matched without regard to case, and the hyphen may be left out.
  for (const char* name : {"utf-8", "UTF8"})
    EXPECT_EQ(Parsed({"--log-encoding", name}).LogEncoding, TLogEncoding::Utf8);
  // The default is Windows-1252 too, so utf-8 is given first to show that the later option really
  // replaces it.
  EXPECT_EQ(Parsed({"--log-encoding=utf-8", "--log-encoding", "cp1252"}).LogEncoding, TLogEncoding::Windows1252);
  EXPECT_EQ(Error({"--log-encoding", "latin1"}), "--log-encoding needs windows-1252 or utf-8, not 'latin1'");
}

TEST(CommandLine, a_log_named_dash_is_standard_output_and_quiet_is_a_flag) {
  EXPECT_TRUE(Parsed({"--log", "-"}).LogToStandardOutput());
  EXPECT_TRUE(Parsed({"--log=-"}).LogToStandardOutput());
  // The later --no-log also takes back the choice of standard output, not just the file.
  EXPECT_FALSE(Parsed({"--log", "-", "--no-log"}).LogToStandardOutput());
  // A path in front of the dash makes it an ordinary file name, so a file called - can still be
  // written.
  EXPECT_FALSE(Parsed({"--log", "./-"}).LogToStandardOutput());
  EXPECT_FALSE(Parsed({"--headless"}).Quiet);
  EXPECT_TRUE(Parsed({"--headless", "--quiet"}).Quiet);
  EXPECT_EQ(Error({"--quiet=1"}), "option --quiet takes no value");
}

TEST(CommandLine, split_sizes_count_binary_units_and_split_times_seconds_minutes_hours) {
  using std::chrono::milliseconds;
  // K, M and G shift by 10, 20 and 30 bits: 100K is 102400 bytes. The ull suffix matters, as 2 <<
  // 30 would overflow a 32-bit int. The unit may be in lower case, and a number without one counts
  // bytes.
  const std::vector<std::pair<std::string, std::uint64_t>> sizes{
      {"1", 1}, {"100K", 100u << 10}, {"500M", 500ull << 20}, {"2G", 2ull << 30}, {"3g", 3ull << 30}};
  for (const auto& [text, bytes] : sizes) EXPECT_EQ(Parsed({"--split-size", text}).SplitSize, bytes) << text;
  // A number without a unit is in seconds, and fractions are allowed here although sizes refuse
  // them: 0.25 gives 250 ms, and 1.5m gives 1.5 * 60000 = 90000 ms.
  const std::vector<std::pair<std::string, milliseconds>> times{{"90s", milliseconds(90000)},
                                                                {"15m", milliseconds(900000)},
                                                                {"1h", milliseconds(3600000)},
                                                                {"0.25", milliseconds(250)},
                                                                {"1.5m", milliseconds(90000)}};
  for (const auto& [text, duration] : times) EXPECT_EQ(Parsed({"--split-time", text}).SplitTime, duration) << text;
  const TCommandLine both = Parsed({"--split-size=2G", "--split-time=1h", "--log", "run.csv"});
  // The two limits do not exclude each other; a run may carry both.
  EXPECT_TRUE(both.SplitSize && both.SplitTime);
}

TEST(CommandLine, help_and_version_end_the_reading) {
  // The unknown option after --help would be a usage error if reading went on past it.
  EXPECT_TRUE(Parsed({"--help", "--no-such-option"}).Help);
  EXPECT_TRUE(Parsed({"--version"}).Version);
  EXPECT_TRUE(Parsed({"--list-devices"}).ListDevices);
}

TEST(CommandLine, device_library_names_a_library_or_a_file) {
  EXPECT_FALSE(Parsed({}).DeviceLibrary);
  EXPECT_EQ(Parsed({"--device-library", "sigrok"}).DeviceLibrary, "sigrok");
  EXPECT_EQ(Parsed({"--device-library=./libmine.so"}).DeviceLibrary, "./libmine.so");
  EXPECT_EQ(Error({"--device-library"}), "option --device-library needs a value");
  // An empty value after the equals sign counts as no value and gets the same message as a missing
  // one.
  EXPECT_EQ(Error({"--device-library="}), "option --device-library needs a value");
}

TEST(CommandLine, view_and_plot_take_a_recorded_log_s_files_in_order) {
  // The second name is a bare argument, accepted because --view comes before it; without such an
  // option, a bare name is an error, as the out.csv case below shows.
  const TCommandLine view = Parsed({"--view", "run.csv", "run-0002.csv"});
  EXPECT_TRUE(view.View);
  EXPECT_EQ(view.LogFiles, (std::vector<std::string>{"run.csv", "run-0002.csv"}));
  // Here -o is the short form of --output, and --from and --to show that both ways of giving a
  // value work for times.
  const TCommandLine plot = Parsed({"--plot", "run.csv", "-o", "run.png", "--from=1.5", "--to", "3"});
  EXPECT_TRUE(plot.Plot);
  EXPECT_EQ(plot.LogFiles, std::vector<std::string>{"run.csv"});
  EXPECT_EQ(plot.Output, "run.png");
  EXPECT_EQ(plot.From, 1.5);
  EXPECT_EQ(plot.To, 3.0);
  // Names of recorded logs are converted to Windows-1252 just as the name after --log is.
  EXPECT_EQ(Parsed({"--plot", "\xC2\xB5.csv", "--output", "p.svg"}).LogFiles, std::vector<std::string>{"\xB5.csv"});
}

TEST(CommandLine, export_takes_a_recorded_log_s_files_and_the_exported_log_s_encoding) {
  // The upper-case extension is accepted, and the output name keeps its spelling.
  const TCommandLine whole = Parsed({"--export", "run.csv", "run-0002.csv", "-o", "span.SR"});
  EXPECT_TRUE(whole.Export);
  EXPECT_EQ(whole.LogFiles, (std::vector<std::string>{"run.csv", "run-0002.csv"}));
  EXPECT_EQ(whole.Output, "span.SR");
  // LogEncoding has a default, so its value alone cannot tell whether the option was used;
  // LogEncodingGiven records that.
  EXPECT_FALSE(whole.From || whole.To || whole.LogEncodingGiven);
  const TCommandLine span =
      Parsed({"--export", "run.csv", "-o", "span.csv", "--from", "1", "--to=2", "--log-encoding", "utf-8"});
  EXPECT_EQ(span.From, 1.0);
  EXPECT_EQ(span.To, 2.0);
  EXPECT_TRUE(span.LogEncodingGiven);
  EXPECT_EQ(span.LogEncoding, TLogEncoding::Utf8);
  // The encoding is an acquisition option that --export also accepts, because an export writes a
  // log again; --plot writes a picture and refuses it.
  EXPECT_EQ(Error({"--plot", "run.csv", "-o", "p.png", "--log-encoding", "utf-8"}),
            "--log-encoding goes with an acquisition, not --plot");
  // The message names --no-log although --log-encoding comes earlier on the line, which shows that
  // the encoding was let through.
  EXPECT_EQ(Error({"--export", "run.csv", "-o", "span.csv", "--log-encoding", "utf-8", "--no-log"}),
            "--no-log goes with an acquisition, not --export");
}

TEST(CommandLine, serve_takes_an_address_and_a_token_file) {
  EXPECT_FALSE(Parsed({"--headless"}).Serve);
  // A port without an address listens on the loopback address, which needs no token file.
  const TCommandLine port = Parsed({"--headless", "--serve", "8080"});
  ASSERT_TRUE(port.Serve);
  EXPECT_EQ(port.Serve->Host, "127.0.0.1");
  EXPECT_EQ(port.Serve->Port, 8080);
  // The brackets keep the colons of an IPv6 address apart from the one before the port, and they
  // are not part of Host. Port 0 is within the accepted range.
  EXPECT_EQ(Parsed({"--serve=[::1]:0"}).Serve->Host, "::1");
  const TCommandLine open = Parsed({"--serve", "0.0.0.0:80", "--serve-token", "secret.txt"});
  EXPECT_EQ(open.Serve->Host, "0.0.0.0");
  EXPECT_EQ(open.ServeTokenFile, "secret.txt");
}

// The whole message is compared, so a change to the wording of any usage error must be made here
// as well.
struct TErrorCase {
  Args args;
  std::string message;
};

class CommandLineError : public testing::TestWithParam<TErrorCase> {};

TEST_P(CommandLineError, is_a_usage_error_saying_what_is_wrong) {
  EXPECT_EQ(Error(GetParam().args), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, CommandLineError,
    testing::Values(
        TErrorCase{{"--fast"}, "unknown option --fast"}, TErrorCase{{"-h"}, "unknown option -h"},
        TErrorCase{{"out.csv"}, "unexpected argument 'out.csv'"},
        TErrorCase{{"--device"}, "option --device needs a value"},
        TErrorCase{{"--headless=yes"}, "option --headless takes no value"},
        TErrorCase{{"--device", "two"}, "--device needs a device index, not 'two'"},
        TErrorCase{{"--device", "99999999999"}, "--device needs a device index, not '99999999999'"},
        TErrorCase{{"--seconds", "-1"}, "--seconds needs a number of seconds such as 3 or 0.5, not '-1'"},
        TErrorCase{{"--seconds", "1e3"}, "--seconds needs a number of seconds such as 3 or 0.5, not '1e3'"},
        TErrorCase{{"--seconds", "nan"}, "--seconds needs a number of seconds such as 3 or 0.5, not 'nan'"},
        TErrorCase{{"--seconds", "2s"}, "--seconds needs a number of seconds such as 3 or 0.5, not '2s'"},
        TErrorCase{{"--split-size", "0"}, "--split-size needs a size such as 500M or 2G, not '0'"},
        TErrorCase{{"--split-size", "1.5G"}, "--split-size needs a size such as 500M or 2G, not '1.5G'"},
        TErrorCase{{"--split-size", "2T"}, "--split-size needs a size such as 500M or 2G, not '2T'"},
        TErrorCase{{"--split-size", "99999999999G"},
                   "--split-size needs a size such as 500M or 2G, not '99999999999G'"},
        TErrorCase{{"--split-time", "0"}, "--split-time needs a duration such as 90s, 15m or 1h, not '0'"},
        TErrorCase{{"--split-time", "1d"}, "--split-time needs a duration such as 90s, 15m or 1h, not '1d'"},
        TErrorCase{{"--split-time", "-5m"}, "--split-time needs a duration such as 90s, 15m or 1h, not '-5m'"},
        TErrorCase{{"--split-time", "1h", "--log", "-"}, "standard output (--log -) cannot be split into files"},
        TErrorCase{{"--view"}, "option --view needs a value"},
        TErrorCase{{"--plot", "run.csv"}, "--plot needs the picture's file: -o FILE"},
        TErrorCase{{"--plot", "a.csv", "--view", "b.csv", "-o", "p.png"}, "--view and --plot cannot go together"},
        TErrorCase{{"-o", "p.png"}, "--output, --from and --to need --plot or --export"},
        TErrorCase{{"--view", "run.csv", "--from", "1"}, "--output, --from and --to go with --plot, not --view"},
        TErrorCase{{"--plot", "run.csv", "-o", "p.png", "--from", "2", "--to", "1"}, "--from must come before --to"},
        TErrorCase{{"--plot", "run.csv", "-o", "p.png", "--to", "x"}, "--to needs seconds of device time, not 'x'"},
        TErrorCase{{"--plot", "run.csv", "-o", "p.jpg"},
                   "--output's picture is PNG, SVG or PDF by its extension, not 'p.jpg'"},
        TErrorCase{{"--plot", "run.csv", "-o", "pictures.d/p"},
                   "--output's picture is PNG, SVG or PDF by its extension, not 'pictures.d/p'"},
        TErrorCase{{"--plot", "run.csv", "-o", "p.png", "--headless"},
                   "--headless goes with an acquisition, not --plot"},
        TErrorCase{{"--list-devices", "--plot", "run.csv", "-o", "p.PDF"},
                   "--list-devices goes with an acquisition, not --plot"},
        TErrorCase{{"--plot", "run.csv", "--log", "x.csv", "-o", "p.svg"},
                   "--log goes with an acquisition, not --plot"},
        TErrorCase{{"--view", "run.csv", "--no-log"}, "--no-log goes with an acquisition, not --view"},
        TErrorCase{{"--serve", "0.0.0.0:8080"},
                   "--serve on 0.0.0.0, which other machines can reach, needs --serve-token FILE"},
        TErrorCase{{"--serve", "[::]:8080"}, "--serve on ::, which other machines can reach, needs --serve-token FILE"},
        TErrorCase{{"--serve-token", "t.txt"}, "--serve-token goes with --serve"},
        TErrorCase{{"--serve", "http"}, "--serve: 'http' is no port number (0 to 65535)"},
        TErrorCase{{"--serve", "a:b:80"}, "--serve: 'a:b:80' is no [ADDR:]PORT"},
        TErrorCase{{"--view", "run.csv", "--serve", "80"}, "--serve goes with an acquisition, not --view"},
        TErrorCase{{"--log", "\xE2\x82\xAC\xE2\x9C\x93.csv"},
                   "the log file name '\xE2\x82\xAC\xE2\x9C\x93.csv' has characters outside Windows-1252"}));

// A caption's position in this list is the item number that RangeItem returns, so the numbers
// expected below depend on the order of kRangeCaptions.
const std::vector<std::string> kRanges(kRangeCaptions.begin(), kRangeCaptions.end());

// An empty item means that the value names no range.
struct TRangeCase {
  std::string value;
  std::optional<int> item;
};

class RangeValue : public testing::TestWithParam<TRangeCase> {};

TEST_P(RangeValue, names_an_item_by_digit_or_caption) {
  EXPECT_EQ(RangeItem(GetParam().value, kRanges), GetParam().item);
}

// The digit form is a single character from 0 to 7, so 8 and 01 both fail. Captions must match
// whole: +- may stand for the plus-minus sign and the case of V is ignored, but 10V without its
// sign or lower bound names nothing, rather than the nearest caption.
INSTANTIATE_TEST_SUITE_P(CommandLine, RangeValue,
                         testing::Values(TRangeCase{"0", 0}, TRangeCase{"7", 7}, TRangeCase{"8", std::nullopt},
                                         TRangeCase{"01", std::nullopt}, TRangeCase{"0-10V", 0}, TRangeCase{"±10V", 1},
                                         TRangeCase{"+-10V", 1}, TRangeCase{"+-10v", 1}, TRangeCase{"0-1v", 6},
                                         TRangeCase{"+-1V", 7}, TRangeCase{"10V", std::nullopt},
                                         TRangeCase{"-10V", std::nullopt}, TRangeCase{"", std::nullopt}));

}  // namespace

#include "platform/os/regional.h"
#include "ui/progress_line.h"

namespace {

TEST(ProgressLine, tells_elapsed_time_records_rate_bytes_written_and_queued) {
  using std::chrono::milliseconds;
  // Counts as every text shows them: the C locale groups no digits.
  setenv("LC_ALL", "C", 1);
  // Must follow setenv, so that the refresh reads the C locale.
  RefreshRegionalSettings();
  EXPECT_EQ(ProgressText({milliseconds(0), 0, 0, 0, 0}), "0:00:00  0 records  0 rec/s  0 B written  0 B queued");
  // 3723999 ms is 1 h, 2 min, 3 s and 999 ms; the rest is cut off, not rounded up to 1:02:04. The
  // rate is rounded, so 9999999.6 becomes 10000000. 1536 / 1024 gives 1.5 KiB, and 5 << 20 bytes
  // give 5.0 MiB.
  EXPECT_EQ(ProgressText({milliseconds(3723999), 1234567890, 9999999.6, 1536, 5u << 20}),
            "1:02:03  1234567890 records  10000000 rec/s  1.5 KiB written  5.0 MiB queued");
  // Hours run on past 24 and past two digits instead of turning into days. 1023 is the last count
  // still shown in bytes, one below 1 KiB.
  EXPECT_EQ(ProgressText({milliseconds(100 * 3600000LL), 999, 100000, 3ull << 40, 1023}),
            "100:00:00  999 records  100000 rec/s  3.0 TiB written  1023 B queued");
  unsetenv("LC_ALL");
  // Refreshing again after the variable is gone keeps the C locale from staying in force for later
  // tests in the same process.
  RefreshRegionalSettings();
}

}  // namespace
