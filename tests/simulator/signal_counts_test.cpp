#include "simulator/signal_counts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace simulator {
namespace {

// The formula every count must equal.
std::uint16_t Formula(const Signal& signal, std::uint8_t code, std::uint32_t rate, std::uint64_t k) {
  return VoltsToCounts(VoltsAt(signal, k, rate), code);
}

// Compares Fill() and At() with the formula over `count` records from
// `first`; the first mismatch, or "" when every count matched.
std::string Mismatch(const Signal& signal, std::uint8_t code, std::uint32_t rate, std::uint64_t first,
                     std::size_t count) {
  const SignalCounts counts(signal, code, rate);
  std::vector<std::uint8_t> filled(count * 8 + 1, 0xA5);
  counts.Fill(first, count, filled.data() + 1, 8);
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t k = first + i;
    const std::uint16_t expected = Formula(signal, code, rate, k);
    const std::uint16_t got = static_cast<std::uint16_t>(filled[1 + i * 8] | filled[2 + i * 8] << 8);
    if (got != expected || counts.At(k) != expected)
      return "record " + std::to_string(k) + ": formula " + std::to_string(expected) + ", Fill " + std::to_string(got) +
             ", At " + std::to_string(counts.At(k));
    if (i + 1 < count && filled[3 + i * 8] != 0xA5) return "wrote between the counts";
  }
  return "";
}

struct CountsCase {
  const char* name;
  Signal signal;
  std::uint8_t code;
  std::uint32_t rate;
  std::uint64_t first;
  std::size_t count;
};

void PrintTo(const CountsCase& c, std::ostream* os) { *os << c.name; }

class SignalCountsCase : public testing::TestWithParam<CountsCase> {};

TEST_P(SignalCountsCase, fill_and_at_give_the_formulas_counts) {
  const CountsCase& c = GetParam();
  EXPECT_EQ(Mismatch(c.signal, c.code, c.rate, c.first, c.count), "");
}

constexpr std::uint64_t kMonth = std::uint64_t{100000} * 86400 * 31;

INSTANTIATE_TEST_SUITE_P(
    Shapes, SignalCountsCase,
    testing::Values(
        // The defaults, over a second boundary and a month into a run.
        CountsCase{"default_sine", Sine{0.4, 1, 0.5}, 0, 100000, 0, 250000},
        CountsCase{"default_triangle", Triangle{0.1, 0.9, 0.5}, 0, 100000, 0, 250000},
        CountsCase{"sine_after_a_month", Sine{0.4, 1, 0.5}, 1, 100000, kMonth - 1000, 100000},
        CountsCase{"triangle_after_a_month", Triangle{0.1, 0.9, 0.5}, 6, 100000, kMonth - 1000, 100000},
        // Every range, full swings that reach both rails.
        CountsCase{"sine_over_the_rails_0", Sine{12, 3, 1}, 0, 48000, 7, 100000},
        CountsCase{"sine_over_the_rails_1", Sine{12, 3, -1}, 1, 48000, 7, 100000},
        CountsCase{"sine_over_the_rails_2", Sine{6, 3, 2.5}, 2, 48000, 7, 100000},
        CountsCase{"sine_over_the_rails_3", Sine{6, 3, 0}, 3, 48000, 7, 100000},
        CountsCase{"sine_over_the_rails_5", Sine{2.5, 3, 0}, 5, 48000, 7, 100000},
        CountsCase{"sine_over_the_rails_7", Sine{1.5, 3, 0}, 7, 48000, 7, 100000},
        CountsCase{"triangle_over_the_rails", Triangle{-12, 12, 7}, 1, 44100, 3, 100000},
        CountsCase{"square_over_the_rails", Square{-12, 12, 7}, 1, 44100, 3, 100000},
        CountsCase{"sawtooth_over_the_rails", Sawtooth{-1.5, 1.5, 7}, 7, 44100, 3, 100000},
        // Phases that land exactly on a half or whole period, the jumps,
        // where the fast phase lies a unit in the last place before it.
        CountsCase{"square_jumps_on_exact_halves", Square{0.2, 0.7, 0.6}, 2, 3000, 0, 20000},
        CountsCase{"sawtooth_jumps_on_exact_periods", Sawtooth{0.2, 0.7, 1.2}, 2, 3000, 0, 20000},
        CountsCase{"triangle_peaks_on_exact_halves", Triangle{-1, 1, 10}, 1, 1000, 0, 20000},
        // Fast signals, slow rates, the highest rate, records far in.
        CountsCase{"sine_near_the_rate", Sine{5, 99999, 0}, 1, 100000, 12345, 100000},
        CountsCase{"sine_above_the_rate", Sine{5, 250001.5, 0}, 1, 100000, 0, 100000},
        CountsCase{"sine_at_one_record_a_second", Sine{5, 0.01, 0}, 1, 1, 0, 1000},
        CountsCase{"sine_at_the_highest_rate", Sine{1, 1000, 1}, 0, 32000000, std::uint64_t{1} << 40, 100000},
        CountsCase{"triangle_at_the_highest_rate", Triangle{0, 1, 1000}, 0, 32000000, std::uint64_t{1} << 40, 100000},
        CountsCase{"sine_of_zero_hz", Sine{1, 0, 0.5}, 0, 1000, 5, 3000},
        CountsCase{"sine_of_huge_hz", Sine{1, 1e300, 0.5}, 0, 1000, 5, 3000},
        CountsCase{"sine_of_huge_amplitude", Sine{1e300, 1, 0}, 1, 1000, 5, 3000},
        CountsCase{"noise", Noise{3, 0.5, 7}, 1, 100000, 0, 100000},
        CountsCase{"noise_over_the_rails", Noise{20, 0, 1}, 7, 100000, std::uint64_t{1} << 50, 100000},
        CountsCase{"dc", Dc{2.5}, 2, 100000, 99, 1000}),
    [](const testing::TestParamInfo<CountsCase>& paramInfo) { return std::string(paramInfo.param.name); });

// Volts that put the formula's count exactly on a change of count (99.5
// counts of 1 V on "0-1V") at the records where the phase is exactly a
// quarter: the fast way must leave those counts to the formula.
TEST(SignalCounts, counts_exactly_on_a_change_of_count_follow_the_formula) {
  const double change = 99.5 / 65536;
  const double a = 1.0 / 1024;
  for (const Signal& signal : {Signal(Sine{a, 1, change - a}), Signal(Triangle{change - a, change + a, 1}),
                               Signal(Sawtooth{change - a, change + 3 * a, 1})}) {
    ASSERT_EQ(VoltsToCounts(VoltsAt(signal, 250, 1000), 6), 100u) << signal.index();
    ASSERT_EQ(VoltsToCounts(VoltsAt(signal, 249, 1000), 6), 99u) << signal.index();
    EXPECT_EQ(Mismatch(signal, 6, 1000, 0, 3000), "") << signal.index();
  }
}

// Many made-up configurations, from quiet to absurd.
TEST(SignalCounts, random_configurations_give_the_formulas_counts) {
  std::mt19937_64 random(20240611);
  const auto uniform = [&](double low, double high) { return std::uniform_real_distribution<>(low, high)(random); };
  const auto volts = [&] { return uniform(-15, 15); };
  const auto hz = [&] { return random() % 4 == 0 ? uniform(0, 5) : std::exp(uniform(-5, 16)); };
  for (int n = 0; n < 300; ++n) {
    Signal signal;
    switch (n % 5) {
      case 0: signal = Sine{volts(), hz(), volts()}; break;
      case 1: signal = Triangle{volts(), volts(), hz() + 1e-3}; break;
      case 2: signal = Square{volts(), volts(), hz() + 1e-3}; break;
      case 3: signal = Sawtooth{volts(), volts(), hz() + 1e-3}; break;
      default: signal = Noise{volts(), volts(), random()}; break;
    }
    const auto code = static_cast<std::uint8_t>(random() % 8);
    const auto rate = static_cast<std::uint32_t>(random() % 3 == 0 ? random() % 1000 + 1 : random() % 32000000 + 1);
    const std::uint64_t first = random() % (std::uint64_t{1} << (random() % 48));
    ASSERT_EQ(Mismatch(signal, code, rate, first, 3000), "") << "configuration " << n << ", rate " << rate;
  }
}

}  // namespace
}  // namespace simulator
