/*
 * Formats and parses numbers in the "C" locale, whatever the process locale is. The printf and
 * scanf wrappers use uselocale to switch only the calling thread to a cached "C" locale for the
 * call. strtod_l takes that locale directly, and the to_chars and from_chars helpers use no locale
 * at all. The Parse functions trim blanks and then demand that the whole text be consumed.
 */
#include "Numbers.h"

#include <locale.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

locale_t CLocale() {
  // Created once on first use and kept for the life of the process.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return loc;
}

// Switches this thread to the "C" locale for the length of a scope.
class CLocaleScope {
 public:
  // uselocale returns the previous locale, which the destructor restores even if the scope is left
  // by a throw.
  CLocaleScope() : m_old(uselocale(CLocale())) {}
  ~CLocaleScope() { uselocale(m_old); }

 private:
  locale_t m_old;
};

}  // namespace

std::string FormatCV(const char* format, va_list args) {
  CLocaleScope scope;
  char small[256];
  va_list copy;
  // vsnprintf consumes the list it is given, so the sizing pass uses a copy and args stays usable
  // for the second pass.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  // n excludes the terminating zero, so one byte more is allocated and then trimmed. A
  // 300-character result overflows the 256-byte buffer and is formatted again into 301 bytes.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(big.data(), big.size(), format, args);
  big.resize(static_cast<size_t>(n));
  return big;
}

std::string FormatC(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = FormatCV(format, args);
  va_end(args);
  return s;
}

int ScanC(const char* text, const char* format, ...) {
  CLocaleScope scope;
  va_list args;
  va_start(args, format);
  int n = std::vsscanf(text, format, args);
  va_end(args);
  return n;
}

double StrToDoubleC(const char* text, const char** end) {
  char* e = nullptr;
  double v = strtod_l(text, &e, CLocale());
  if (end) *end = e;
  return v;
}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
std::string TrimCopy(std::string_view t) {
  size_t a = 0, b = t.size();
  while (a < b && IsBlank(t[a])) ++a;
  while (b > a && IsBlank(t[b - 1])) --b;
  return std::string(t.substr(a, b - a));
}
}  // namespace

bool ParseDoubleC(std::string_view text, double& value) {
  std::string s = TrimCopy(text);
  if (s.empty()) return false;
  const char* end = nullptr;
  double v = StrToDoubleC(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return false;
  value = v;
  return true;
}

bool ParseIntC(std::string_view text, int& value) {
  std::string s = TrimCopy(text);
  if (s.empty()) return false;
  const char* b = s.c_str();
  // from_chars rejects a leading plus sign, so it is skipped here.
  if (*b == '+') ++b;
  int v = 0;
  auto r = std::from_chars(b, s.c_str() + s.size(), v);
  // Text out of int range fails with result_out_of_range and leaves value unchanged.
  if (r.ec != std::errc() || r.ptr != s.c_str() + s.size()) return false;
  value = v;
  return true;
}

void AppendFixedC(std::string& out, double value, int decimals) {
  // to_chars with a precision is defined as printf in the "C" locale; the
  // widest "%f" of a double needs 309 digits before the point.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) {
    // When the text does not fit the buffer, printf in the "C" locale is used instead.
    out += FormatC("%.*f", decimals, value);
    return;
  }
  out.append(buf, r.ptr);
}

void AppendIntC(std::string& out, int64_t value) {
  // 24 bytes hold the longest int64 text, -9223372036854775808, which has 20 characters.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

std::string FormatShortest(double value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

std::string FormatShortest(float value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // The product of two ints always fits in 64 bits, so nothing overflows before the division.
  int64_t num = static_cast<int64_t>(a) * static_cast<int64_t>(b);
  int64_t den = c;
  // A negative divisor moves its sign to the numerator, so the rounding only handles den > 0;
  // MulDiv(5, 3, -2) becomes -15 / 2.
  if (den < 0) {
    num = -num;
    den = -den;
  }
  // Round half away from zero.
  int64_t q = num >= 0 ? (num + den / 2) / den : (num - den / 2) / den;
  // MulDiv(5, 3, 2) rounds 7.5 to 8, and MulDiv(-5, 3, 2) rounds -7.5 to -8. Results outside plus
  // or minus 2147483647, INT32_MIN included, give -1.
  if (q > std::numeric_limits<int32_t>::max() || q < -std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int>(q);
}
