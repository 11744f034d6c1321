/*
 * Tests number text that ignores the process locale. FormatC, ScanC and the Parse functions must
 * use a decimal point even when CCommaLocale has switched to a decimal-comma locale. Also covered
 * are shortest text that reads back to the exact value, MulDiv rounding and overflow, and the fast
 * Append functions checked against snprintf.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Numbers.h"
#include "platform/testsupport/CommaLocale.h"

namespace {

}  // namespace

TEST(Numbers, FormattingIgnoresTheLocale) {
  CCommaLocale comma;
  // Where no decimal-comma locale is installed there is nothing to prove, so the test is skipped.
  if (!comma.ok()) GTEST_SKIP() << "no decimal-comma locale installed";
  char plain[64];
  std::snprintf(plain, sizeof plain, "%f", 1.5);
  // Plain snprintf writing a comma shows that the locale really took effect before FormatC is
  // judged.
  ASSERT_STREQ(plain, "1,500000") << "the locale is not a comma locale";

  EXPECT_EQ(FormatC("%f", 1.5), "1.500000");
  EXPECT_EQ(FormatC("%.6f", -0.25), "-0.250000");
  EXPECT_EQ(FormatC("%e", 12345.678), "1.234568e+04");
  EXPECT_EQ(FormatC("%.15f", 0.1), "0.100000000000000");
  // Commas in the format itself stay literal; only the decimal separator is fixed to a point.
  EXPECT_EQ(FormatC("%d,%d,%f", 2, 0, 0.5), "2,0,0.500000");
  EXPECT_EQ(FormatShortest(0.1), "0.1");

  double d = 0;
  int a = 0, b = 0;
  // ScanC returns the number of fields it converted, three here.
  EXPECT_EQ(ScanC("3,4,2.25", "%d,%d,%lf", &a, &b, &d), 3);
  EXPECT_EQ(d, 2.25);
  EXPECT_TRUE(ParseDoubleC(" -1.5e3 ", d));
  EXPECT_EQ(d, -1500.0);
  // Under the "C" rules the comma is not part of a number, so "1,5" has trailing text and is
  // refused.
  EXPECT_FALSE(ParseDoubleC("1,5", d));
}

TEST(Numbers, LongOutputIsNotCut) {
  // "1." followed by 300 zeros is 302 characters, so long output is not cut to a fixed buffer.
  EXPECT_EQ(FormatC("%.300f", 1.0).size(), 302u);
}

TEST(Numbers, ParseTables) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Blanks around the number are allowed, including a trailing \r\n. Trailing letters, a second
  // number, empty text and non-numbers are refused.
  const Case doubles[] = {{"0", true, 0}, {"1.25", true, 1.25}, {"-3e-2", true, -0.03}, {"  7\r\n", true, 7},
                          {"", false, 0}, {"abc", false, 0},    {"1.0x", false, 0},     {"1 2", false, 0}};
  for (const Case& c : doubles) {
    double v = 0;
    EXPECT_EQ(ParseDoubleC(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  int i = 0;
  EXPECT_TRUE(ParseIntC("+42", i));
  EXPECT_EQ(i, 42);
  // -2147483648 is the smallest int and is accepted. 2147483648 is one past the largest and is
  // refused, and "4.0" is not an integer.
  EXPECT_TRUE(ParseIntC("-2147483648", i));
  EXPECT_FALSE(ParseIntC("2147483648", i));
  EXPECT_FALSE(ParseIntC("4.0", i));
}

TEST(Numbers, ShortestRoundTrips) {
  // The shortest text must read back to the very same double. The list includes a subnormal and
  // the largest double.
  for (double v : {0.1, 1.0 / 3.0, 1e-310, 123456789.125, -0.0, std::numeric_limits<double>::max()}) {
    double back = 0;
    ASSERT_TRUE(ParseDoubleC(FormatShortest(v), back)) << FormatShortest(v);
    EXPECT_EQ(back, v);
  }
  for (float v : {0.1f, 1.0f / 3.0f, 3.4e38f}) {
    double back = 0;
    ASSERT_TRUE(ParseDoubleC(FormatShortest(v), back));
    // Float input is written as float text, read as a double, then narrowed back to equal the
    // original float.
    EXPECT_EQ(static_cast<float>(back), v);
  }
}

TEST(Numbers, MulDivTable) {
  struct Case {
    int a, b, c, r;
  };
  // a*b/c is rounded half away from zero: 10*10/3 = 33.3 gives 33, 20*10/3 = 66.7 gives 67, and
  // 5/2 and -5/2 give 3 and -3. A zero divisor gives -1, as do 65536*65536, which does not fit an
  // int, and the row with the smallest int. The product is taken wider than int, so
  // 1000000^3/1000000^2 still gives 1000000.
  const Case cases[] = {
      {10, 10, 3, 33},    {20, 10, 3, 67},     {5, 1, 2, 3},           {-5, 1, 2, -3},
      {5, -1, 2, -3},     {-5, -1, 2, 3},      {5, 1, -2, -3},         {7, 1, 2, 4},
      {1, 1, 3, 0},       {2, 1, 3, 1},        {-2, 1, 3, -1},         {0, 5, 7, 0},
      {1, 1, 0, -1},      {0, 0, 0, -1},       {50, 100, 100, 50},     {3, 100, 7, 43},
      {65536, 65536, 1, -1},                   {2147483647, 2, 2, 2147483647},
      {-2147483647, 1, 1, -2147483647},        {-2147483647 - 1, 1, 1, -1},
      {1000000, 1000000, 1000000, 1000000},    {2147483647, 2147483647, 2147483647, 2147483647},
  };
  for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.r) << c.a << "*" << c.b << "/" << c.c;
}

// The fast appenders give printf's text in the "C" locale for any value,
// ties and the sign of zero included, whatever the process locale is.
TEST(Numbers, AppendersMatchPrintf) {
  // When no comma locale exists, the comparison still runs in whatever locale is current.
  CCommaLocale comma;  // when there is one: the appenders must not care
  std::vector<double> values = {0.0,    -0.0,     0.5,      1.5,      2.5,     -2.5,      0.125,    0.0000005,
                                1e-7,   -1e-7,    0.0000015, 1e300,   -1e300,  1e22,      123456.7890125,
                                std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN()};
  // A fixed seed makes the same values appear on every run.
  std::mt19937_64 rng(5);
  for (int i = 0; i < 20000; ++i) {
    // Random bit patterns, and floats at mesh scales.
    const uint64_t bits = rng();
    double d;
    // Copying random 64-bit patterns into a double covers NaNs, infinities and subnormals as well
    // as ordinary values.
    std::memcpy(&d, &bits, sizeof d);
    values.push_back(d);
    // A whole number in [-1e6, 1e6) is scaled by 2 to the power -k, with k from 0 to 29, then
    // rounded to float, which gives values with short binary fractions.
    values.push_back(static_cast<float>(std::ldexp(static_cast<double>(rng() % 2000000) - 1e6, -int(rng() % 30))));
  }
  for (double v : values) {
    for (int decimals : {0, 2, 3, 6}) {
      std::string ours;
      AppendFixedC(ours, v, decimals);
      char theirs[512];
      std::snprintf(theirs, sizeof theirs, "%.*f", decimals, v);
      // Infinities, NaNs and %.0f print no decimal separator, so the comma is swapped back only
      // for finite values with decimals.
      if (comma.ok() && std::isfinite(v) && decimals > 0) {
        // The locale is a comma one: compare with the point put back.
        *std::strchr(theirs, ',') = '.';
      }
      // The values list holds about 40000 values, each tried with four decimal counts. ASSERT
      // stops at the first mismatch instead of printing many thousands of failures.
      ASSERT_EQ(ours, theirs) << decimals;
    }
  }
  for (int64_t v : {int64_t{0}, int64_t{-1}, int64_t{42}, std::numeric_limits<int64_t>::min(),
                    std::numeric_limits<int64_t>::max()}) {
    std::string ours;
    AppendIntC(ours, v);
    // The smallest int64 is included; its magnitude does not fit in a positive int64.
    EXPECT_EQ(ours, std::to_string(v));
  }
}
