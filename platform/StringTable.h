#pragma once
// The string table: user-visible texts keyed by numeric id, English built in.
// A language pack may replace entries at start-up. Texts use %1 .. %9 as
// placeholders, filled by FormatString.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "Types.h"

// Application strings keep the numbers of the resource script.
enum : UINT {
  IDS_RESOURCE_ID = 108,  // "Zelvane Resource #0": identifies a matching language pack
  IDS_PROCESSING = 109,
  IDS_CANCEL = 110,
  IDS_PLEASE_WAIT = 116,
  IDS_TOO_MANY_POLYGONS = 171,  // the 16-bit limit of the LightWave and 3D Studio writers
};

// Texts that the layers below the editor show or write. Ids from 180 on
// were free in the resource script and were given to captions it left
// unnumbered. 124 ("Data is not correct") is shown no more: the message of
// a scanner file with a bad key value names the file
// (IDS_DATA_NOT_CORRECT_OF); a language pack that still carries 124 is read
// without it, and no other text takes the number.
enum : UINT {
  IDS_DXF_CREATED_BY = 113,    // comment line of an exported DXF file
  IDS_VRML_CREATED_BY = 119,   // comment line of an exported VRML file
  IDS_FILE_REQUIRED = 144,     // an outside mesh library is missing
  IDS_LOADING_TOLVAREX = 180,  // progress captions of the file bindings
  IDS_LOADING_DXF = 181,
  IDS_EXPORTING_DXF = 182,
  IDS_LOADING_STL = 183,
  IDS_EXPORTING_STL = 184,
  IDS_LOADING = 185,
  IDS_EXPORTING_POINT_CLOUD = 186,
  IDS_EXPORTING_VRML = 187,
  IDS_EXPORTING_3DMF = 188,
  IDS_FACET_CREATION_FAILED = 190,  // followed by the cause in parentheses
  IDS_CANNOT_INIT_DEVICE = 191,     // the rendering device could not start
  IDS_CANNOT_SELECT_ENGINE = 192,
  IDS_ALIGN_POINTS_UNUSABLE = 197,  // a reference point repeats another or lies on the line of two
};

// Texts the framework itself supplies under its own numbers.
enum : UINT {
  AFX_IDS_APP_TITLE = 57344,  // "Zelvane"
  AFX_IDS_UNTITLED = 61443,   // "Untitled"
};

// Framework texts live in a range of their own, above every resource id
// (the framework's own numbered texts sit at 0xF000 and up).
enum : UINT {
  IDS_FW_UNNAMED_FILE = 0x10000,
  IDS_FW_ERROR_TITLE,
  IDS_FW_MEMORY,
  IDS_FW_FILE_NONE,
  IDS_FW_FILE_GENERIC,
  IDS_FW_FILE_NOTFOUND,
  IDS_FW_FILE_BADPATH,
  IDS_FW_FILE_TOOMANYOPEN,
  IDS_FW_FILE_ACCESSDENIED,
  IDS_FW_FILE_INVALIDFILE,
  IDS_FW_FILE_REMOVECURRENT,
  IDS_FW_FILE_DIRFULL,
  IDS_FW_FILE_BADSEEK,
  IDS_FW_FILE_HARDIO,
  IDS_FW_FILE_SHARING,
  IDS_FW_FILE_LOCKING,
  IDS_FW_FILE_DISKFULL,
  IDS_FW_FILE_EOF,
  IDS_FW_ARCH_NONE,
  IDS_FW_ARCH_GENERIC,
  IDS_FW_ARCH_READONLY,
  IDS_FW_ARCH_ENDOFFILE,
  IDS_FW_ARCH_WRITEONLY,
  IDS_FW_ARCH_BADINDEX,
  IDS_FW_ARCH_BADCLASS,
  IDS_FW_ARCH_BADSCHEMA,
  IDS_FW_ARCH_BADFORMAT,
  IDS_FW_ASK_TO_SAVE,        // "Save changes to %1?"
  IDS_FW_PARSE_REAL,         // a field that needs a plain number
  IDS_FW_PARSE_REAL_RANGE,   // a number outside the field's range
  IDS_FW_OK,                 // button texts of message boxes and dialogs
  IDS_FW_YES,
  IDS_FW_NO,
  IDS_FW_PREVIEW_PRINT,      // the print preview's tool bar
  IDS_FW_PREVIEW_ZOOM_IN,
  IDS_FW_PREVIEW_ZOOM_OUT,
  IDS_FW_PREVIEW_CLOSE,
  IDS_FW_FILE_ISFOLDER,      // a folder where a file was meant
};

// Texts of the file readers that have no number of the resource script:
// what the user is told when a file was read only in part, or gave nothing.
// New texts go last: the language packs key them by number.
enum : UINT {
  IDS_READ_UP_TO_LINE = 0x10100,   // a text line that cannot be read ends the reading
  IDS_FACES_NOT_FINITE,            // faces left out for coordinates that are no finite number
  IDS_POINTS_NOT_FINITE,           // the same for the points of a point cloud
  IDS_STL_BINARY_WRONG_LENGTH,     // no text STL, and bytes that cannot be text
  IDS_DXF_NO_FACES,                // a DXF file without 3DFACE or SOLID entities
  IDS_STL_NO_ENDSOLID,             // a text STL file that ends inside a solid
  IDS_DXF_NO_EOF,                  // a DXF file that ends before its end group
  IDS_STL_TRAILING_BYTES,          // a binary STL file with a few bytes after its last triangle
  IDS_FILE_EMPTY,                  // a file of no bytes at all
  IDS_STL_FACETS_LEFT_OUT,         // text STL facets left out for a corner line that could not be read
  IDS_NOTHING_READ,                // a file that gave no facet and no point
  IDS_FACETS_DEGENERATE,           // facets left out for fewer than three distinct corners
  IDS_BIN3D_PRECISION,             // BIN3D facets that the file's whole thousandths collapse
  IDS_STL_BINARY_NO_COUNT,         // a binary STL file whose triangle count is 0
  IDS_STL_BINARY_CUT_SHORT,        // a binary STL file shorter than its triangle count
  IDS_STL_SURPLUS_CORNERS,         // text STL vertex lines beyond a facet's third
  IDS_PG_NO_POINTS,                // a point-cloud file without a line that holds a point
  IDS_DXF_FACES_NOT_READ,          // DXF faces passed over in blocks and in polyline meshes
  IDS_NOTHING_READ_UP_TO_LINE,     // a text line that cannot be read, and nothing read before it
  IDS_NOTHING_KEPT,                // a file whose faces or points were all left out
  IDS_ZVX_CUT_SHORT,               // a native file that ends before its object count
  IDS_ZVX_CUT_SHORT_NOTHING,       // the same before any object was read
  IDS_ZVX_BAD_RECORD,              // a native object record that is damaged, after objects were read
  IDS_ZVX_BAD_RECORD_NOTHING,      // the same before any
  IDS_NOTHING_KEPT_UP_TO_LINE,     // a text line that cannot be read, and the facets before it all left out
  IDS_ZVX_MORE_THAN_COUNTED,       // a native file with bytes after the records it counts
  IDS_ZVX_MORE_THAN_COUNTED_NOTHING,  // the same, and no object read
  IDS_BIN3D_BAD_BLOCK,             // a BIN3D block that does not read, after objects were read
  IDS_BIN3D_BAD_BLOCK_NOTHING,     // the same before any
  IDS_DXF_NO_EOF_NO_FACES,         // a DXF file that ends before its end group and before any face
  IDS_DXF_NO_EOF_NOTHING_KEPT,     // the same after faces that could not be added
  IDS_UNKNOWN_FILE_TYPE_OF,        // an Open of a file of no known type, naming the file
  IDS_ZVX_NAMED_RECORD,            // a native record as a message names it: its number and its name
  IDS_ZVX_ENDS_IN_RECORD,          // a native record that runs past the end of the file, after objects were read
  IDS_ZVX_ENDS_IN_RECORD_NOTHING,  // the same before any
  IDS_DATA_NOT_CORRECT_OF,         // an old scanner line with a bad key value, naming the file
  IDS_ZVX_BAD_START,               // a native record that does not begin as one, where, after objects were read
  IDS_ZVX_BAD_START_NOTHING,       // the same before any
  IDS_ZVX_TRAILING_BYTES,          // a native file with bytes after its last record that are no record
  IDS_ZVX_TRAILING_BYTES_NOTHING,  // the same, and no object read
  IDS_ZVX_FACETS_DEGENERATE,       // native facets left out for fewer than three distinct corners, in one record
  IDS_ZVX_FACETS_DEGENERATE_MANY,  // the same in several records
};

// Texts of the XVL exchange that have no number of the resource script: a
// failed export or import, naming the XVL file.
enum : UINT {
  IDS_XVL_EXPORT_FAILED = 0x10200,
  IDS_XVL_IMPORT_FAILED,
};

// Texts of the model's calls into the outside mesh libraries that have no
// number of the resource script.
enum : UINT {
  IDS_NO_SURFACE_FROM_POINTS = 0x10300,  // re-polygonizing found no surface along the axis
};

// Texts of the rendering library that have no number of the resource
// script: a picture or a printed page that could not be drawn.
enum : UINT {
  IDS_DRAW_NO_MEMORY = 0x10400,
  IDS_PRINT_NO_MEMORY,
};

// Texts of the progress and the views that have no number of the resource
// script.
enum : UINT {
  IDS_PROGRESS_CANCELLED = 0x10500,  // the status after the user cancelled a long operation
  IDS_SCREEN_PERSPECTIVE,            // the titles of the quad view's screens
  IDS_SCREEN_TOP,
  IDS_SCREEN_FRONT,
  IDS_SCREEN_SIDE,
  IDS_LANGUAGE_CODE,                 // the language of the texts ("en", "de", "zh_CN"): the toolkit's own follow it
};

// The vertex limits of the LightWave and 3D Studio writers (their polygon
// limit is text 171), which have no number of the resource script.
enum : UINT {
  IDS_LWO_TOO_MANY_VERTICES = 0x10600,
  IDS_3DS_TOO_MANY_VERTICES,
};

struct StringEntry {
  UINT id;
  const char* text;
  // The same in every language: names, identifiers and text written into
  // files, which language packs take over as they are.
  bool fixed = false;
};

// The text of `id`, or an empty string when the table has none.
std::string LoadString(UINT id);
bool HasString(UINT id);

// The built-in (English) table, whatever replacements are in force.
// Modules that bring texts of their own (the editor's resources) add them
// once at start-up; nothing is added when an id is already built in or
// appears twice in `entries`, and the call returns FALSE.
BOOL RegisterBuiltInStrings(const StringEntry* entries, size_t count);
std::string LoadBuiltInString(UINT id);
bool IsBuiltInString(UINT id);
// Every built-in entry, in ascending id order.
std::vector<StringEntry> GetBuiltInStrings();

// Adds or replaces entries (a language pack, or a module's own strings).
void RegisterStrings(std::initializer_list<StringEntry> entries);
void SetString(UINT id, std::string text);
// Drops every replacement and returns to the built-in English table.
void ResetStringTable();

// The %1 .. %9 placeholders and printf conversions ("%s", "%.1f") of a
// text, in order of appearance; "%%" and a lone "%" are not markers.
// A translation must carry the same markers as the built-in text.
std::vector<std::string> FormatMarkers(std::string_view text);
bool SameFormatMarkers(std::string_view a, std::string_view b);

// Replaces %1 .. %9 with the arguments; a placeholder without an argument
// is left as it is, and "%%" stays two characters, as the framework does.
std::string FormatString(std::string_view pattern, std::initializer_list<std::string_view> args);
std::string FormatStringId(UINT id, std::initializer_list<std::string_view> args);
