#pragma once
// The user's preferences: loaded once at start-up from the "Preference"
// section of the settings store, changed in memory by commands and dialogs,
// saved once at exit.

#include <functional>
#include <optional>

#include "platform/Profile.h"
#include "platform/Types.h"
#include "XvlOptions.h"

// Page of the default printer in device units, as the print area's default
// is derived from it.
struct PrinterPageInfo {
  int horzRes = 0;     // page width in pixels
  int vertRes = 0;     // page height in pixels
  int logPixelsX = 0;  // pixels per inch
  int logPixelsY = 0;
};

// What loading needs to know of the machine. Tests replace both.
struct PreferenceEnvironment {
  // TRUE when the system measures in metric units.
  std::function<bool()> isMetric;
  // The default printer's page, or nothing when there is no printer.
  std::function<std::optional<PrinterPageInfo>()> defaultPrinterPage;

  static PreferenceEnvironment System();
};

// Metric or not, from the user's locale (LC_MEASUREMENT).
bool SystemUsesMetric();

struct tagPREFERENCE {
  static constexpr const char* kSection = "Preference";

  int unit = 1;  // 1 millimetres, 0 inches
  BOOL excludeEmpty = FALSE;
  BOOL triangulate = FALSE;
  int screenMode = -1;
  int drawingMethod = 0;  // 1 OpenGL, 0 software
  COLORREF foreColor = 0x000000;
  COLORREF faceColor = 0xFF8000;
  COLORREF backColor = 0xA0A0A0;
  COLORREF backColor1 = 0xF0F0F0;
  int stlType = 0;
  int separator = 0;
  int contourFileType = 0;
  COLORREF customColors[16] = {};
  RECT32 printArea;  // twips
  int maxUndoCount = 5;
  tagXVL_READ_OPTION xvlImport{0, 0, 0.0};

  static constexpr COLORREF kDefaultBackColor = 0xA0A0A0;
  static constexpr COLORREF kDefaultBackColor1 = 0xF0F0F0;
  static constexpr int kMinUndoCount = 1;
  static constexpr int kMaxUndoCount = 32767;

  // Constructor defaults; the unit follows the system's measurement.
  explicit tagPREFERENCE(const PreferenceEnvironment& env = PreferenceEnvironment::System());

  void Load(IProfileStore& store, const PreferenceEnvironment& env = PreferenceEnvironment::System());
  void Save(IProfileStore& store) const;
};
