#pragma once
// Numbers in text, independent of the process locale: files and the user
// interface always use a decimal point, whatever LC_NUMERIC says.

#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

// printf-style formatting in the "C" locale.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatCV(const char* format, va_list args);

// sscanf-style reading in the "C" locale; returns the number of fields
// assigned, as sscanf does.
int ScanC(const char* text, const char* format, ...) __attribute__((format(scanf, 2, 3)));

// strtod in the "C" locale: the value and the characters used (0 when the
// text does not start with a number).
double StrToDoubleC(const char* text, const char** end);
// The whole text (blanks around it allowed) must be one number.
bool ParseDoubleC(std::string_view text, double& value);
bool ParseIntC(std::string_view text, int& value);

// Append what printf("%.*f", decimals, value) and printf("%lld", value) give
// in the "C" locale, without going through printf: for writers of large
// text files.
void AppendFixedC(std::string& out, double value, int decimals);
void AppendIntC(std::string& out, int64_t value);

// The shortest text that reads back as exactly the same value.
std::string FormatShortest(double value);
std::string FormatShortest(float value);

// a x b / c with a 64-bit intermediate, rounded half away from zero; -1 when
// c is 0 or the result does not fit in 32 bits.
int MulDiv(int a, int b, int c);
