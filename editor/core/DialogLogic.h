#pragma once
// What the preference and view-option dialogs decide, apart from their
// windows: the undo limit's check, the drawing methods offered, and the
// placement of windows inside the desktop's work area.

#include <string>
#include <vector>

#include "platform/Types.h"

// The Preference dialog's undo limit: a whole integer from 1 to 32767.
// FALSE for anything else (text that is not an integer, out of range).
bool ParseUndoCount(const std::string& text, int& value);
// The message for a refused limit: "Please enter an integer between 1 and
// 32767." in the current language.
std::string UndoCountRangeMessage();

// The drawing methods of the Options dialog's list.
struct tagMETHOD_LIST {
  std::vector<int> methods;  // 0 software, 1 OpenGL, 2 Direct3D, in list order
  int selection = 0;         // list entry selected
  int method = 0;            // the method after the adjustment
  bool enabled = true;
};
tagMETHOD_LIST MethodList(bool openGL, bool direct3D, int method);

// A rectangle pulled into the work area per axis: one larger than the
// area takes the area's extent; one sticking out on either side is moved
// back in. Right and bottom are exclusive.
RECT32 ClampToWorkArea(const RECT32& rect, const RECT32& workArea);

// The smallest sizes of the windows whose placement is saved: below them
// a window is of no use, and such a placement is neither saved nor
// restored.
constexpr int32_t kMainFrameMinWidth = 400, kMainFrameMinHeight = 300;
constexpr int32_t kObjListMinWidth = 150, kObjListMinHeight = 150;

// A saved placement as it is restored: at least the minimum size (grown
// from its left and top), then pulled into the work area.
RECT32 RestoredPlacement(const RECT32& saved, const RECT32& workArea, int32_t minWidth, int32_t minHeight);

// Where the object list opens, the whole window, when no placement of it
// is saved: clear of the main window's menus and tool bars. Beside the main
// window (`mainFrame`, frame included) where it fits whole on the work
// area, right first; else inside at the right of `view`, the part of the
// main window below its menus and bars, a little in from its top right
// corner and no taller than reaches the work area's bottom (down to its
// minimum). Then pulled into the work area.
RECT32 FirstObjListPlacement(const RECT32& mainFrame, const RECT32& view, int32_t width, int32_t height,
                             const RECT32& workArea);

// Whether a window's placement is worth saving: it was on the screen in
// this run and is at least its minimum size.
bool IsPlacementWorthSaving(bool everShown, int32_t width, int32_t height, int32_t minWidth, int32_t minHeight);
