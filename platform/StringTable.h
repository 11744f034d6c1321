#pragma once
// The string table: user-visible texts keyed by numeric id, English built in.
// A language pack may replace entries at start-up. Texts use %1 .. %9 as
// placeholders, filled by FormatString.

#include <initializer_list>
#include <string>
#include <string_view>

#include "Types.h"

// Application strings keep the numbers of the resource script.
enum : UINT {
  IDS_RESOURCE_ID = 108,  // "Zelvane Resource #0": identifies a matching language pack
  IDS_PROCESSING = 109,
  IDS_CANCEL = 110,
  IDS_PLEASE_WAIT = 116,
};

// Texts the framework itself supplies under its own numbers.
enum : UINT {
  AFX_IDS_UNTITLED = 61443,  // "Untitled"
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
};

// Texts of the file readers that have no number of the resource script:
// what the user is told when a file was read only in part.
enum : UINT {
  IDS_READ_UP_TO_LINE = 0x10100,   // a text line that cannot be read ends the reading
  IDS_FACES_NOT_FINITE,            // faces left out for coordinates that are no finite number
  IDS_POINTS_NOT_FINITE,           // the same for the points of a point cloud
  IDS_STL_BINARY_WRONG_LENGTH,     // no text STL, and bytes that cannot be text
  IDS_DXF_NO_FACES,                // a DXF file without 3DFACE or SOLID entities
};

struct StringEntry {
  UINT id;
  const char* text;
};

// The text of `id`, or an empty string when the table has none.
std::string LoadString(UINT id);
bool HasString(UINT id);

// Adds or replaces entries (a language pack, or a module's own strings).
void RegisterStrings(std::initializer_list<StringEntry> entries);
void SetString(UINT id, std::string text);
// Drops every replacement and returns to the built-in English table.
void ResetStringTable();

// Replaces %1 .. %9 with the arguments; a placeholder without an argument
// is left as it is, and "%%" stays two characters, as the framework does.
std::string FormatString(std::string_view pattern, std::initializer_list<std::string_view> args);
std::string FormatStringId(UINT id, std::initializer_list<std::string_view> args);
