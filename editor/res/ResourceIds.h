#pragma once
// Every resource id of the editor: commands, strings, controls, menus, tool
// bars, accelerators, bitmaps, cursors, icons and dialogs. The numbers are
// those of the resource script, with one exception: wx keeps the ids 4999 to
// 5999 for itself (its stock buttons and file-history items live there), so
// the few commands numbered 5000-5999 are moved to 7000-7999 here, keeping
// their last three digits. Command prompts are strings under the command's id.
//
// The texts that the layers below the editor use have their ids in
// platform/StringTable.h, which this header includes.

#include "platform/Messages.h"     // IDOK, IDCANCEL: the dialogs' OK and Cancel buttons
#include "platform/StringTable.h"  // UINT and the core's string ids

// The private place of an id from the wx-reserved range.
constexpr UINT WxSafeId(UINT id) { return id >= 4999 && id <= 5999 ? id + 2000 : id; }

// ---------------------------------------------------------------------------
// Commands (menu items, tool-bar buttons, accelerators, internal messages)
enum : UINT {
  // File and application
  ID_FILE_IMPORT = 2000,  // replaced by the Import popup at start-up
  ID_IMPORT_ZELVANE = 2001,
  ID_IMPORT_TOLVAREX = 2002,
  ID_IMPORT_DXF = 2003,
  ID_IMPORT_STL = 2004,
  ID_IMPORT_POINT_CLOUD = 2005,  // hidden: the context menu with Space held
  ID_IMPORT_XVL = 2006,          // appended only when Pelorix is bound
  ID_FILE_EXPORT = 3000,         // replaced by the Export popup at start-up
  ID_EXPORT_DXF = 3001,
  ID_EXPORT_VRML = 3002,
  ID_EXPORT_STL = 3003,
  ID_EXPORT_3DMF = 3004,
  ID_EXPORT_BMP = 3005,
  ID_EXPORT_POINT_CLOUD = 3006,
  ID_EXPORT_CUT_LINE = 3007,  // the cut-line panel's Output button
  ID_EXPORT_IGES = 3008,      // sent when the patch picking ends
  ID_EXPORT_OBJ = 3009,
  ID_EXPORT_LWO = 3010,
  ID_EXPORT_3DS = 3011,
  ID_EXPORT_XVL = 3012,  // appended only when Pelorix is bound
  ID_FILE_RUN_PLAYER = 3013,
  ID_APP_PREFERENCE = 32811,
  ID_FILE_NEW = 57600,
  ID_FILE_OPEN = 57601,
  ID_FILE_SAVE = 57603,
  ID_FILE_SAVE_AS = 57604,
  ID_FILE_PAGE_SETUP = 57605,
  ID_FILE_PRINT = 57607,
  ID_FILE_PRINT_DIRECT = 57608,
  ID_FILE_PRINT_PREVIEW = 57609,
  ID_FILE_MRU_FILE1 = 57616,  // the ten recent files: 57616 to 57625
  ID_FILE_MRU_LAST = 57625,
  ID_APP_ABOUT = 57664,
  ID_APP_EXIT = 57665,
  ID_HELP_INDEX = 57666,
  ID_NEXT_PANE = 57680,
  ID_PREV_PANE = 57681,

  // Edit
  ID_EDIT_CLEAR = 57632,  // Erase
  ID_EDIT_COPY = 57634,   // the clipboard keys: accelerators without a handler
  ID_EDIT_CUT = 57635,
  ID_EDIT_PASTE = 57637,
  ID_EDIT_UNDO = 57643,
  ID_EDIT_REDO = 57644,
  ID_EDIT_MOVE_OBJECT = 32774,
  ID_EDIT_ROTATE_OBJECT = 32775,
  ID_EDIT_SCALE_OBJECT = 32776,
  ID_EDIT_MOVE_AREA = 32777,
  ID_EDIT_REPOLYGONIZE = 32781,
  ID_EDIT_REDUCE_POLYGONS = 32842,
  ID_EDIT_SMOOTHING = 32889,
  ID_EDIT_TEST = 32899,           // hidden "Test!"
  ID_EDIT_TRIANGLE_MESH = 32912,  // hidden "Make Triangle Mesh"
  ID_EDIT_PARTING_LINE = 32924,
  ID_EDIT_CUT_SURFACE = 32927,
  ID_EDIT_UNDO_DEFORM = 7011,  // 5011 in the resource script; hidden
  ID_EDIT_LEVEL_X = 7100,      // 5100
  ID_EDIT_LEVEL_Y = 7101,      // 5101
  ID_EDIT_LEVEL_Z = 7102,      // 5102

  // Tool modes
  ID_MODE_SELECT_OBJECT = 6000,
  ID_MODE_SELECT_RECT = 6001,
  ID_MODE_SELECT_POLYGON = 6002,
  ID_MODE_ROTATE = 6003,
  ID_MODE_MOVE = 6004,
  ID_MODE_ENLARGE = 6005,
  ID_MODE_UNISCALE = 6006,
  ID_MODE_MOVE_AREA = 6007,
  ID_MODE_ALIGN = 6008,
  ID_MODE_MERGE = 6009,  // no mode: always disabled
  ID_MODE_REVERSE = 6010,
  ID_MODE_ROTATE_EYE = 6011,
  ID_MODE_MOVE_EYE = 6012,
  ID_MODE_ZOOM = 6013,
  ID_MODE_COORDINATES = 6014,
  ID_MODE_PATCH_RANGE = 6015,  // the Export popup's IGES item
  ID_MODE_VERTEX_INFO = 6016,  // hidden

  // View
  ID_VIEW_PERSPECTIVE = 4000,
  ID_VIEW_TOP = 4001,
  ID_VIEW_FRONT = 4002,
  ID_VIEW_SIDE = 4003,
  ID_VIEW_SHARED = 4004,
  ID_VIEW_POINT_CLOUD = 7000,  // 5000 in the resource script
  ID_VIEW_WIRE_FRAME = 7001,   // 5001
  ID_VIEW_HIDE_LINES = 7002,   // 5002
  ID_VIEW_RENDERING = 7003,    // 5003
  ID_VIEW_OBJECT_LIST = 32782,
  ID_VIEW_FIT = 32791,
  ID_VIEW_OBJECT_INFO = 32843,  // hidden "Show Object Info."
  ID_VIEW_GLOBAL = 32850,
  ID_VIEW_LOCAL = 32851,
  ID_VIEW_EDGE_LINES = 32854,  // hidden
  ID_VIEW_OPTIONS = 32909,
  ID_VIEW_DIVIDE_LINES = 32914,  // hidden
  ID_VIEW_ORIGINAL = 32916,
  ID_VIEW_SHAPE_INFO = 32923,  // also the shape information bar's control id
  ID_VIEW_TOOLBAR = 59392,     // also the Standard tool bar's control id
  ID_VIEW_STATUS_BAR = 59393,  // also the status bar's control id
  ID_VIEW_EDITVIEW_BAR = 59396,  // also the Edit/View tool bar's control id

  // Select
  ID_SELECT_ENTIRE_AREA = 32772,
  ID_SELECT_INVERT = 32773,
  ID_SELECT_ALL = 32867,
  ID_SELECT_PREV = 32869,  // Alt+P
  ID_SELECT_NEXT = 32870,  // Alt+N

  // Cut-plane panels
  ID_CUT_RESET = 1033,
  ID_CUT_RUN = 32926,
  ID_CUT_MOVE = 32929,
  ID_CUT_ROTATE = 32930,
  ID_CUT_FILL = 32931,
  ID_CUT_PREVIEW = 32932,
  ID_EXPORT_CUT_LINE_PANEL = 32933,  // the Export popup's Cut-line item

  // Sent inside the editor, never shown
  ID_VIEW_SELECTION_CHANGED = 32784,
  ID_CUT_CLOSED = 32928,
  ID_UNIT_CHANGED = 32934,
};

// ---------------------------------------------------------------------------
// Strings of the editor (the core's are in platform/StringTable.h)
enum : UINT {
  IDS_PLAYER_NOT_FOUND = 111,
  IDS_PLAYER_NOT_EXE = 112,
  IDS_PAGE_SETUP_BUTTON = 130,  // the print preview's Page Setup button
  IDS_ALIGN_FIRST = 135,
  IDS_ALIGN_NEXT = 136,
  IDS_PATCH_CORNER = 138,
  IDS_OK_QUESTION = 142,
  IDS_CONTINUE_RANGE = 143,
  IDS_LEVEL_PROMPT = 146,
  IDS_REDUCED_FROM_TO = 150,
  IDS_REDUCTION_RATE = 151,
  IDS_BAR_STANDARD = 153,
  IDS_BAR_EDITVIEW = 154,
  IDS_BAR_SHAPE_INFO = 155,
  IDS_UNIT_MM = 156,
  IDS_UNIT_INCH = 157,
  IDS_TIP_MOVE_AREA = 159,
  IDS_TIP_RESIZE_AREA = 160,
  IDS_METHOD_SOFTWARE = 161,
  IDS_METHOD_OPENGL = 162,
  IDS_METHOD_DIRECT3D = 163,
  IDS_ORDINAL_1ST = 164,  // 164 to 167: "1st" to "4th"
  IDS_ORDINAL_2ND = 165,
  IDS_ORDINAL_3RD = 166,
  IDS_ORDINAL_4TH = 167,
  IDS_CANNOT_SAVE_DATA = 168,
  IDS_SHOW_INFORMATION = 172,
  IDS_HIDE_INFORMATION = 173,
  IDS_XVL_ITEM = 175,
  IDS_OBJECT_INFO = 189,  // the Show Object Info. box, %1 to %4 the counts
  IDS_PATCH_CORNERS_UNUSABLE = 198,  // a patch corner repeats another or lies on the line of two
  IDS_TESS_QUICK = 210,   // 210 to 214: tessellation modes 0 to 4
  IDS_TESS_DEFAULT = 211,
  IDS_TESS_PRECISE = 212,
  IDS_TESS_ABSTRACT = 213,
  IDS_TESS_ANALYTIC = 214,
  IDS_TOLERANCE_NONE = 220,
  IDS_NO_PRINTER = 250,  // the page setup without a printer
  IDS_REPLACE_FILE = 258,  // a save name completed by the editor names a file that exists
  IDS_FILTER_OPEN = 900,  // file-dialog filters: "name|pattern|" pairs
  IDS_FILTER_ZELVANE = 901,
  IDS_FILTER_TOLVAREX = 902,
  IDS_FILTER_DXF = 903,
  IDS_FILTER_VRML = 904,
  IDS_FILTER_STL = 905,
  IDS_FILTER_3DMF = 907,
  IDS_FILTER_BMP = 908,
  IDS_FILTER_POINT_CLOUD = 909,
  IDS_FILTER_IGES = 910,
  IDS_FILTER_OBJ = 911,
  IDS_FILTER_LWO = 912,
  IDS_FILTER_3DS = 913,
  IDS_FILTER_XVL = 915,
  AFX_IDS_IDLEMESSAGE = 57345,        // "Ready"
  AFX_IDS_OPENFILE = 61440,           // "Open"
  AFX_IDS_ALLFILTER = 61442,          // "All Files (*.*)"
  AFX_IDP_COMMAND_FAILURE = 61705,    // "Command failed."
  AFX_IDP_PARSE_INT = 61712,          // "Please enter an integer."
  AFX_IDP_PARSE_INT_RANGE = 61714,    // "Please enter an integer between %1 and %2."
};

// ---------------------------------------------------------------------------
// Resources of the main frame: menu bar, accelerators, Standard tool bar,
// application icon and document string all share 128.
enum : UINT {
  IDR_MAINFRAME = 128,
  IDR_DOCTYPE = 129,  // the document icon (the association's DefaultIcon)
  IDR_EDITVIEW = 133,  // the Edit/View tool bar
  IDR_CONTEXT_MENU = 144,
  IDR_EXPORT_MENU = 155,
  IDR_IMPORT_MENU = 156,
};

// Bitmaps
enum : UINT {
  IDB_SPLASH = 102,
  IDB_ROTATE_AXES = 138,     // the rotation dialog's picture (16-pixel images)
  IDB_PT2MESH = 150,         // the polygonization dialog's picture (100 pixels)
  IDB_OBJLIST_STATES = 155,  // object list check boxes: none, off, on, mixed (13 pixels)
  IDB_OBJLIST_ITEMS = 156,   // object list images: document, hidden, shown, mixed (13 pixels)
};

// Icons (besides IDR_MAINFRAME and IDR_DOCTYPE)
enum : UINT {
  IDI_CUT_MOVE = 157,
  IDI_CUT_ROTATE = 158,
};

// Cursors of the tool modes
enum : UINT {
  IDCUR_ALIGN_1_1 = 104,  // align: object, point
  IDCUR_MOVE = 135,
  IDCUR_REVERSE = 147,
  IDCUR_CUT_ROTATE = 158,
  IDCUR_CUT_MOVE = 159,
  IDCUR_MOVE_EYE = 174,
  IDCUR_ROTATE_EYE = 234,
  IDCUR_ROTATE = 1013,
  IDCUR_ENLARGE = 1014,
  IDCUR_UNISCALE = 1015,
  IDCUR_ZOOM = 1016,
  IDCUR_ALIGN_1_2 = 1017,
  IDCUR_ALIGN_1_3 = 1018,
  IDCUR_ALIGN_2_1 = 1019,
  IDCUR_ALIGN_2_2 = 1020,
  IDCUR_ALIGN_2_3 = 1021,
};

// ---------------------------------------------------------------------------
// Dialog templates
enum : UINT {
  IDD_ABOUTBOX = 100,
  IDD_SHAPE_INFO = 103,  // the shape information bar
  IDD_OBJECT_LIST = 107,
  IDD_PROGRESS = 108,
  IDD_MOVE_OBJECT = 131,
  IDD_PREFERENCE = 132,
  IDD_COORDINATE_ENTRY = 134,
  IDD_PAGE_SETUP = 135,
  IDD_QMX_OPTION = 136,
  IDD_PT2MESH_OPTION = 144,
  IDD_REDUCE_POLYGONS = 149,
  IDD_STL_OPTION = 151,
  IDD_CUT_PLANE = 154,
  IDD_XVL_IMPORT = 206,
  IDD_XVL_EXPORT = 208,
  IDD_COORDINATES = 312,
  IDD_VIEW_OPTIONS = 313,
  IDD_CURVED_SURFACE = 325,
  IDD_PG_OPTION = 326,
  IDD_CUT_LINE = 327,
  IDD_ROTATE_OBJECT = 328,
  IDD_SCALE_OBJECT = 329,
  IDD_MOVE_AREA = 330,
  IDD_CONTOUR_OPTION = 331,
  IDD_QMJ_OPTION = 332,
  IDD_ABOUTBOX_XVL = 333,  // the About box with the kit's notice
  IDD_PREVIEW_TOOLBAR = 30723,  // the print preview's bar (texts: IDS_FW_PREVIEW_*, IDS_PAGE_SETUP_BUTTON)
};

// ---------------------------------------------------------------------------
// Controls. Numbers repeat between dialogs; each name says where it lives.
// IDOK (1) and IDCANCEL (2) are the OK and Cancel buttons of every dialog.
enum : UINT {
  IDC_PAGE_PREVIEW = 3,  // Page Setup's "Preview..." button: ends the dialog with 3

  IDC_ABOUT_VERSION = 1002,
  IDC_ABOUT_COPYRIGHT = 1003,
  IDC_ABOUT_KIT_NOTICE = 1007,

  IDC_UNIT = 1002,  // "mm" or "inch" beside the values (103, 134, 312)
  IDC_INFO_CURSOR = 1025,
  IDC_INFO_CENTER = 1026,
  IDC_INFO_SIZE = 1027,

  IDC_OBJLIST_TREE = 1058,

  IDC_PROGRESS_BAR = 1003,
  IDC_PROGRESS_PERCENT = 1004,
  IDC_PROGRESS_TEXT = 1005,

  IDC_INPUT_VALUE = 1000,
  IDC_INPUT_PROMPT = 1001,
  IDC_VALUE_X = 1004,
  IDC_VALUE_Y = 1005,
  IDC_VALUE_Z = 1006,
  IDC_MOVE_ABSOLUTE = 1010,
  IDC_MOVE_RELATIVE = 1011,
  IDC_VALUE_GROUP = 1027,  // "Object center coordinates(%s)", "Movement amount(%s)"
  IDC_SCALE_VALUE = 1010,
  IDC_KEEP_RATIO = 1011,
  IDC_ROTATE_IMAGE1 = 1062,
  IDC_ROTATE_IMAGE2 = 1063,

  IDC_REDUCE_SLIDER = 1015,
  IDC_REDUCE_PERCENT = 1017,
  IDC_REDUCE_COUNT = 1018,
  IDC_REDUCE_TARGET = 1019,

  IDC_PT2MESH_SOLID = 1038,
  IDC_PT2MESH_GAP = 1041,
  IDC_PT2MESH_DETAIL = 1042,
  IDC_PT2MESH_X = 1045,
  IDC_PT2MESH_Y = 1046,
  IDC_PT2MESH_Z = 1047,
  IDC_PT2MESH_ORIENTATION = 1048,
  IDC_PT2MESH_IMAGE = 1052,

  IDC_CURVED_EXPORT_KB = 1034,
  IDC_CURVED_PREVIEW_KB = 1035,
  IDC_CURVED_SLIDER = 1161,
  IDC_CURVED_PREVIEW = 1170,
  IDC_CURVED_INFO_BUTTON = 1171,
  IDC_CURVED_INFO_LINE = 1172,
  IDC_CURVED_POINTS = 1176,

  IDC_CONTOUR_2D = 1013,
  IDC_CONTOUR_3D = 1014,
  IDC_CONTOUR_POINTS = 1015,
  IDC_SEPARATOR_GROUP = 1019,
  IDC_SEP_COMMA = 1188,
  IDC_SEP_SPACE = 1189,
  IDC_SEP_TAB = 1190,

  IDC_COORD1_X = 1144,
  IDC_COORD1_Y = 1145,
  IDC_COORD1_Z = 1146,
  IDC_COORD_LENGTH = 1147,
  IDC_COORD2_X = 1148,
  IDC_COORD2_Y = 1149,
  IDC_COORD2_Z = 1150,
  IDC_CURRENT_X = 1151,
  IDC_CURRENT_Y = 1152,
  IDC_CURRENT_Z = 1153,
  IDC_DIFF_X = 1154,
  IDC_DIFF_Y = 1155,
  IDC_DIFF_Z = 1156,

  IDC_PAGE_FRAME = 1020,
  IDC_PAGE_LEFT = 1021,
  IDC_PAGE_TOP = 1022,
  IDC_PAGE_WIDTH = 1023,
  IDC_PAGE_HEIGHT = 1024,
  IDC_PAGE_POSITION_GROUP = 1027,
  IDC_PAGE_PAPER_GROUP = 1028,
  IDC_PAGE_PRINTER_SETUP = 1031,
  IDC_PAGE_PAPER_WIDTH = 1032,
  IDC_PAGE_PAPER_LENGTH = 1033,
  IDC_PAGE_RIGHT = 1034,
  IDC_PAGE_BOTTOM = 1035,

  IDC_PREF_UNIT = 1012,
  IDC_PREF_UNDO_COUNT = 1037,

  IDC_OPT_METHOD = 1020,
  IDC_OPT_FACE_COLOR = 1021,
  IDC_OPT_BACK_TOP = 1022,
  IDC_OPT_WIRE_COLOR = 1023,
  IDC_OPT_BACK_BOTTOM = 1024,

  IDC_QMX_TRIANGULATE = 1005,
  IDC_QMX_EXCLUDE_EMPTY = 1006,
  IDC_QMJ_SCAN = 1061,
  IDC_QMJ_MESH = 1062,
  IDC_STL_TEXT = 1191,
  IDC_STL_BINARY = 1192,
  IDC_XVL_CURVED = 1032,
  IDC_XVL_REDUCE = 1033,
  IDC_XVL_PERCENT = 1189,
  IDC_XVL_DIVIDE = 1111,
  IDC_XVL_TESSELLATE = 1112,
  IDC_XVL_TOLERANCE = 1113,

  // Labels and group boxes that have no control id of their own are keyed
  // from here on, per dialog; they are never used as window ids.
  IDC_LABEL_FIRST = 1901,
  IDC_LABEL_LAST = 1949,
};
