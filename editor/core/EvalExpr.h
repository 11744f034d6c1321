#pragma once
// The arithmetic that the editor's number fields accept: + - * / with the
// usual precedence, unary minus, parentheses and decimal numbers with an
// exponent, in double precision. One leading "=" is allowed, and whatever
// follows a complete expression is ignored ("12abc" is 12). Numbers always
// use a decimal point, whatever the user's locale says.

#include <string>

struct tagEVAL_RESULT {
  bool ok = false;
  double value = 0;
  // Why it failed: "divide by 0", ") expected", "" for a missing number,
  // or "not a finite number" for a result too large to hold.
  std::string error;
};

tagEVAL_RESULT EvaluateExpression(const char* text);

// What a field shows for `value` with `decimals` places: printf's "%.*f",
// with 0 shown instead of anything that reads back closer to zero than the
// float epsilon, so that no "-0.000" appears.
std::string FormatFieldValue(double value, int decimals);

// The text of the range message: "Please enter a number between %1 and %2."
// with the bounds printed to 15 significant digits.
std::string RangeMessage(double minimum, double maximum);
