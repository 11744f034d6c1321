// Menus, the accelerator table and the tool bars.

#include "ResourceTables.h"

namespace EditorRes {
namespace {

// Popups are keyed kPopupKey plus a number counted within their own menu, so they never collide
// with command ids; kMainMenu numbers its popups 1 to 11 in the order they appear.
constexpr MenuLineRes Popup(UINT n, const char* text, bool fixed = false) {
  return {MenuKind::Popup, kPopupKey + n, text, fixed};
}
constexpr MenuLineRes Item(UINT id, const char* text, bool fixed = false) {
  return {MenuKind::Command, id, text, fixed};
}
// An item or popup of the context menu that shows the menu bar's text.
constexpr MenuLineRes Shared(UINT id) { return {MenuKind::Command, id, nullptr, false, MenuTextKey(IDR_MAINFRAME, id)}; }
// The popup keeps its own key n in this menu but borrows the text of the menu bar's popup
// barPopup; SharedPopup(2, 6), for example, shows the text of bar popup 6, "&Select".
constexpr MenuLineRes SharedPopup(UINT n, UINT barPopup) {
  return {MenuKind::Popup, kPopupKey + n, nullptr, false, MenuTextKey(IDR_MAINFRAME, kPopupKey + barPopup)};
}
// A separator has no id and no text.
constexpr MenuLineRes kSep{MenuKind::Separator, 0, nullptr};
// Closes the innermost open popup in LoadMenu, so each Popup line needs exactly one matching kEnd
// after its items.
constexpr MenuLineRes kEnd{MenuKind::End, 0, nullptr};

// The menu bar. The Import and Export items are placeholders that the main
// frame replaces by the popups of menus 156 and 155; the recent-file item
// stands where the file history goes.
const MenuLineRes kMainMenu[] = {
    Popup(1, "&File"),
        Item(ID_FILE_NEW, "&New\tCtrl+N"),
        Item(ID_FILE_OPEN, "&Open...\tCtrl+O"),
        Item(ID_FILE_SAVE, "&Save\tCtrl+S"),
        Item(ID_FILE_SAVE_AS, "Save &As..."),
        kSep,
        Item(ID_FILE_IMPORT, "&Import"),
        Item(ID_FILE_EXPORT, "&Export"),
        Item(ID_FILE_RUN_PLAYER, "R&un Skorvan Player..."),
        kSep,
        Item(ID_FILE_PRINT, "&Print...\tCtrl+P"),
        Item(ID_FILE_PRINT_PREVIEW, "Print Pre&view"),
        Item(ID_FILE_PAGE_SETUP, "Page Se&tup..."),
        kSep,
        Item(ID_APP_PREFERENCE, "P&reference..."),
        kSep,
        Item(ID_FILE_MRU_FILE1, "Recent File"),
        kSep,
        Item(ID_APP_EXIT, "E&xit"),
    kEnd,
    Popup(2, "&Edit"),
        Item(ID_EDIT_UNDO, "&Undo\tCtrl+Z"),
        Item(ID_EDIT_REDO, "&Redo\tCtrl+Y"),
        kSep,
        Item(ID_EDIT_CLEAR, "&Erase\tDel"),
        kSep,
        Item(ID_EDIT_MOVE_OBJECT, "Mo&ve Object..."),
        Item(ID_EDIT_ROTATE_OBJECT, "R&otate Object..."),
        Item(ID_EDIT_SCALE_OBJECT, "&Enlarge/Reduce Object..."),
        Popup(3, "Set &Levelled Coordinates"),
            Item(ID_EDIT_LEVEL_X, "&X Coordinate..."),
            Item(ID_EDIT_LEVEL_Y, "&Y Coordinate..."),
            Item(ID_EDIT_LEVEL_Z, "&Z Coordinate..."),
        kEnd,
        Item(ID_EDIT_MOVE_AREA, "&Move Selected Area..."),
        kSep,
        Popup(4, "&Polygon"),
            Item(ID_EDIT_SMOOTHING, "&Smoothing"),
            Item(ID_EDIT_REDUCE_POLYGONS, "&Reduce Polygons..."),
            Item(ID_EDIT_REPOLYGONIZE, "Repolygoni&ze..."),
        kEnd,
        Popup(5, "&Cut"),
            Item(ID_EDIT_PARTING_LINE, "&Extract Parting Line"),
            Item(ID_EDIT_CUT_SURFACE, "Specify &Cut Surface..."),
        kEnd,
        kSep,
        Item(ID_MODE_ROTATE, "&Rotate"),
        Item(ID_MODE_MOVE, "&Move"),
        Item(ID_MODE_ENLARGE, "&Enlarge/Reduce"),
        Item(ID_MODE_UNISCALE, "&Uni-Scale"),
        Item(ID_MODE_MOVE_AREA, "Move &Selected Area"),
        Item(ID_MODE_ALIGN, "&Align Objects"),
        Item(ID_MODE_MERGE, "Mer&ge Objects"),
        Item(ID_MODE_REVERSE, "Re&verse Surface Orientation"),
    kEnd,
    Popup(6, "&Select"),
        Item(ID_MODE_SELECT_OBJECT, "Select &Object"),
        Item(ID_MODE_SELECT_RECT, "Select Area With &Rectangle"),
        Item(ID_MODE_SELECT_POLYGON, "Select Area With &Polygon"),
        kSep,
        Item(ID_SELECT_ALL, "Select &All Objects\tCtrl+A"),
        Item(ID_SELECT_ENTIRE_AREA, "Se&lect Entire Area\tCtrl+Shift+A"),
        Item(ID_SELECT_INVERT, "&Invert Selection"),
    kEnd,
    Popup(7, "&View"),
        Item(ID_VIEW_TOOLBAR, "&Standard Tool Bar"),
        Item(ID_VIEW_EDITVIEW_BAR, "&Edit/View Tool Bar"),
        Item(ID_VIEW_STATUS_BAR, "Status &Bar"),
        Item(ID_VIEW_SHAPE_INFO, "Shape &Information"),
        Item(ID_VIEW_OBJECT_LIST, "&Object List"),
        kSep,
        Item(ID_MODE_ROTATE_EYE, "&Rotate"),
        Item(ID_MODE_MOVE_EYE, "&Move"),
        Item(ID_MODE_ZOOM, "&Zoom In/Zoom Out"),
        Item(ID_MODE_COORDINATES, "&Coordinates and Distances..."),
        kSep,
        Item(ID_VIEW_FIT, "F&it to Screen"),
        Item(ID_VIEW_ORIGINAL, "Return to Original Perspecti&ve"),
        kSep,
        Popup(8, "S&creen"),
            Item(ID_VIEW_PERSPECTIVE, "&Perspective"),
            Item(ID_VIEW_TOP, "&Top"),
            Item(ID_VIEW_FRONT, "&Front"),
            Item(ID_VIEW_SIDE, "&Side"),
            Item(ID_VIEW_SHARED, "Sh&ared"),
        kEnd,
        Popup(9, "&Display"),
            Item(ID_VIEW_POINT_CLOUD, "Point C&loud"),
            Item(ID_VIEW_WIRE_FRAME, "&Wire Frame"),
            Item(ID_VIEW_HIDE_LINES, "&Hide Lines"),
            Item(ID_VIEW_RENDERING, "&Rendering"),
        kEnd,
        Popup(10, "Select Coordinate S&ystem"),
            Item(ID_VIEW_GLOBAL, "&Global"),
            Item(ID_VIEW_LOCAL, "&Local"),
        kEnd,
        kSep,
        Item(ID_VIEW_OPTIONS, "Optio&ns..."),
    kEnd,
    Popup(11, "&Help"),
        Item(ID_HELP_INDEX, "&Contents"),
        kSep,
        Item(ID_APP_ABOUT, "&About..."),
    kEnd,
};

// The view's context menu: its one submenu is shown. The hidden items of
// the Space extension are appended at run time from the commands' tips.
const MenuLineRes kContextMenu[] = {
    Popup(1, "Context", true),
        SharedPopup(2, 6),  // Select
            Shared(ID_MODE_SELECT_OBJECT),
            Shared(ID_MODE_SELECT_RECT),
            Shared(ID_MODE_SELECT_POLYGON),
        kEnd,
        SharedPopup(3, 2),  // Edit
            Shared(ID_MODE_ROTATE),
            Shared(ID_MODE_MOVE),
            Shared(ID_MODE_ENLARGE),
            Shared(ID_MODE_UNISCALE),
            Shared(ID_MODE_MOVE_AREA),
            Shared(ID_MODE_ALIGN),
            Shared(ID_MODE_MERGE),
            Shared(ID_MODE_REVERSE),
        kEnd,
        SharedPopup(4, 7),  // View
            Shared(ID_MODE_ROTATE_EYE),
            Shared(ID_MODE_MOVE_EYE),
            Shared(ID_MODE_ZOOM),
            Shared(ID_MODE_COORDINATES),
        kEnd,
        kSep,
        Item(ID_VIEW_POINT_CLOUD, "Point &Group"),
        Shared(ID_VIEW_WIRE_FRAME),
        Shared(ID_VIEW_HIDE_LINES),
        Shared(ID_VIEW_RENDERING),
    kEnd,
};

// The Export popup; "&XVL..." (string 175, command ID_EXPORT_XVL) is
// appended when Pelorix is bound.
const MenuLineRes kExportMenu[] = {
    Popup(1, "&Export"),
        Item(ID_EXPORT_DXF, "&DXF...", true),
        Item(ID_EXPORT_VRML, "&VRML...", true),
        Item(ID_EXPORT_STL, "&STL...", true),
        Item(ID_EXPORT_3DMF, "3D&MF...", true),
        Item(ID_EXPORT_BMP, "&BMP...", true),
        Item(ID_EXPORT_POINT_CLOUD, "&Point Cloud..."),
        Item(ID_EXPORT_CUT_LINE_PANEL, "&Cut-line..."),
        Item(ID_MODE_PATCH_RANGE, "&IGES...", true),
        Item(ID_EXPORT_OBJ, "Wavefront &Obj...", true),
        Item(ID_EXPORT_LWO, "&LightWave 3D...", true),
        Item(ID_EXPORT_3DS, "&3D Studio...", true),
    kEnd,
};

// The Import popup; "&XVL..." (ID_IMPORT_XVL) is appended when Pelorix is
// bound. Point clouds come in through the context menu's hidden item.
const MenuLineRes kImportMenu[] = {
    Popup(1, "&Import"),
        Item(ID_IMPORT_ZELVANE, "&Zelvane...", true),
        Item(ID_IMPORT_TOLVAREX, "&Tolvarex...", true),
        Item(ID_IMPORT_DXF, "&DXF...", true),
        Item(ID_IMPORT_STL, "&STL...", true),
    kEnd,
};

// LoadMenu finds menus only through this table, so a menu id missing here loads as an empty list.
const MenuRes kMenus[] = {
    {IDR_MAINFRAME, kMainMenu},
    {IDR_CONTEXT_MENU, kContextMenu},
    {IDR_EXPORT_MENU, kExportMenu},
    {IDR_IMPORT_MENU, kImportMenu},
};

// Each entry is modifier flags, key and command. One command may have several keys: undo answers
// Ctrl+Z and Alt+Backspace, and copy, cut and paste each have two. Letter keys are given as their
// upper-case character codes.
const AcceleratorRes kAccelerators[] = {
    {kAccelCtrl, 'N', ID_FILE_NEW},
    {kAccelCtrl, 'O', ID_FILE_OPEN},
    {kAccelCtrl, 'S', ID_FILE_SAVE},
    {kAccelCtrl, 'P', ID_FILE_PRINT},
    {kAccelCtrl, 'Z', ID_EDIT_UNDO},
    {kAccelAlt, kKeyBack, ID_EDIT_UNDO},
    {kAccelCtrl, 'Y', ID_EDIT_REDO},
    {0, kKeyDelete, ID_EDIT_CLEAR},
    {kAccelCtrl, 'A', ID_SELECT_ALL},
    {kAccelCtrl | kAccelShift, 'A', ID_SELECT_ENTIRE_AREA},
    {kAccelAlt, 'N', ID_SELECT_NEXT},
    {kAccelAlt, 'P', ID_SELECT_PREV},
    {0, kKeyF6, ID_NEXT_PANE},
    {kAccelShift, kKeyF6, ID_PREV_PANE},
    {kAccelCtrl, 'C', ID_EDIT_COPY},
    {kAccelCtrl, kKeyInsert, ID_EDIT_COPY},
    {kAccelCtrl, 'X', ID_EDIT_CUT},
    {kAccelShift, kKeyDelete, ID_EDIT_CUT},
    {kAccelCtrl, 'V', ID_EDIT_PASTE},
    {kAccelShift, kKeyInsert, ID_EDIT_PASTE},
};

// The Standard tool bar's commands in order; zeros stand between groups of buttons.
const UINT kStandardButtons[] = {
    ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CLEAR, ID_EDIT_UNDO, ID_EDIT_REDO, 0,
    ID_FILE_IMPORT, ID_FILE_EXPORT, ID_FILE_RUN_PLAYER,
};

const UINT kEditViewButtons[] = {
    ID_EDIT_SMOOTHING, ID_EDIT_REDUCE_POLYGONS, ID_MODE_REVERSE, ID_EDIT_CUT_SURFACE, ID_MODE_ALIGN,
    ID_EDIT_REPOLYGONIZE, ID_MODE_ROTATE, ID_MODE_MOVE, ID_MODE_ENLARGE, ID_MODE_UNISCALE, ID_MODE_MOVE_AREA, 0,
    ID_MODE_SELECT_OBJECT, ID_MODE_SELECT_RECT, ID_MODE_SELECT_POLYGON, 0,
    ID_MODE_ROTATE_EYE, ID_MODE_MOVE_EYE, ID_MODE_ZOOM, ID_VIEW_FIT, 0,
    ID_VIEW_POINT_CLOUD, ID_VIEW_WIRE_FRAME, ID_VIEW_HIDE_LINES, ID_VIEW_RENDERING, 0,
    ID_MODE_COORDINATES,
};

// Each bar gives its resource id, the View command that shows or hides it (also the bar's control
// id), the string id of its name, and its buttons.
const ToolBarRes kToolBars[] = {
    {IDR_MAINFRAME, ID_VIEW_TOOLBAR, IDS_BAR_STANDARD, kStandardButtons},
    {IDR_EDITVIEW, ID_VIEW_EDITVIEW_BAR, IDS_BAR_EDITVIEW, kEditViewButtons},
};

}  // namespace

// The spans view namespace-scope constant tables, so they stay valid for the whole run.
std::span<const MenuRes> Menus() { return kMenus; }
std::span<const AcceleratorRes> Accelerators() { return kAccelerators; }
std::span<const ToolBarRes> ToolBars() { return kToolBars; }

// Looks a bar up by its resource id, IDR_MAINFRAME or IDR_EDITVIEW, through FindById over
// kToolBars.
const ToolBarRes* FindToolBar(UINT id) { return FindById<ToolBarRes>(kToolBars, id); }

// Builds the shortcut text that menus show after a tab. Modifiers always come in the order Ctrl,
// Shift, Alt, whatever the order of the flag bits. For example, {kAccelCtrl | kAccelShift, 'A'}
// gives "Ctrl+Shift+A", the same text as the Select menu's item.
std::string AcceleratorText(const AcceleratorRes& accel) {
  std::string text;
  if (accel.flags & kAccelCtrl) text += "Ctrl+";
  if (accel.flags & kAccelShift) text += "Shift+";
  if (accel.flags & kAccelAlt) text += "Alt+";
  switch (accel.key) {
    case kKeyBack: text += "Backspace"; break;
    case kKeyDelete: text += "Del"; break;
    case kKeyInsert: text += "Ins"; break;
    case kKeyF6: text += "F6"; break;
    // Any key without a name here is written as its character code, so 'N' gives "N". This only
    // reads well for letters and digits.
    default: text += static_cast<char>(accel.key); break;
  }
  return text;
}

// A line that borrows another's text uses the key it names. Any other line keys its text by this
// menu and its own id, so New in menu 128 reads MenuTextKey(128, 57600), the catalogue's
// "M128:57600".
static UINT TextKey(UINT menuId, const MenuLineRes& line) {
  return line.textFrom != 0 ? line.textFrom : MenuTextKey(menuId, line.id);
}

// Turns the flat line list into a tree. The stack holds the lists being filled, starting with the
// top level. A Popup pushes its own children list, so the lines that follow go into it until its
// End.
std::vector<MenuItem> LoadMenu(UINT menuId) {
  const MenuRes* menu = nullptr;
  // The id is compared with each entry; when no entry matches, menu stays null.
  for (const auto& m : kMenus)
    if (m.id == menuId) menu = &m;
  if (menu == nullptr) return {};
  std::vector<MenuItem> top;
  std::vector<std::vector<MenuItem>*> stack{&top};
  for (const auto& line : menu->lines) {
    // The reference is taken afresh on each line because the stack top changes when popups open
    // and close.
    std::vector<MenuItem>& into = *stack.back();
    switch (line.kind) {
      case MenuKind::Separator:
        into.push_back({MenuKind::Separator, 0, {}, {}});
        break;
      case MenuKind::Command:
        // Texts are fetched through LoadString when the menu is loaded, not taken from the English
        // literal. A language pack loaded earlier can therefore supply them.
        into.push_back({MenuKind::Command, line.id, LoadString(TextKey(menuId, line)), {}});
        break;
      case MenuKind::Popup:
        into.push_back({MenuKind::Popup, line.id, LoadString(TextKey(menuId, line)), {}});
        // The stack keeps a pointer into the parent list's last element. That pointer holds only
        // while the parent gets no new line, which the kEnd order ensures: the parent's next
        // sibling comes only after this popup's End has popped the pointer.
        stack.push_back(&into.back().children);
        break;
      case MenuKind::End:
        // An End with only the top level open is ignored, so a stray kEnd cannot pop the list that
        // is returned.
        if (stack.size() > 1) stack.pop_back();
        break;
    }
  }
  // Popups still open when the lines run out are returned as they stand, with the children
  // gathered so far.
  return top;
}

}  // namespace EditorRes
