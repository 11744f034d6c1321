#pragma once
// The option dialogs that the file binding asks before an open or an
// import. The editor installs its dialogs here; without them the values the
// caller preset are taken as they stand, as if the user had pressed OK.
//
// Each call gets the values filled in by the caller (from the preferences),
// runs its dialog modally on them and returns IDOK, with the user's choices
// in the values, or IDCANCEL, which stops the operation.

#include "base/XvlOptions.h"
#include "platform/Types.h"

// The scanner data options ("Tolvarex File").
struct tagQMX_OPTIONS {
  BOOL triangulate = FALSE;
  BOOL excludeEmpty = FALSE;
};

// The scanner project options ("Tolvarex Project File").
struct tagQMJ_OPTIONS {
  enum { SCAN_DATA = 0, POLYGON_MESH = 1 };
  int choice = -1;
  BOOL excludeEmpty = FALSE;
  BOOL triangulate = FALSE;
  BOOL meshAvailable = TRUE;
};

class IFormatOptionDialogs {
 public:
  virtual ~IFormatOptionDialogs() = default;
  virtual int DoQmxOptions(tagQMX_OPTIONS& options) = 0;
  virtual int DoQmjOptions(tagQMJ_OPTIONS& options) = 0;
  // The XVL import options ("XVL Property").
  virtual int DoXvlImportOptions(tagXVL_READ_OPTION& options) = 0;
};

// Installs the dialogs (nullptr: the presets are taken); returns the
// previous ones.
IFormatOptionDialogs* SetFormatOptionDialogs(IFormatOptionDialogs* dialogs);
IFormatOptionDialogs& GetFormatOptionDialogs();
