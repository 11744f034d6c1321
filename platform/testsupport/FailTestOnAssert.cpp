// Linked into every gui test program: an assertion of the toolkit fails
// the test that raised it (outside a test, the program's run), besides
// going to the log as in the editor.

#include <gtest/gtest.h>

#include "platform/AssertHandler.h"

namespace {

void FailTheTest(const std::string& text) { ADD_FAILURE() << text; }

[[maybe_unused]] const bool g_installed = [] {
  SetAssertReport(FailTheTest);
  InstallAssertHandler();
  return true;
}();

}  // namespace
