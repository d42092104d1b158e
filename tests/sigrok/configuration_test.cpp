/*
 * Parses configuration texts and checks either the settings they yield or the statement that an
 * error names. Statements are split at semicolons and newlines, and a line starting with # is
 * skipped.
 */
#include "sigrok/configuration.h"

#include <gtest/gtest.h>

namespace {

using sigrok::ParseConfiguration;
using sigrok::TConfiguration;
using sigrok::TConfigurationError;

TEST(SigrokConfiguration, reads_drivers_rate_channels_and_group_settings) {
  const auto parsed = ParseConfiguration(
      "driver demo:analog_channels=2:logic_channels=0\n# a comment\nrate 250000; channels A1 A0;A0: offset = 1.25");
  // std::get throws if the parser returned an error, so a refused text fails the test here.
  const auto& config = std::get<TConfiguration>(parsed);
  ASSERT_EQ(config.FDrivers.size(), 1u);
  EXPECT_EQ(config.FDrivers[0].FName, "demo");
  // The second option is read by index, so options must keep the order in which they were written.
  EXPECT_EQ(config.FDrivers[0].FOptions[1].first, "logic_channels");
  EXPECT_EQ(config.FDrivers[0].FOptions[1].second, "0");
  EXPECT_EQ(config.FRate, 250000u);
  // A1 comes first because the statement names it first; the order is the user's, not the
  // device's.
  EXPECT_EQ(config.FChannels, (std::array<std::string, 2>{"A1", "A0"}));
  ASSERT_EQ(config.FGroupSettings.size(), 1u);
  EXPECT_EQ(config.FGroupSettings[0].FKey, "offset");
  EXPECT_EQ(config.FGroupSettings[0].FValue, "1.25");
}

TEST(SigrokConfiguration, empty_scans_the_drivers_that_need_no_connection) {
  const auto parsed = ParseConfiguration("");
  const auto& config = std::get<TConfiguration>(parsed);
  EXPECT_TRUE(config.FDrivers.empty());
  EXPECT_EQ(config.FRate, 100000u);
}

class SigrokConfigurationError : public testing::TestWithParam<const char*> {};

TEST_P(SigrokConfigurationError, names_the_statement) {
  // The bad statement stands between two good ones, so the error must pick out that statement
  // alone, without the space in front of it or the semicolon after it. "rate 1000000001" is one
  // above the highest rate accepted.
  const auto parsed = ParseConfiguration(std::string("rate 10; ") + GetParam() + "; rate 20");
  ASSERT_TRUE(std::holds_alternative<TConfigurationError>(parsed));
  EXPECT_EQ(std::get<TConfigurationError>(parsed).FStatement, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Statements, SigrokConfigurationError,
                         testing::Values("rate 0", "rate 1000000001", "rate 1e5", "channels A0", "channels A0 A1 A2",
                                         "driver", "driver demo:", "driver demo:x", "A0: offset", "session",
                                         "sample 5"));

}  // namespace
