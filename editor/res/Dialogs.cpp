// The dialog templates: every control in reading order with its text.

#include "ResourceTables.h"

namespace EditorRes {
namespace {

using K = ItemKind;

// An item's literal text is not shown as it stands: DialogItemText reads it back through the
// string table under DialogTextKey(dialog, id).
constexpr DialogItemRes Ctl(UINT id, ItemKind kind, const char* text = nullptr) { return {id, kind, text}; }
// Like Ctl but with the last flag set; here it marks axis letters, a bare percentage and similar
// texts.
constexpr DialogItemRes Fixed(UINT id, ItemKind kind, const char* text) { return {id, kind, text, 0, 0, true}; }
// A control whose text is another string-table entry's.
constexpr DialogItemRes Ref(UINT id, ItemKind kind, UINT key) { return {id, kind, nullptr, key}; }
// `forId` names the control the label belongs to, which DialogLabelFor searches; forId 0 ties the
// label to no control.
constexpr DialogItemRes Label(UINT id, UINT forId, const char* text, bool fixed = false) {
  return {id, K::Label, text, 0, forId, fixed};
}

// The shared OK and Cancel items take their text from string-table entries, so every dialog shows
// the same two words.
constexpr DialogItemRes kOk = Ref(IDOK, K::DefaultButton, IDS_FW_OK);
constexpr DialogItemRes kCancel = Ref(IDCANCEL, K::Button, IDS_CANCEL);

// Label and group ids L1..L8 are consecutive from IDC_LABEL_FIRST and reused in every dialog. They
// only need to be unique within one dialog, because FindDialogItem returns the first item with a
// matching id.
constexpr UINT L1 = IDC_LABEL_FIRST, L2 = L1 + 1, L3 = L1 + 2, L4 = L1 + 3, L5 = L1 + 4, L6 = L1 + 5, L7 = L1 + 6,
               L8 = L1 + 7;

// The X, Y and Z fields of the value dialogs with their labels.
#define ZV_XYZ_FIELDS                                                                     \
  Label(L1, IDC_VALUE_X, "&X :", true), Ctl(IDC_VALUE_X, K::Edit),                       \
      Label(L2, IDC_VALUE_Y, "&Y :", true), Ctl(IDC_VALUE_Y, K::Edit),                   \
      Label(L3, IDC_VALUE_Z, "&Z :", true), Ctl(IDC_VALUE_Z, K::Edit)

const DialogItemRes kAbout[] = {
    Ctl(IDC_ABOUT_VERSION, K::Text),
    Ctl(IDC_ABOUT_COPYRIGHT, K::Text),
    kOk,
};

const DialogItemRes kAboutXvl[] = {
    Ctl(IDC_ABOUT_VERSION, K::Text),
    Ctl(IDC_ABOUT_COPYRIGHT, K::Text),
    Ctl(IDC_ABOUT_KIT_NOTICE, K::Text),
    kOk,
};

// The unit item takes its text from IDS_UNIT_MM, so that string's translation shows here too.
const DialogItemRes kShapeInfo[] = {
    Label(L1, IDC_INFO_CURSOR, "Cursor"),
    Ctl(IDC_INFO_CURSOR, K::Text),
    Label(L2, IDC_INFO_CENTER, "Center"),
    Ctl(IDC_INFO_CENTER, K::Text),
    Label(L3, IDC_INFO_SIZE, "Size"),
    Ctl(IDC_INFO_SIZE, K::Text),
    Ref(IDC_UNIT, K::Text, IDS_UNIT_MM),
};

const DialogItemRes kObjectList[] = {
    Ctl(IDC_OBJLIST_TREE, K::Tree),
};

const DialogItemRes kProgress[] = {
    Ctl(IDC_PROGRESS_TEXT, K::Text),
    Ctl(IDC_PROGRESS_BAR, K::Progress),
    Fixed(IDC_PROGRESS_PERCENT, K::Text, " 0%"),
    Ref(IDCANCEL, K::Button, IDS_CANCEL),
};

// The %s in the group text is a format marker; a translation must keep exactly the same markers or
// the catalogue check reports it.
const DialogItemRes kMoveObject[] = {
    Ctl(IDC_VALUE_GROUP, K::Group, "Object center coordinates(%s)"),
    ZV_XYZ_FIELDS,
    Ctl(IDC_MOVE_ABSOLUTE, K::Radio, "&Distance from origin point"),
    Ctl(IDC_MOVE_RELATIVE, K::Radio, "&Amount of movement from present position"),
    kOk,
    kCancel,
};

const DialogItemRes kMoveArea[] = {
    Ctl(IDC_VALUE_GROUP, K::Group, "Movement amount(%s)"),
    ZV_XYZ_FIELDS,
    kOk,
    kCancel,
};

const DialogItemRes kCoordinateEntry[] = {
    Ctl(IDC_INPUT_PROMPT, K::Text),
    Ctl(IDC_INPUT_VALUE, K::Edit),
    Ctl(IDC_UNIT, K::Text),
    kOk,
    kCancel,
};

// ZV_XYZ_FIELDS takes L1..L3, so the group here and the extra label of the scale dialog start at
// L4.
const DialogItemRes kRotateObject[] = {
    Ctl(IDC_ROTATE_IMAGE1, K::Image),
    Ctl(IDC_ROTATE_IMAGE2, K::Image),
    Ctl(L4, K::Group, "Rotation angle (degrees)"),
    ZV_XYZ_FIELDS,
    kOk,
    kCancel,
};

// DialogLabelFor finds "Scale" for IDC_SCALE_VALUE and "&Y :" for IDC_VALUE_Y.
const DialogItemRes kScaleObject[] = {
    Ctl(L4, K::Group, "Scale factor (%)"),
    ZV_XYZ_FIELDS,
    Label(L5, IDC_SCALE_VALUE, "Scale"),
    Ctl(IDC_SCALE_VALUE, K::Edit),
    Ctl(IDC_KEEP_RATIO, K::Check, "Keep XYZ ratio"),
    kOk,
    kCancel,
};

// The slider sits between the label and the percent edit, but the label names the edit, so the
// slider has no label of its own.
const DialogItemRes kReducePolygons[] = {
    Label(L1, IDC_REDUCE_COUNT, "Number of polygons :"),
    Ctl(IDC_REDUCE_COUNT, K::Text),
    Label(L2, IDC_REDUCE_PERCENT, "Reduction &rate (%) :"),
    Ctl(IDC_REDUCE_SLIDER, K::Slider),
    Ctl(IDC_REDUCE_PERCENT, K::Edit),
    Label(L3, IDC_REDUCE_TARGET, "&Target number of polygons :"),
    Ctl(IDC_REDUCE_TARGET, K::Edit),
    kOk,
    kCancel,
};

const DialogItemRes kPt2MeshOption[] = {
    Ctl(IDC_PT2MESH_IMAGE, K::Image),
    Label(L1, IDC_PT2MESH_GAP, "&Gap size :"),
    Ctl(IDC_PT2MESH_GAP, K::Slider),
    Label(L2, IDC_PT2MESH_DETAIL, "&Detail reproduction :"),
    Ctl(IDC_PT2MESH_DETAIL, K::Slider),
    Ctl(IDC_PT2MESH_SOLID, K::Check, "Make &solid"),
    Ctl(IDC_PT2MESH_ORIENTATION, K::Group, "Interpolation orientation"),
    Fixed(IDC_PT2MESH_X, K::Radio, "&X"),
    Fixed(IDC_PT2MESH_Y, K::Radio, "&Y"),
    Fixed(IDC_PT2MESH_Z, K::Radio, "&Z"),
    kOk,
    kCancel,
};

// Spells out its own texts; the cut-line dialog below borrows five of them by key.
const DialogItemRes kCutPlane[] = {
    Ctl(ID_CUT_MOVE, K::Radio, "&Move"),
    Ctl(ID_CUT_ROTATE, K::Radio, "&Rotate"),
    Ctl(ID_CUT_RESET, K::Button, "Reset"),
    Ctl(ID_CUT_FILL, K::Check, "&Fill cut plane"),
    Ctl(ID_CUT_PREVIEW, K::Button, "&Preview"),
    Ctl(ID_CUT_RUN, K::Button, "&Run"),
    Ctl(IDCANCEL, K::Button, "Exit"),
};

// Texts borrowed by key from the IDD_CUT_PLANE items, so one translation covers both dialogs; only
// the output button has its own text, and cancel reads "Exit" as in the plane dialog.
const DialogItemRes kCutLine[] = {
    Ref(ID_CUT_MOVE, K::Radio, DialogTextKey(IDD_CUT_PLANE, ID_CUT_MOVE)),
    Ref(ID_CUT_ROTATE, K::Radio, DialogTextKey(IDD_CUT_PLANE, ID_CUT_ROTATE)),
    Ref(ID_CUT_RESET, K::Button, DialogTextKey(IDD_CUT_PLANE, ID_CUT_RESET)),
    Ref(ID_CUT_PREVIEW, K::Button, DialogTextKey(IDD_CUT_PLANE, ID_CUT_PREVIEW)),
    Ctl(ID_EXPORT_CUT_LINE, K::Button, "&Output..."),
    Ref(IDCANCEL, K::Button, DialogTextKey(IDD_CUT_PLANE, IDCANCEL)),
};

// The Rough and Fine labels have forId 0; they caption the slider's ends, and DialogLabelFor never
// returns them.
const DialogItemRes kCurvedSurface[] = {
    Label(L1, IDC_CURVED_SLIDER, "&Shape :"),
    Label(L2, 0, "Rough"),
    Ctl(IDC_CURVED_SLIDER, K::Slider),
    Label(L3, 0, "Fine"),
    Ctl(IDC_CURVED_PREVIEW, K::Button, "&Preview"),
    Ref(IDC_CURVED_INFO_BUTTON, K::Button, IDS_SHOW_INFORMATION),
    kOk,
    kCancel,
    Ctl(IDC_CURVED_INFO_LINE, K::Line),
    Label(L4, IDC_CURVED_POINTS, "Control points :"),
    Ctl(IDC_CURVED_POINTS, K::Text),
    Label(L5, IDC_CURVED_EXPORT_KB, "Memory for output (KB) :"),
    Ctl(IDC_CURVED_EXPORT_KB, K::Text),
    Label(L6, IDC_CURVED_PREVIEW_KB, "Memory for preview (KB) :"),
    Ctl(IDC_CURVED_PREVIEW_KB, K::Text),
};

// Key (dialog, 0) is the dialog's title key in DialogTitle, so this group shows the separator
// dialog's own title.
const DialogItemRes kPGOption[] = {
    Ref(L1, K::Group, DialogTextKey(IDD_PG_OPTION, 0)),
    Ctl(IDC_SEP_COMMA, K::Radio, "&Comma"),
    Ctl(IDC_SEP_SPACE, K::Radio, "&Space"),
    Ctl(IDC_SEP_TAB, K::Radio, "&Tab"),
    kOk,
    kCancel,
};

// Borrows the file-format dialog's title for the first group, and the separator dialog's title and
// radio texts for the second, all by key.
const DialogItemRes kContourOption[] = {
    Ref(L1, K::Group, DialogTextKey(IDD_STL_OPTION, 0)),
    Ctl(IDC_CONTOUR_2D, K::Radio, "&2D Polyline DXF"),
    Ctl(IDC_CONTOUR_3D, K::Radio, "&3D Polyline DXF"),
    Ctl(IDC_CONTOUR_POINTS, K::Radio, "&Point Cloud"),
    Ref(IDC_SEPARATOR_GROUP, K::Group, DialogTextKey(IDD_PG_OPTION, 0)),
    Ref(IDC_SEP_COMMA, K::Radio, DialogTextKey(IDD_PG_OPTION, IDC_SEP_COMMA)),
    Ref(IDC_SEP_SPACE, K::Radio, DialogTextKey(IDD_PG_OPTION, IDC_SEP_SPACE)),
    Ref(IDC_SEP_TAB, K::Radio, DialogTextKey(IDD_PG_OPTION, IDC_SEP_TAB)),
    kOk,
    kCancel,
};

// The X, Y and Z column headings belong to no control. Each row label points only at its row's X
// field, so DialogLabelFor finds nothing for the Y and Z fields.
const DialogItemRes kCoordinates[] = {
    Label(L1, 0, "X", true),
    Label(L2, 0, "Y", true),
    Label(L3, 0, "Z", true),
    Label(L4, IDC_COORD1_X, "Coordinate 1 :"),
    Ctl(IDC_COORD1_X, K::Text),
    Ctl(IDC_COORD1_Y, K::Text),
    Ctl(IDC_COORD1_Z, K::Text),
    Label(L5, IDC_COORD2_X, "Coordinate 2 :"),
    Ctl(IDC_COORD2_X, K::Text),
    Ctl(IDC_COORD2_Y, K::Text),
    Ctl(IDC_COORD2_Z, K::Text),
    Label(L6, IDC_CURRENT_X, "Current :"),
    Ctl(IDC_CURRENT_X, K::Text),
    Ctl(IDC_CURRENT_Y, K::Text),
    Ctl(IDC_CURRENT_Z, K::Text),
    Label(L7, IDC_DIFF_X, "Difference :"),
    Ctl(IDC_DIFF_X, K::Text),
    Ctl(IDC_DIFF_Y, K::Text),
    Ctl(IDC_DIFF_Z, K::Text),
    Label(L8, IDC_COORD_LENGTH, "Length :"),
    Ctl(IDC_COORD_LENGTH, K::Text),
    Ctl(IDC_UNIT, K::Text),
};

const DialogItemRes kPageSetup[] = {
    Ctl(IDC_PAGE_POSITION_GROUP, K::Group, "Position(%s)"),
    Label(L1, IDC_PAGE_LEFT, "&Upper Left :"),
    Ctl(IDC_PAGE_LEFT, K::Edit),
    Ctl(IDC_PAGE_TOP, K::Edit),
    Label(L2, IDC_PAGE_WIDTH, "Si&ze :"),
    Ctl(IDC_PAGE_WIDTH, K::Edit),
    Ctl(IDC_PAGE_HEIGHT, K::Edit),
    Label(L3, IDC_PAGE_RIGHT, "Lower Right :"),
    Ctl(IDC_PAGE_RIGHT, K::Text),
    Ctl(IDC_PAGE_BOTTOM, K::Text),
    Ctl(IDC_PAGE_PAPER_GROUP, K::Group, "Paper Size(%s)"),
    Label(L4, IDC_PAGE_PAPER_WIDTH, "Width :"),
    Ctl(IDC_PAGE_PAPER_WIDTH, K::Text),
    Label(L5, IDC_PAGE_PAPER_LENGTH, "Length :"),
    Ctl(IDC_PAGE_PAPER_LENGTH, K::Text),
    Ctl(IDC_PAGE_FRAME, K::Frame),
    Ctl(IDC_PAGE_PRINTER_SETUP, K::Button, "&Printer Setup..."),
    Ctl(IDC_PAGE_PREVIEW, K::Button, "Pre&view..."),
    kOk,
    kCancel,
};

const DialogItemRes kPreference[] = {
    Label(L1, IDC_PREF_UNIT, "&Unit :"),
    Ctl(IDC_PREF_UNIT, K::DropList),
    Label(L2, IDC_PREF_UNDO_COUNT, "Undo &Count :"),
    Ctl(IDC_PREF_UNDO_COUNT, K::Edit),
    kOk,
    kCancel,
};

const DialogItemRes kViewOptions[] = {
    Label(L1, IDC_OPT_METHOD, "Drawing &Method :"),
    Ctl(IDC_OPT_METHOD, K::DropList),
    Ctl(L2, K::Group, "Colors"),
    Label(L3, IDC_OPT_WIRE_COLOR, "&Wire Frame :"),
    Ctl(IDC_OPT_WIRE_COLOR, K::Button),
    Label(L4, IDC_OPT_FACE_COLOR, "&Rendering :"),
    Ctl(IDC_OPT_FACE_COLOR, K::Button),
    Label(L5, IDC_OPT_BACK_TOP, "Background (&top) :"),
    Ctl(IDC_OPT_BACK_TOP, K::Button),
    Label(L6, IDC_OPT_BACK_BOTTOM, "Background (&bottom) :"),
    Ctl(IDC_OPT_BACK_BOTTOM, K::Button),
    kOk,
    kCancel,
};

const DialogItemRes kQmxOption[] = {
    Ctl(IDC_QMX_EXCLUDE_EMPTY, K::Check, "&Exclude empty scanning data"),
    Ctl(IDC_QMX_TRIANGULATE, K::Check, "&Triangular surface"),
    kOk,
    kCancel,
};

const DialogItemRes kQmjOption[] = {
    Ctl(L1, K::Group, "Data format"),
    Ctl(IDC_QMJ_SCAN, K::Radio, "&Scan data"),
    Ctl(IDC_QMJ_MESH, K::Radio, "&Polygon mesh data"),
    Ref(IDC_QMX_EXCLUDE_EMPTY, K::Check, DialogTextKey(IDD_QMX_OPTION, IDC_QMX_EXCLUDE_EMPTY)),
    Ref(IDC_QMX_TRIANGULATE, K::Check, DialogTextKey(IDD_QMX_OPTION, IDC_QMX_TRIANGULATE)),
    kOk,
    kCancel,
};

const DialogItemRes kStlOption[] = {
    Ref(L1, K::Group, DialogTextKey(IDD_STL_OPTION, 0)),
    Ctl(IDC_STL_TEXT, K::Radio, "&Text"),
    Ctl(IDC_STL_BINARY, K::Radio, "&Binary"),
    kOk,
    kCancel,
};

// The percent label follows its edit in reading order but still names it through forId.
const DialogItemRes kXvlExport[] = {
    Ctl(IDC_XVL_CURVED, K::Check, "&Create Curved Surface"),
    Ctl(IDC_XVL_REDUCE, K::Check, "&Reduce polygons"),
    Ctl(IDC_XVL_PERCENT, K::Edit),
    Label(L1, IDC_XVL_PERCENT, "%", true),
    kOk,
    kCancel,
};

const DialogItemRes kXvlImport[] = {
    Label(L1, IDC_XVL_DIVIDE, "Divide :"),
    Ctl(IDC_XVL_DIVIDE, K::Combo),
    Label(L2, IDC_XVL_TESSELLATE, "Tessellate :"),
    Ctl(IDC_XVL_TESSELLATE, K::Combo),
    Label(L3, IDC_XVL_TOLERANCE, "Tolerance :"),
    Ctl(IDC_XVL_TOLERANCE, K::Combo),
    kOk,
    kCancel,
};

// Each row gives the id, a literal title, a title key, whether the keyed text is a tip, and the
// items. Rows with a null title borrow another key: the second About box uses the first one's
// title, and the XVL import dialog uses the XVL export dialog's.
const DialogRes kDialogs[] = {
    {IDD_ABOUTBOX, "About Zelvane", 0, false, kAbout},
    {IDD_ABOUTBOX_XVL, nullptr, DialogTextKey(IDD_ABOUTBOX, 0), false, kAboutXvl},
    {IDD_SHAPE_INFO, nullptr, IDS_BAR_SHAPE_INFO, false, kShapeInfo},
    {IDD_OBJECT_LIST, "Object List", 0, false, kObjectList},
    {IDD_PROGRESS, nullptr, IDS_PROCESSING, false, kProgress},
    {IDD_MOVE_OBJECT, "Move Object", 0, false, kMoveObject},
    {IDD_MOVE_AREA, "Move selected area", 0, false, kMoveArea},
    {IDD_COORDINATE_ENTRY, "Coordinate Entry", 0, false, kCoordinateEntry},
    {IDD_ROTATE_OBJECT, "Object Rotation", 0, false, kRotateObject},
    {IDD_SCALE_OBJECT, "Enlarge/Reduce Object", 0, false, kScaleObject},
    {IDD_REDUCE_POLYGONS, "Reduce Polygons", 0, false, kReducePolygons},
    {IDD_PT2MESH_OPTION, "Polygonization Options", 0, false, kPt2MeshOption},
    {IDD_CUT_PLANE, "Cut at plane", 0, false, kCutPlane},
    {IDD_CUT_LINE, "Cut Line", 0, false, kCutLine},
    {IDD_CURVED_SURFACE, "Curved Surface", 0, false, kCurvedSurface},
    {IDD_CONTOUR_OPTION, "Cut Line Output Settings", 0, false, kContourOption},
    {IDD_COORDINATES, nullptr, ID_MODE_COORDINATES, true, kCoordinates},
    {IDD_PAGE_SETUP, "Page Setup", 0, false, kPageSetup},
    {IDD_PREFERENCE, "Preference", 0, false, kPreference},
    {IDD_VIEW_OPTIONS, "Options", 0, false, kViewOptions},
    {IDD_QMX_OPTION, "Tolvarex File", 0, false, kQmxOption},
    {IDD_QMJ_OPTION, "Tolvarex Project File", 0, false, kQmjOption},
    {IDD_PG_OPTION, "Separator", 0, false, kPGOption},
    {IDD_STL_OPTION, "File Format", 0, false, kStlOption},
    {IDD_XVL_EXPORT, "XVL Property", 0, false, kXvlExport},
    {IDD_XVL_IMPORT, nullptr, DialogTextKey(IDD_XVL_EXPORT, 0), false, kXvlImport},
};

#undef ZV_XYZ_FIELDS

}  // namespace

std::span<const DialogRes> Dialogs() { return kDialogs; }

const DialogRes* FindDialog(UINT id) { return FindById<DialogRes>(kDialogs, id); }

// Scans the items in order and returns the first with a matching id; null when the dialog or the
// item is unknown.
const DialogItemRes* FindDialogItem(UINT dialog, UINT item) {
  const DialogRes* d = FindDialog(dialog);
  if (d == nullptr) return nullptr;
  for (const auto& i : d->items)
    if (i.id == item) return &i;
  return nullptr;
}

std::string DialogTitle(UINT dialog) {
  const DialogRes* d = FindDialog(dialog);
  if (d == nullptr) return {};
  // The literal in the table is not what is returned; the text comes from the string table under
  // the dialog's key with item 0.
  if (d->title != nullptr) return LoadString(DialogTextKey(dialog, 0));
  // A dialog with neither a literal nor a key has no title.
  if (d->titleKey == 0) return {};
  std::string text = LoadString(d->titleKey);
  // A tip-style text keeps only the part after its last newline: for "Show
  // coordinates\nCoordinates" the title is "Coordinates"; text without a newline is kept whole.
  if (d->titleIsTip) {
    size_t nl = text.rfind('\n');
    if (nl != std::string::npos) text.erase(0, nl + 1);
  }
  return text;
}

std::string DialogItemText(UINT dialog, UINT item) {
  const DialogItemRes* i = FindDialogItem(dialog, item);
  if (i == nullptr) return {};
  // A literal item text is read back through DialogTextKey(dialog, item), and a borrowed key is
  // loaded as it stands. An item with neither, such as an edit field, has no text.
  if (i->text != nullptr) return LoadString(DialogTextKey(dialog, item));
  if (i->textKey != 0) return LoadString(i->textKey);
  return {};
}

std::string DialogLabelFor(UINT dialog, UINT control) {
  const DialogRes* d = FindDialog(dialog);
  // Control 0 is refused, so labels whose forId is 0 are never matched.
  if (d == nullptr || control == 0) return {};
  for (const auto& i : d->items)
    if (i.kind == ItemKind::Label && i.forId == control) return DialogItemText(dialog, i.id);
  return {};
}

}  // namespace EditorRes
