/*
 * Exercises the text handling of the serve code: reading a listen address, telling loopback hosts
 * from others, comparing a secret and writing the metrics text. Most tests walk a table of
 * accepted and refused inputs and stream the failing input into the message, so that a bad row can
 * be told apart inside the loop. The tests share no state.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "serve/run_texts.h"
#include "serve/secret.h"
#include "serve/serve_address.h"

namespace {

struct TAddressCase {
  const char* Text;
  const char* Host;  // nullptr: a usage error
  int Port;
};

TEST(ServeAddress, reads_port_host_and_bracketed_ipv6) {
  const TAddressCase cases[] = {
      {"8080", "127.0.0.1", 8080},
      {"0", "127.0.0.1", 0},
      {"0.0.0.0:80", "0.0.0.0", 80},
      {"[::1]:9000", "::1", 9000},
      {"localhost:1", "localhost", 1},
      {"65536", nullptr, 0},
      {"-1", nullptr, 0},
      {"", nullptr, 0},
      {":80", nullptr, 0},
      {"::1:80", nullptr, 0},
      {"[]:80", nullptr, 0},
      {"host:", nullptr, 0},
      {"80x", nullptr, 0},
  };
  for (const TAddressCase& c : cases) {
    const auto parsed = ParseServeAddress(c.Text);
    if (c.Host == nullptr) {
      EXPECT_TRUE(std::holds_alternative<std::string>(parsed)) << c.Text;
      continue;
    }
    // std::get throws on the wrong alternative, so the test stops here when an address was
    // refused.
    ASSERT_TRUE(std::holds_alternative<TServeAddress>(parsed)) << c.Text;
    EXPECT_EQ(std::get<TServeAddress>(parsed).Host, c.Host) << c.Text;
    EXPECT_EQ(std::get<TServeAddress>(parsed).Port, c.Port) << c.Text;
  }
}

TEST(ServeAddress, only_loopback_addresses_are_loopback) {
  for (const char* host : {"127.0.0.1", "127.1.2.3", "::1", "localhost"}) EXPECT_TRUE(IsLoopback(host)) << host;
  for (const char* host : {"0.0.0.0", "::", "192.168.1.2", "128.0.0.1", "example.org", "::ffff:127.0.0.1x"})
    EXPECT_FALSE(IsLoopback(host)) << host;
}

TEST(Secret, matches_only_the_whole_secret) {
  EXPECT_TRUE(SameSecret("s3cret", "s3cret"));
  // A prefix, an extension, a change of case, and a last byte that differs at equal length.
  for (const char* given : {"", "s3cre", "s3crett", "S3cret", "s3cre\xff", "x"})
    EXPECT_FALSE(SameSecret(given, "s3cret")) << given;
}

TEST(MetricsText, names_every_figure_with_its_type) {
  TRunFigures figures;
  figures.Acquiring = true;
  figures.Records = 123456;
  figures.Rate = 100000.5;
  figures.LogBytes = 42;
  figures.QueuedBytes = 7;
  figures.Overruns = 1;
  figures.Volts[0] = -1.25;
  figures.Volts[1] = 3.5;
  const std::string text = MetricsText(figures);
  // The search ignores where a line stands, but the first two entries also pin the TYPE line
  // directly above its sample.
  for (const char* line :
       {"# TYPE tarnwick_records_total counter\ntarnwick_records_total 123456\n",
        "# TYPE tarnwick_record_rate gauge\ntarnwick_record_rate 100000.5\n", "tarnwick_log_written_bytes_total 42\n",
        "tarnwick_log_queued_bytes 7\n", "tarnwick_overruns_total 1\n", "tarnwick_acquiring 1\n",
        "tarnwick_volts{channel=\"0\"} -1.25\n", "tarnwick_volts{channel=\"1\"} 3.5\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin\n" << text;
  }
}

}  // namespace
