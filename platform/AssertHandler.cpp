/*
 * Routes the toolkit's assertions to standard error and then to an optional report. OnAssert,
 * installed as the wx assert handler, formats the details with FormatAssertion, writes and flushes
 * the line, then calls the report stored by SetAssertReport unless this thread is already inside a
 * report.
 */
#include "AssertHandler.h"

#include <wx/debug.h>
#include <wx/string.h>

#include <atomic>
#include <cstdio>

namespace {

// Atomic, so a report can be set on one thread while another thread asserts.
std::atomic<AssertReportFn> g_report{nullptr};
// An assertion raised while one is being handled (the report itself may
// use the toolkit) is logged only.
thread_local bool t_handling = false;

void OnAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
              const wxString& message) {
  const std::string text =
      FormatAssertion(std::string(file.utf8_str()), line, std::string(function.utf8_str()),
                      std::string(condition.utf8_str()), std::string(message.utf8_str()));
  std::fprintf(stderr, "%s\n", text.c_str());
  // The line is flushed before the report runs, so it is out whatever the report does.
  std::fflush(stderr);
  if (t_handling) return;
  t_handling = true;
  if (AssertReportFn report = g_report.load()) report(text);
  t_handling = false;
}

}  // namespace

std::string FormatAssertion(const std::string& file, int line, const std::string& function,
                            const std::string& condition, const std::string& message) {
  std::string text = "Assertion failed: " + file + ":" + std::to_string(line);
  if (!function.empty()) text += " in " + function + "()";
  if (!condition.empty()) text += ": " + condition;
  if (!message.empty()) text += ": " + message;
  return text;
}

void InstallAssertHandler() { wxSetAssertHandler(OnAssert); }

void SetAssertReport(AssertReportFn report) { g_report.store(report); }
