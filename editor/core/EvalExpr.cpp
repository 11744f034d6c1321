#include "EvalExpr.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "platform/Numbers.h"
#include "platform/StringTable.h"

namespace {

constexpr unsigned kMantissaLimit = 0xFFFFFFF;
// A mantissa of at most nine digits times 10^400 is beyond any double, and
// times 10^-400 below its smallest value: exponents outside that range give
// the same result when held at its ends, and a text like "1e2000000000"
// neither overflows the count nor loops for long.
constexpr int kExponentBound = 400;
constexpr int64_t kExponentDigitsBound = 1000000000000000;

const double kPowers[] = {1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,
                          1e1,   1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10};

bool IsSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

class CParser {
 public:
  explicit CParser(const char* text) : m_pos(text) { Next(); }

  tagEVAL_RESULT Run() {
    if (m_ch == '=') Next();
    const double value = Expression();
    tagEVAL_RESULT r;
    if (m_ok && !std::isfinite(value)) Fail("not a finite number");
    r.ok = m_ok;
    r.value = m_ok ? value : 0;
    r.error = m_error;
    return r;
  }

 private:
  void Next() { m_ch = static_cast<unsigned char>(*m_pos != '\0' ? *m_pos++ : '\0'); }
  void SkipSpace() {
    while (m_ch != '\0' && IsSpace(m_ch)) Next();
  }
  void Fail(const char* error) {
    // The first error is the one reported; parsing goes on regardless.
    if (m_ok) m_error = error;
    m_ok = false;
  }

  double Expression() {
    double value = Term();
    while (m_ch == '+' || m_ch == '-') {
      const int op = m_ch;
      Next();
      const double rhs = Term();
      value = op == '+' ? value + rhs : value - rhs;
    }
    return value;
  }

  double Term() {
    double value = Factor();
    while (m_ch == '*' || m_ch == '/') {
      const int op = m_ch;
      Next();
      const double rhs = Factor();
      if (op == '*') {
        value *= rhs;
      } else if (rhs == 0) {
        Fail("divide by 0");
        return value;
      } else {
        value /= rhs;
      }
    }
    return value;
  }

  double Factor() {
    SkipSpace();
    if (m_ch == '-') {
      Next();
      return -Factor();
    }
    return Primary();
  }

  double Primary() {
    SkipSpace();
    double value = 0;
    if (m_ch == '(') {
      Next();
      value = Expression();
      if (m_ch != ')') {
        Fail(") expected");
        value = 0;
      } else {
        Next();
      }
    } else {
      value = Number();
    }
    SkipSpace();
    return value;
  }

  double Number() {
    while (m_ch != '\0' && m_ch < '!') Next();
    bool negative = false;
    if (m_ch == '-' || m_ch == '+') {
      negative = m_ch == '-';
      Next();
    }
    if (!IsDigit(m_ch)) {
      Fail("");
      return 0;
    }
    unsigned mantissa = 0;
    // One step per digit: bounded by the length of the text.
    int64_t exponent = 0;
    // Once a digit would take the mantissa past the limit, no later digit
    // goes in, however small: the digits kept are always the leading ones.
    bool full = false;
    auto accumulate = [&](int digit) {
      if (full || mantissa > kMantissaLimit / 10 || mantissa * 10 + static_cast<unsigned>(digit) > kMantissaLimit) {
        full = true;
        return false;
      }
      mantissa = mantissa * 10 + static_cast<unsigned>(digit);
      return true;
    };
    while (IsDigit(m_ch)) {
      if (!accumulate(m_ch - '0')) ++exponent;
      Next();
    }
    if (m_ch == '.') {
      Next();
      while (IsDigit(m_ch)) {
        if (accumulate(m_ch - '0')) --exponent;
        Next();
      }
    }
    if (m_ch == 'E' || m_ch == 'e') {
      Next();
      bool negativeExp = false;
      if (m_ch == '-' || m_ch == '+') {
        negativeExp = m_ch == '-';
        Next();
      }
      // Digits beyond this bound cannot change the result any more.
      int64_t e = 0;
      while (IsDigit(m_ch)) {
        if (e < kExponentDigitsBound) e = e * 10 + (m_ch - '0');
        Next();
      }
      exponent += negativeExp ? -e : e;
    }
    int exp = static_cast<int>(std::clamp<int64_t>(exponent, -kExponentBound, kExponentBound));
    double value = mantissa;
    for (; exp < -10; ++exp) value *= 0.1;
    for (; exp > 10; --exp) value *= 10;
    value *= kPowers[exp + 10];
    return negative ? -value : value;
  }

  const char* m_pos;
  int m_ch = 0;
  bool m_ok = true;
  std::string m_error;
};

}  // namespace

tagEVAL_RESULT EvaluateExpression(const char* text) { return CParser(text != nullptr ? text : "").Run(); }

std::string FormatFieldValue(double value, int decimals) {
  decimals = std::clamp(decimals, 0, 30);
  std::string text = FormatC("%.*f", decimals, value);
  const double back = StrToDoubleC(text.c_str(), nullptr);
  if (back > -1.1920929e-7 && back < 1.1920929e-7) text = FormatC("%.*f", decimals, 0.0);
  return text;
}

std::string RangeMessage(double minimum, double maximum) {
  return FormatStringId(IDS_FW_PARSE_REAL_RANGE, {FormatC("%.15g", minimum), FormatC("%.15g", maximum)});
}
