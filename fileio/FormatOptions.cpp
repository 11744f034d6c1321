/*
 * Keeps the installed option dialogs in one global pointer; while none is installed, a built-in
 * set answers every dialog with OK on the preset values. Setting returns the old pointer, so a
 * caller can restore it.
 */
#include "fileio/FormatOptions.h"

#include "platform/Messages.h"

namespace {

// Headless: every dialog is answered with OK on the values as preset.
class CPresetOptions : public IFormatOptionDialogs {
 public:
  int DoQmxOptions(tagQMX_OPTIONS&) override { return IDOK; }
  int DoQmjOptions(tagQMJ_OPTIONS& options) override {
    // A project with no choice made, or with no mesh to offer, is read as scan data.
    if (options.choice < 0 || !options.meshAvailable) options.choice = tagQMJ_OPTIONS::SCAN_DATA;
    return IDOK;
  }
  int DoXvlImportOptions(tagXVL_READ_OPTION&) override { return IDOK; }
};

CPresetOptions g_presets;
IFormatOptionDialogs* g_dialogs = nullptr;

}  // namespace

IFormatOptionDialogs* SetFormatOptionDialogs(IFormatOptionDialogs* dialogs) {
  IFormatOptionDialogs* previous = g_dialogs;
  g_dialogs = dialogs;
  return previous;
}

IFormatOptionDialogs& GetFormatOptionDialogs() { return g_dialogs != nullptr ? *g_dialogs : g_presets; }
