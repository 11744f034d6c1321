#pragma once
// Tests and benchmarks only: preferences as a metric user without a printer
// has them, independent of the machine's locale.

#include <optional>

#include "base/Preference.h"

inline PreferenceEnvironment TestEnvironment() {
  PreferenceEnvironment env;
  env.isMetric = [] { return true; };
  env.defaultPrinterPage = [] { return std::optional<PrinterPageInfo>(); };
  return env;
}

inline tagPREFERENCE TestPreferences() { return tagPREFERENCE(TestEnvironment()); }
