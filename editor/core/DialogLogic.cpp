/*
 * Holds the toolkit-free logic of several dialogs and window placements: checking the undo count
 * that was typed in, building the list of drawing methods from the available back ends, and
 * placing or restoring windows inside a work area. Each placement routine builds its rectangle and
 * finishes with ClampToWorkArea, which handles each axis on its own.
 */
#include "DialogLogic.h"

#include <algorithm>
#include <climits>

#include "platform/Numbers.h"
#include "platform/StringTable.h"
#include "editor/res/ResourceIds.h"

// On refusal `value` keeps its old contents; e.g. "0" or "abc" is refused, while "5" stores 5.
bool ParseUndoCount(const std::string& text, int& value) {
  int v = 0;
  if (!ParseIntC(text, v)) v = 0;  // not a whole integer: read as 0, which is refused
  if (v < 1 || v > 32767) return false;
  value = v;
  return true;
}

std::string UndoCountRangeMessage() {
  return FormatStringId(AFX_IDP_PARSE_INT_RANGE, {FormatC("%d", 1), FormatC("%d", 32767)});
}

// methods lists the method numbers offered, selection is an index into that list, and method is
// moved to an offered one; e.g. OpenGL only with method 2 gives method 1, selection 1.
tagMETHOD_LIST MethodList(bool openGL, bool direct3D, int method) {
  tagMETHOD_LIST list;
  list.method = method;
  if (!openGL && !direct3D) {
    list.methods = {0};
    list.method = 0;
    list.enabled = false;
  } else if (openGL && !direct3D) {
    list.methods = {0, 1};
    if (list.method == 2) list.method = 1;
    list.selection = list.method == 1 ? 1 : 0;
  } else if (!openGL && direct3D) {
    list.methods = {0, 2};
    if (list.method == 1) list.method = 2;
    list.selection = list.method == 2 ? 1 : 0;
  } else {
    list.methods = {0, 1, 2};
    list.selection = list.method >= 0 && list.method <= 2 ? list.method : 0;
  }
  return list;
}

namespace {

// A span wider than the area is set to the whole area; otherwise it is shifted inward keeping its
// size, e.g. lo -10, hi 90 in 0..1000 becomes 0..100.
void ClampAxis(int32_t& lo, int32_t& hi, int32_t areaLo, int32_t areaHi) {
  const int32_t size = hi - lo;
  if (size > areaHi - areaLo) {
    lo = areaLo;
    hi = areaHi;
  } else if (lo < areaLo) {
    hi += areaLo - lo;
    lo = areaLo;
  } else if (hi > areaHi) {
    lo -= hi - areaHi;
    hi = areaHi;
  }
}

}  // namespace

RECT32 ClampToWorkArea(const RECT32& rect, const RECT32& workArea) {
  RECT32 r = rect;
  ClampAxis(r.left, r.right, workArea.left, workArea.right);
  ClampAxis(r.top, r.bottom, workArea.top, workArea.bottom);
  return r;
}

// The rectangle is first grown to the minimum size from its left and top edges, and shifted back
// from right or bottom only when growing was capped at INT32_MAX.
RECT32 RestoredPlacement(const RECT32& saved, const RECT32& workArea, int32_t minWidth, int32_t minHeight) {
  RECT32 r = saved;
  // In 64 bits: a damaged value far out must not wrap.
  if (static_cast<int64_t>(r.right) - r.left < minWidth) r.right = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(r.left) + minWidth, INT32_MAX));
  if (static_cast<int64_t>(r.bottom) - r.top < minHeight) r.bottom = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(r.top) + minHeight, INT32_MAX));
  if (r.right - r.left < minWidth) r.left = r.right - minWidth;
  if (r.bottom - r.top < minHeight) r.top = r.bottom - minHeight;
  return ClampToWorkArea(r, workArea);
}

// The list goes right of the main frame if it fits, else left of it, else inside the view's right
// edge, with its height cut to the space below the top but never under kObjListMinHeight.
RECT32 FirstObjListPlacement(const RECT32& mainFrame, const RECT32& view, int32_t width, int32_t height,
                             const RECT32& workArea) {
  // Far enough in that the view's own edge stays in sight.
  constexpr int32_t kInset = 8;
  RECT32 r;
  if (static_cast<int64_t>(mainFrame.right) + width <= workArea.right) {
    r = RECT32{mainFrame.right, view.top, mainFrame.right + width, view.top + height};
  } else if (static_cast<int64_t>(mainFrame.left) - width >= workArea.left) {
    r = RECT32{mainFrame.left - width, view.top, mainFrame.left, view.top + height};
  } else {
    const int32_t top = view.top + kInset;
    height = std::max(kObjListMinHeight, std::min(height, workArea.bottom - top));
    r = RECT32{view.right - kInset - width, top, view.right - kInset, top + height};
  }
  return ClampToWorkArea(r, workArea);
}

// A size under either minimum, or a window never shown, is not worth saving.
bool IsPlacementWorthSaving(bool everShown, int32_t width, int32_t height, int32_t minWidth, int32_t minHeight) {
  return everShown && width >= minWidth && height >= minHeight;
}
