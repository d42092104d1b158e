/*
 * Decodes small byte buffers by a given encoding and compares the doubles that come out, for
 * floats and integers of several sizes in both byte orders. A second test asks CanDecode which
 * encodings have a reading at all.
 */
#include "sigrok/analog_decoding.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using sigrok::DecodeAnalog;
using sigrok::TAnalogEncoding;

struct TDecoding {
  const char* FName;
  TAnalogEncoding FEncoding;
  std::vector<std::uint8_t> FBytes;
  std::vector<double> FValues;
};

class DecodeAnalogOf : public testing::TestWithParam<TDecoding> {};

TEST_P(DecodeAnalogOf, reads_whole_values_in_their_encoding) {
  // The 42.0 must survive, which shows that decoding appends and does not overwrite. The
  // float32_le case has seven bytes: four make 1.25 and the three left over give no value. In
  // int16_scaled, 0xFF9C is -100, and -100 × 1/100 + 5/1 = 4.0.
  std::vector<double> values = {42.0};  // appended to
  DecodeAnalog(GetParam().FBytes, GetParam().FEncoding, values);
  std::vector<double> expected = {42.0};
  expected.insert(expected.end(), GetParam().FValues.begin(), GetParam().FValues.end());
  EXPECT_EQ(values, expected);
}

// 1.25f is 0x3FA00000; -2.5 as a double is 0xC004000000000000.
INSTANTIATE_TEST_SUITE_P(
    Encodings, DecodeAnalogOf,
    testing::Values(TDecoding{"float32_le", {4, true, true, false}, {0x00, 0x00, 0xA0, 0x3F, 0x00, 0x00, 0xA0}, {1.25}},
                    TDecoding{"float32_be", {4, true, true, true}, {0x3F, 0xA0, 0x00, 0x00}, {1.25}},
                    TDecoding{"float64_le", {8, true, true, false}, {0, 0, 0, 0, 0, 0, 0x04, 0xC0}, {-2.5}},
                    TDecoding{"float64_be", {8, true, true, true}, {0xC0, 0x04, 0, 0, 0, 0, 0, 0}, {-2.5}},
                    TDecoding{
                        "int16_scaled", {2, false, true, false, 1, 100, 5, 1}, {0x9C, 0xFF, 0x64, 0x00}, {4.0, 6.0}},
                    TDecoding{"uint8", {1, false, false, false}, {0xFF, 0x01}, {255.0, 1.0}}),
    [](const auto& param) { return std::string(param.param.FName); });

TEST(CanDecode, refuses_sizes_without_a_reading_and_zero_divisors) {
  // A two-byte float and a three-byte integer have no reading; the third encoding has a scale
  // divisor of 0.
  EXPECT_FALSE(sigrok::CanDecode({2, true, true, false}));
  EXPECT_FALSE(sigrok::CanDecode({3, false, true, false}));
  EXPECT_FALSE(sigrok::CanDecode({4, true, true, false, 1, 0}));
  EXPECT_TRUE(sigrok::CanDecode({8, true, true, false}));
}

}  // namespace
