// The image files of the resources. editor/res/tools/make_images.py draws
// them; the names and hot spots here must match what it writes.

#include <climits>

#include "ResourceTables.h"
#include "platform/Module.h"

namespace EditorRes {
namespace {

// FindBitmap and BitmapPath look rows up by id; the path joins the row's file to the resource
// folder.
const BitmapRes kBitmaps[] = {
    {IDB_SPLASH, "bitmaps/splash.png", 480, 300, 1},
    {IDB_ROTATE_AXES, "bitmaps/rotate_axes.png", 16, 16, 1},
    {IDB_PT2MESH, "bitmaps/pt2mesh.png", 100, 100, 1},
    {IDB_OBJLIST_STATES, "bitmaps/objlist_states.png", 13, 13, 4},
    {IDB_OBJLIST_ITEMS, "bitmaps/objlist_items.png", 13, 13, 4},
};

// Toolbar images are looked up by command id; a command not listed here has no image, and
// ToolButtonPath returns empty for it.
const ToolButtonRes kToolButtons[] = {
    {ID_FILE_NEW, "toolbar/file_new.png"},
    {ID_FILE_OPEN, "toolbar/file_open.png"},
    {ID_FILE_SAVE, "toolbar/file_save.png"},
    {ID_EDIT_CLEAR, "toolbar/erase.png"},
    {ID_EDIT_UNDO, "toolbar/undo.png"},
    {ID_EDIT_REDO, "toolbar/redo.png"},
    {ID_FILE_IMPORT, "toolbar/import.png"},
    {ID_FILE_EXPORT, "toolbar/export.png"},
    {ID_FILE_RUN_PLAYER, "toolbar/run_player.png"},
    {ID_EDIT_SMOOTHING, "toolbar/smoothing.png"},
    {ID_EDIT_REDUCE_POLYGONS, "toolbar/reduce_polygons.png"},
    {ID_MODE_REVERSE, "toolbar/reverse_orientation.png"},
    {ID_EDIT_CUT_SURFACE, "toolbar/cut_surface.png"},
    {ID_MODE_ALIGN, "toolbar/align_objects.png"},
    {ID_EDIT_REPOLYGONIZE, "toolbar/repolygonize.png"},
    {ID_MODE_ROTATE, "toolbar/rotate_objects.png"},
    {ID_MODE_MOVE, "toolbar/move_objects.png"},
    {ID_MODE_ENLARGE, "toolbar/enlarge_reduce.png"},
    {ID_MODE_UNISCALE, "toolbar/uniscale.png"},
    {ID_MODE_MOVE_AREA, "toolbar/move_area.png"},
    {ID_MODE_SELECT_OBJECT, "toolbar/select_object.png"},
    {ID_MODE_SELECT_RECT, "toolbar/select_rectangle.png"},
    {ID_MODE_SELECT_POLYGON, "toolbar/select_polygon.png"},
    {ID_MODE_ROTATE_EYE, "toolbar/rotate_eye.png"},
    {ID_MODE_MOVE_EYE, "toolbar/move_eye.png"},
    {ID_MODE_ZOOM, "toolbar/zoom.png"},
    {ID_VIEW_FIT, "toolbar/fit_to_screen.png"},
    {ID_VIEW_POINT_CLOUD, "toolbar/point_cloud.png"},
    {ID_VIEW_WIRE_FRAME, "toolbar/wire_frame.png"},
    {ID_VIEW_HIDE_LINES, "toolbar/hide_lines.png"},
    {ID_VIEW_RENDERING, "toolbar/rendering.png"},
    {ID_MODE_COORDINATES, "toolbar/coordinates.png"},
};

const CursorRes kCursors[] = {
    {IDCUR_ALIGN_1_1, "cursors/align_1_1.png", 7, 7},
    {IDCUR_ALIGN_1_2, "cursors/align_1_2.png", 7, 7},
    {IDCUR_ALIGN_1_3, "cursors/align_1_3.png", 7, 7},
    {IDCUR_ALIGN_2_1, "cursors/align_2_1.png", 7, 7},
    {IDCUR_ALIGN_2_2, "cursors/align_2_2.png", 7, 7},
    {IDCUR_ALIGN_2_3, "cursors/align_2_3.png", 7, 7},
    {IDCUR_MOVE, "cursors/move.png", 15, 15},
    {IDCUR_REVERSE, "cursors/reverse.png", 1, 1},
    {IDCUR_CUT_ROTATE, "cursors/cut_rotate.png", 15, 15},
    {IDCUR_CUT_MOVE, "cursors/cut_move.png", 15, 15},
    {IDCUR_MOVE_EYE, "cursors/move_eye.png", 15, 15},
    {IDCUR_ROTATE_EYE, "cursors/rotate_eye.png", 15, 15},
    {IDCUR_ROTATE, "cursors/rotate.png", 15, 15},
    {IDCUR_ENLARGE, "cursors/enlarge.png", 15, 15},
    {IDCUR_UNISCALE, "cursors/uniscale.png", 15, 15},
    {IDCUR_ZOOM, "cursors/zoom.png", 12, 12},
};

// The main and document icons come in each of these sizes; InstallDesktopFiles copies every one
// into the matching hicolor folder.
const int kDesktopSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
const int kSmallIconSizes[] = {16, 32};

// Each icon's files are named <stem>_<size>.png, one per listed size, e.g. icons/cut_move_16.png.
const IconRes kIcons[] = {
    {IDR_MAINFRAME, "icons/zelvane", kDesktopSizes},
    {IDR_DOCTYPE, "icons/zelvane-document", kDesktopSizes},
    {IDI_CUT_MOVE, "icons/cut_move", kSmallIconSizes},
    {IDI_CUT_ROTATE, "icons/cut_rotate", kSmallIconSizes},
};

// Worked out once, on first use, from the module path: /opt/zv/zelvane gives /opt/zv/res, and a
// path without a slash gives ./res.
std::string& TheResourceDir() {
  static std::string dir = [] {
    std::string exe = GetModulePath(nullptr);
    size_t slash = exe.rfind('/');
    return (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/res";
  }();
  return dir;
}

// Reads ResourceDir on every call, so paths built after SetResourceDir use the new folder.
std::string InResourceDir(const char* file) { return ResourceDir() + "/" + file; }

}  // namespace

// Replaces the folder for every later lookup; paths already handed out keep the old one.
void SetResourceDir(std::string dir) { TheResourceDir() = std::move(dir); }
const std::string& ResourceDir() { return TheResourceDir(); }

std::span<const BitmapRes> Bitmaps() { return kBitmaps; }
std::span<const ToolButtonRes> ToolButtons() { return kToolButtons; }
std::span<const CursorRes> Cursors() { return kCursors; }
std::span<const IconRes> Icons() { return kIcons; }

const BitmapRes* FindBitmap(UINT id) { return FindById<BitmapRes>(kBitmaps, id); }

std::string BitmapPath(UINT id) {
  const BitmapRes* b = FindBitmap(id);
  return b ? InResourceDir(b->file) : std::string();
}

// A linear search on the command field, because the toolbar table is keyed by command.
std::string ToolButtonPath(UINT command) {
  for (const auto& t : kToolButtons)
    if (t.command == command) return InResourceDir(t.file);
  return {};
}

const CursorRes* FindCursor(UINT id) { return FindById<CursorRes>(kCursors, id); }

std::string CursorPath(UINT id) {
  const CursorRes* c = FindCursor(id);
  return c ? InResourceDir(c->file) : std::string();
}

std::string IconPath(UINT id, int size) {
  const IconRes* icon = FindById<IconRes>(kIcons, id);
  if (icon == nullptr) return {};
  // Picks the smallest listed size at or above the one asked for, else the largest. For the cut
  // icons (16, 32), 24 gives 32 and 64 also gives 32; for the desktop sizes, 20 gives 22.
  int best = 0, largest = 0;
  for (int s : icon->sizes) {
    if (s >= size && (best == 0 || s < best)) best = s;
    if (s > largest) largest = s;
  }
  if (best == 0) best = largest;
  return ResourceDir() + "/" + icon->stem + "_" + std::to_string(best) + ".png";
}

}  // namespace EditorRes
