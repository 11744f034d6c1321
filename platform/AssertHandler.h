#pragma once
// The toolkit's assertions: each one is written to the log (standard
// error) with its file, line, function, condition and message, and the
// program goes on. No dialog reaches the user and nothing ends the program.
// A test program adds a report of its own that fails the running test.

#include <string>

// The text logged for one assertion.
std::string FormatAssertion(const std::string& file, int line, const std::string& function,
                            const std::string& condition, const std::string& message);

// Makes the toolkit's assertions go to the log (and the report, when one
// is set). Safe to call again.
void InstallAssertHandler();

// Called with the text of every assertion after it is logged; nullptr: the
// log only.
using AssertReportFn = void (*)(const std::string& text);
void SetAssertReport(AssertReportFn report);
