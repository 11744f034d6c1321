/*
 * Looks up user-visible texts by numeric id in one table shared by the whole process, and checks
 * and fills the markers those texts carry. The table has two layers behind one mutex: built-in
 * entries, seeded from the English list and extended by RegisterBuiltInStrings, and overrides set
 * by RegisterStrings or SetString. LoadString prefers an override and falls back to the built-in
 * text. ResetStringTable clears only the overrides. FormatMarkers and SameFormatMarkers let a
 * translation be checked against the built-in text. FormatString then replaces %1 .. %9
 * positionally.
 */
#include "StringTable.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// English texts built into the program.
const StringEntry kEnglish[] = {
    {IDS_RESOURCE_ID, "Zelvane Resource #0", true},
    {IDS_PROCESSING, "Processing"},
    {IDS_CANCEL, "Cancel"},
    {IDS_PLEASE_WAIT, "Please wait"},
    {IDS_TOO_MANY_POLYGONS, "Cannot output because the number of polygons exceeds 65,536."},
    {IDS_LWO_TOO_MANY_VERTICES, "Cannot output because the number of vertices exceeds 65,536."},
    {IDS_3DS_TOO_MANY_VERTICES, "Cannot output because the number of vertices exceeds 65,535."},
    {IDS_ALIGN_POINTS_UNUSABLE,
     "The three reference points of an object must be different points that do not lie on one line."},
    {AFX_IDS_UNTITLED, "Untitled"},

    {IDS_FW_UNNAMED_FILE, "an unnamed file"},
    {IDS_FW_ERROR_TITLE, "Error"},
    {IDS_FW_MEMORY, "Out of memory."},
    {IDS_FW_FILE_NONE, "No error occurred."},
    {IDS_FW_FILE_GENERIC, "An unexpected error occurred while accessing %1."},
    {IDS_FW_FILE_NOTFOUND, "%1 was not found."},
    {IDS_FW_FILE_BADPATH, "%1 contains an incorrect path."},
    {IDS_FW_FILE_TOOMANYOPEN, "Could not open %1 because there are too many open files."},
    {IDS_FW_FILE_ACCESSDENIED, "Access to %1 was denied."},
    {IDS_FW_FILE_INVALIDFILE, "An incorrect file handle was associated with %1."},
    {IDS_FW_FILE_REMOVECURRENT, "Could not remove %1 because it is the current directory."},
    {IDS_FW_FILE_DIRFULL, "Could not create %1 because the directory is full."},
    {IDS_FW_FILE_BADSEEK, "Seek failed on %1."},
    {IDS_FW_FILE_HARDIO, "A hardware I/O error was reported while accessing %1."},
    {IDS_FW_FILE_SHARING, "A sharing violation occurred while accessing %1."},
    {IDS_FW_FILE_LOCKING, "A locking violation occurred while accessing %1."},
    {IDS_FW_FILE_DISKFULL, "Disk full while accessing %1."},
    {IDS_FW_FILE_EOF, "An attempt was made to access %1 past its end."},
    {IDS_FW_ARCH_NONE, "No error occurred."},
    {IDS_FW_ARCH_GENERIC, "An unexpected error occurred while reading %1."},
    {IDS_FW_ARCH_READONLY, "An attempt was made to write to %1 while it was open for reading."},
    {IDS_FW_ARCH_ENDOFFILE, "An attempt was made to read past the end of %1."},
    {IDS_FW_ARCH_WRITEONLY, "An attempt was made to read from %1 while it was open for writing."},
    {IDS_FW_ARCH_BADINDEX, "%1 has a bad format."},
    {IDS_FW_ARCH_BADCLASS, "%1 contains an unexpected object."},
    {IDS_FW_ARCH_BADSCHEMA, "%1 contains an incorrect schema."},
    {IDS_FW_ARCH_BADFORMAT, "%1 has a bad format."},

    {IDS_DXF_CREATED_BY, "DXF file created by %1", true},
    {IDS_VRML_CREATED_BY, "#VRML file created by %1", true},
    {IDS_FILE_REQUIRED, "File required by %1 not found. Please Reinstall."},
    {IDS_LOADING_TOLVAREX, "Loading Tolvarex file"},
    {IDS_LOADING_DXF, "Loading DXF file"},
    {IDS_EXPORTING_DXF, "Exporting to DXF"},
    {IDS_LOADING_STL, "Loading STL file"},
    {IDS_EXPORTING_STL, "Exporting to STL"},
    {IDS_LOADING, "Loading..."},
    {IDS_EXPORTING_POINT_CLOUD, "Exporting to Point Cloud"},
    {IDS_EXPORTING_VRML, "Exporting to VRML"},
    {IDS_EXPORTING_3DMF, "Exporting to 3DMF"},
    {IDS_FACET_CREATION_FAILED, "Failed to create facets."},
    {IDS_CANNOT_INIT_DEVICE, "Cannot initialize Device"},
    {IDS_CANNOT_SELECT_ENGINE, "Cannot select DrawEngine"},
    {AFX_IDS_APP_TITLE, "Zelvane", true},
    {IDS_FW_ASK_TO_SAVE, "Save changes to %1?"},
    {IDS_FW_PARSE_REAL, "Please enter a number."},
    {IDS_FW_PARSE_REAL_RANGE, "Please enter a number between %1 and %2."},
    {IDS_FW_OK, "OK"},
    {IDS_FW_YES, "&Yes"},
    {IDS_FW_NO, "&No"},
    {IDS_FW_PREVIEW_PRINT, "&Print..."},
    {IDS_FW_PREVIEW_ZOOM_IN, "Zoom &In"},
    {IDS_FW_PREVIEW_ZOOM_OUT, "Zoom &Out"},
    {IDS_FW_PREVIEW_CLOSE, "&Close"},
    {IDS_FW_FILE_ISFOLDER, "%1 is a folder, not a file."},

    {IDS_READ_UP_TO_LINE, "Line %2 of %1 could not be read. The file was read only up to that line."},
    {IDS_FACES_NOT_FINITE, "Faces of %1 left out because their coordinates are not finite numbers: %2."},
    {IDS_POINTS_NOT_FINITE, "Points of %1 left out because their coordinates are not finite numbers: %2."},
    {IDS_STL_BINARY_WRONG_LENGTH,
     "%1 looks like a binary STL file, but its length does not match the number of triangles in its header. "
     "Nothing was added."},
    {IDS_DXF_NO_FACES, "No 3DFACE or SOLID was found in %1. Nothing was added."},
    {IDS_STL_NO_ENDSOLID,
     "%1 ends before \"endsolid\" and may be incomplete. The facets read up to its end were kept."},
    {IDS_DXF_NO_EOF,
     "%1 ends before its \"EOF\" group and may be incomplete. The faces read up to its end were kept."},
    {IDS_STL_TRAILING_BYTES,
     "The triangles that the header of the binary STL file %1 counts were read (%3); the bytes after the last of "
     "them (%2) were ignored."},
    {IDS_FILE_EMPTY, "%1 is empty."},
    {IDS_STL_FACETS_LEFT_OUT,
     "Facets of %1 left out because a line in them could not be read: %2, the first beginning at line %3."},
    {IDS_NOTHING_READ, "No facet and no point could be read from %1. Nothing was added."},
    {IDS_FACETS_DEGENERATE, "Facets of %1 left out because their corners lie on fewer than three distinct points: %2."},
    {IDS_BIN3D_PRECISION,
     "Facets written whose corners fall on fewer than three distinct points of the file, which keeps coordinates in "
     "whole thousandths of a unit: %1 of %2. Reading the file leaves them out. The model's units are too small for "
     "this format; scale the model up before exporting it."},
    {IDS_STL_BINARY_NO_COUNT,
     "The header of the binary STL file %1 counts no triangles. The triangles that its length holds were read: %2."},
    {IDS_STL_BINARY_CUT_SHORT,
     "The binary STL file %1 is shorter than the number of triangles its header counts (%2) and may be incomplete. "
     "The whole triangles it holds were read: %3."},
    {IDS_STL_SURPLUS_CORNERS,
     "Vertex lines of %1 beyond the third of a facet, passed over: %2, the first at line %3."},
    {IDS_PG_NO_POINTS,
     "No line of %1 holds a point: three numbers separated by commas, blanks or tabs. Nothing was added."},
    {IDS_DXF_FACES_NOT_READ,
     "Faces of %1 that were not read: %2. In blocks after the first: %3; in polyface or polygon meshes: %4."},
    {IDS_NOTHING_READ_UP_TO_LINE, "Line %2 of %1 could not be read, and no facet came before it. Nothing was added."},
    {IDS_NOTHING_KEPT, "No facet and no point of %1 could be kept. Nothing was added."},
    {IDS_ZVX_CUT_SHORT,
     "%1 ends before the objects its header counts (%2) and may be incomplete. Whole objects read before its end: "
     "%4."},
    {IDS_ZVX_CUT_SHORT_NOTHING,
     "%1 ends before the objects its header counts (%2) and may be incomplete. Nothing was added."},
    {IDS_ZVX_BAD_RECORD, "Object %3 of %2 in %1 is damaged. Objects read before it: %4."},
    {IDS_ZVX_BAD_RECORD_NOTHING, "Object %3 of %2 in %1 is damaged. Nothing was added."},
    {IDS_NOTHING_KEPT_UP_TO_LINE,
     "Line %2 of %1 could not be read, and no facet before it could be kept. Nothing was added."},
    {IDS_ZVX_MORE_THAN_COUNTED,
     "%1 holds more than the objects its header counts (%2); the rest could not be read. Objects read: %4."},
    {IDS_ZVX_MORE_THAN_COUNTED_NOTHING,
     "%1 holds more than the objects its header counts (%2); the rest could not be read. Nothing was added."},
    {IDS_BIN3D_BAD_BLOCK, "Block %3 of %1 is damaged or cut short. Objects read before it: %4."},
    {IDS_BIN3D_BAD_BLOCK_NOTHING, "Block %3 of %1 is damaged or cut short. Nothing was added."},
    {IDS_DXF_NO_EOF_NO_FACES,
     "%1 ends before its \"EOF\" group, and no 3DFACE or SOLID came before its end. Nothing was added."},
    {IDS_DXF_NO_EOF_NOTHING_KEPT,
     "%1 ends before its \"EOF\" group and may be incomplete, and none of the faces before its end could be added. "
     "Nothing was added."},
    {IDS_UNKNOWN_FILE_TYPE_OF, "Unknown file type: %1"},
    {IDS_ZVX_NAMED_RECORD, "%1 (\"%2\")"},
    {IDS_ZVX_ENDS_IN_RECORD,
     "Object %3 of %2 in %1 runs past the end of the file: the file is cut short or the object is damaged. Objects "
     "read before it: %4."},
    {IDS_ZVX_ENDS_IN_RECORD_NOTHING,
     "Object %3 of %2 in %1 runs past the end of the file: the file is cut short or the object is damaged. Nothing "
     "was added."},
    {IDS_DATA_NOT_CORRECT_OF, "Data is not correct: %1"},
    {IDS_ZVX_BAD_START,
     "Object %3 of %2 in %1 is damaged at its start (byte offset %5). Objects read before it: %4."},
    {IDS_ZVX_BAD_START_NOTHING, "Object %3 of %2 in %1 is damaged at its start (byte offset %5). Nothing was added."},
    {IDS_ZVX_TRAILING_BYTES,
     "%1 holds bytes after its last object that belong to no object; they were left out: %5. Objects read: %4."},
    {IDS_ZVX_TRAILING_BYTES_NOTHING,
     "%1 holds bytes after its last object that belong to no object; they were left out: %5. Nothing was added."},
    {IDS_ZVX_FACETS_DEGENERATE,
     "Object %3 of %2 in %1 holds facets whose corners lie on fewer than three distinct points; they were left out: "
     "%4."},
    {IDS_ZVX_FACETS_DEGENERATE_MANY,
     "Objects of %1 hold facets whose corners lie on fewer than three distinct points; they were left out: %4. "
     "Objects that held them: %5, the first object %3 of %2."},
    {IDS_PROGRESS_CANCELLED, "Cancelled."},
    {IDS_SCREEN_PERSPECTIVE, "Perspective"},
    {IDS_SCREEN_TOP, "Top"},
    {IDS_SCREEN_FRONT, "Front"},
    {IDS_SCREEN_SIDE, "Side"},
    {IDS_LANGUAGE_CODE, "en"},
    {IDS_XVL_EXPORT_FAILED, "The XVL file %1 could not be written."},
    {IDS_XVL_IMPORT_FAILED, "The XVL file %1 could not be read."},
    {IDS_NO_SURFACE_FROM_POINTS,
     "No surface can be made from the points of the selected objects along the chosen axis. The objects are left "
     "as they were."},
    {IDS_DRAW_NO_MEMORY, "The picture could not be drawn for lack of memory."},
    {IDS_PRINT_NO_MEMORY, "The page could not be printed for lack of memory."},
};

// builtIn keeps whole StringEntry values, so its texts stay const char* pointers into their
// owners' storage. overrides keeps owned copies in std::string. Every member function of the file
// takes lock before touching either map.
struct Table {
  std::mutex lock;
  std::map<UINT, StringEntry> builtIn;    // English, with the texts modules added
  std::map<UINT, std::string> overrides;  // a language pack and other replacements
  Table() {
    for (const auto& e : kEnglish) builtIn[e.id] = e;
  }
  // Overrides win over built-in entries. A built-in text has no std::string to point at, so it is
  // copied into the caller's scratch. The returned pointer is then valid only while scratch lives
  // and, for an override, while the lock is held.
  const std::string* Find(UINT id, std::string& scratch) const {
    auto o = overrides.find(id);
    if (o != overrides.end()) return &o->second;
    auto b = builtIn.find(id);
    if (b == builtIn.end()) return nullptr;
    scratch = b->second.text;
    return &scratch;
  }
};

// A function-local static, built on the first call with initialisation that C++ makes thread-safe,
// so the English entries exist before any lookup.
Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

// The text is copied out while the lock is held, because the pointer from Find may refer into
// overrides. An id in neither layer gives an empty string, the same as an override whose text is
// empty.
std::string LoadString(UINT id) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  std::string scratch;
  const std::string* text = t.Find(id, scratch);
  return text ? *text : std::string();
}

// True if either layer has the id. An override counts even where no built-in text exists for it.
bool HasString(UINT id) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  return t.overrides.count(id) != 0 || t.builtIn.count(id) != 0;
}

// All or nothing: entries are first collected into a separate map, so a failure at any entry
// leaves builtIn unchanged. An entry fails for a null text, for an id already built in, or for an
// id repeated within entries. A count of 0 returns TRUE and adds nothing. Only the pointers are
// kept, so the texts must outlive the table.
BOOL RegisterBuiltInStrings(const StringEntry* entries, size_t count) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  std::map<UINT, StringEntry> added;
  for (size_t i = 0; i < count; ++i) {
    const StringEntry& e = entries[i];
    if (e.text == nullptr || t.builtIn.count(e.id) != 0 || !added.emplace(e.id, e).second) return FALSE;
  }
  // The keys of added are checked to be disjoint from builtIn, so merge moves every node and
  // leaves added empty.
  t.builtIn.merge(added);
  return TRUE;
}

// Reads the built-in layer only, so a language pack's replacement never shows here. This is what
// translations are compared against.
std::string LoadBuiltInString(UINT id) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.builtIn.find(id);
  return it == t.builtIn.end() ? std::string() : std::string(it->second.text);
}

bool IsBuiltInString(UINT id) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  return t.builtIn.count(id) != 0;
}

// std::map iterates in key order, which gives the ascending id order the header promises.
// Overrides are not included.
std::vector<StringEntry> GetBuiltInStrings() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  std::vector<StringEntry> out;
  out.reserve(t.builtIn.size());
  for (const auto& [id, e] : t.builtIn) out.push_back(e);
  return out;
}

// The fixed flag of each entry is not looked at here. Every text is copied into overrides, and a
// later entry with the same id replaces an earlier one, both within one call and across calls.
void RegisterStrings(std::initializer_list<StringEntry> entries) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  for (const auto& e : entries) t.overrides[e.id] = e.text;
}

// Replaces only the override layer, so LoadBuiltInString still returns the English text.
void SetString(UINT id, std::string text) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  t.overrides[id] = std::move(text);
}

// Entries added with RegisterBuiltInStrings stay, because they live in builtIn.
void ResetStringTable() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  t.overrides.clear();
}

// The loop stops one short of the end, so a '%' as the last character is never a marker. After
// "%%" the index skips the second '%', so it cannot start a marker. A '%' followed by a digit 1 to
// 9 is always a two-character placeholder. Anything else is parsed as a printf conversion of
// flags, width, precision, length and a conversion letter. Without a letter, nothing is recorded
// and scanning resumes at the next character.
std::vector<std::string> FormatMarkers(std::string_view text) {
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    char d = text[i + 1];
    if (d == '%') {
      ++i;
      continue;
    }
    // Only one digit is taken, so "%10" is the placeholder "%1" followed by a plain "0".
    // FormatString reads it the same way.
    if (d >= '1' && d <= '9') {
      out.emplace_back(text.substr(i, 2));
      ++i;
      continue;
    }
    // flags, width, precision, length, conversion
    size_t j = i + 1;
    while (j < text.size() && std::strchr("-+ #0", text[j]) != nullptr) ++j;
    while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    // A '.' with no digits after it is still taken as a precision, so "%.f" is a marker.
    if (j < text.size() && text[j] == '.') {
      ++j;
      while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j]))) ++j;
    }
    while (j < text.size() && std::strchr("hlLqjzt", text[j]) != nullptr) ++j;
    // Example: "%-8.3lf" passes the flag '-', width 8, precision .3 and length 'l', then ends at
    // 'f' and is kept whole. Setting i to j lets the loop's ++i resume after the letter.
    if (j < text.size() && std::strchr("diouxXeEfFgGaAcspn", text[j]) != nullptr) {
      out.emplace_back(text.substr(i, j - i + 1));
      i = j;
    }
  }
  return out;
}

// Numbered placeholders are sorted before comparison, so "%2 of %1" matches "%1 ... %2". Their
// counts must still agree, so "%1 %1" differs from "%1". Printf conversions are compared in their
// order of appearance.
bool SameFormatMarkers(std::string_view a, std::string_view b) {
  // Placeholders may change their order in a translation; printf
  // conversions may not, since they are filled by position.
  auto split = [](std::string_view text, std::vector<std::string>& numbered, std::vector<std::string>& printf) {
    for (auto& m : FormatMarkers(text)) {
      bool isNumbered = m.size() == 2 && m[1] >= '1' && m[1] <= '9';
      (isNumbered ? numbered : printf).push_back(std::move(m));
    }
    std::sort(numbered.begin(), numbered.end());
  };
  std::vector<std::string> na, pa, nb, pb;
  split(a, na, pa);
  split(b, nb, pb);
  return na == nb && pa == pb;
}

std::string FormatString(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  out.reserve(pattern.size() + 32);
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    if (c == '%' && i + 1 < pattern.size()) {
      char d = pattern[i + 1];
      if (d >= '1' && d <= '9') {
        size_t n = static_cast<size_t>(d - '1');
        // n is zero-based: "%1" takes args[0]. With two arguments, "%3" fails this test and both
        // of its characters are copied through.
        if (n < args.size()) {
          out.append(args.begin()[n]);
          ++i;
          continue;
        }
      }
    }
    out.push_back(c);
  }
  return out;
}

// An id with no text gives an empty pattern and so an empty result, whatever the arguments.
std::string FormatStringId(UINT id, std::initializer_list<std::string_view> args) {
  return FormatString(LoadString(id), args);
}
