#include "StringTable.h"

#include <map>
#include <mutex>

namespace {

// English texts built into the program.
const StringEntry kEnglish[] = {
    {IDS_RESOURCE_ID, "Zelvane Resource #0"},
    {IDS_PROCESSING, "Processing"},
    {IDS_CANCEL, "Cancel"},
    {IDS_PLEASE_WAIT, "Please wait"},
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

    {IDS_READ_UP_TO_LINE, "Line %1 of the file could not be read. The file was read only up to that line."},
    {IDS_FACES_NOT_FINITE, "%1 faces were left out: their coordinates are not finite numbers."},
    {IDS_POINTS_NOT_FINITE, "%1 points were left out: their coordinates are not finite numbers."},
    {IDS_STL_BINARY_WRONG_LENGTH,
     "The file looks like a binary STL file, but its length does not match the number of triangles in its header."},
    {IDS_DXF_NO_FACES, "No 3DFACE or SOLID was found in the file."},
};

struct Table {
  std::mutex lock;
  std::map<UINT, std::string> texts;
  Table() { Reset(); }
  void Reset() {
    texts.clear();
    for (const auto& e : kEnglish) texts[e.id] = e.text;
  }
};

Table& TheTable() {
  static Table table;
  return table;
}

}  // namespace

std::string LoadString(UINT id) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  auto it = t.texts.find(id);
  return it == t.texts.end() ? std::string() : it->second;
}

bool HasString(UINT id) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  return t.texts.count(id) != 0;
}

void RegisterStrings(std::initializer_list<StringEntry> entries) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  for (const auto& e : entries) t.texts[e.id] = e.text;
}

void SetString(UINT id, std::string text) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  t.texts[id] = std::move(text);
}

void ResetStringTable() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> g(t.lock);
  t.Reset();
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

std::string FormatStringId(UINT id, std::initializer_list<std::string_view> args) {
  return FormatString(LoadString(id), args);
}
