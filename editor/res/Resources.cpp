// Registration of the editor's texts in the string table, and the lookups
// that read them back in the current language.

#include <mutex>

#include "ResourceTables.h"

namespace EditorRes {
namespace {

// Builds one list for a single RegisterBuiltInStrings call: editor strings and command prompts
// under their own ids, then menu and dialog texts under MenuTextKey and DialogTextKey. Entries
// with a nullptr text are skipped, and the call's BOOL is returned as is.
BOOL RegisterAll() {
  std::vector<StringEntry> all;
  for (const auto& e : EditorStringTable()) all.push_back(e);
  for (const auto& c : CommandTable())
    if (c.prompt != nullptr) all.push_back({c.id, c.prompt});
  for (const auto& menu : Menus())
    for (const auto& line : menu.lines)
      if (line.text != nullptr) all.push_back({MenuTextKey(menu.id, line.id), line.text, line.fixed});
  for (const auto& dialog : Dialogs()) {
    // A dialog's title takes item 0, which is why its items are numbered from 1.
    if (dialog.title != nullptr) all.push_back({DialogTextKey(dialog.id, 0), dialog.title});
    for (const auto& item : dialog.items)
      if (item.text != nullptr) all.push_back({DialogTextKey(dialog.id, item.id), item.text, item.fixed});
  }
  return RegisterBuiltInStrings(all.data(), all.size());
}

}  // namespace

BOOL InitResources() {
  static std::once_flag once;
  static BOOL result = FALSE;
  // call_once runs RegisterAll a single time, even when callers race. Every later call returns
  // that first result and registers nothing.
  std::call_once(once, [] { result = RegisterAll(); });
  return result;
}

std::span<const CommandRes> Commands() { return CommandTable(); }

const CommandRes* FindCommand(UINT id) { return FindById(CommandTable(), id); }

// Only the text before the first '\n' is kept, or the whole text when there is none. For example,
// "Create\nNew" gives "Create".
std::string CommandPrompt(UINT id) {
  std::string text = LoadString(id);
  size_t nl = text.find('\n');
  if (nl != std::string::npos) text.erase(nl);
  return text;
}

// The tip is the text after the last '\n', so "a\nb\nc" gives "c". Text without '\n' has no tip
// and gives an empty string.
std::string CommandTip(UINT id) {
  std::string text = LoadString(id);
  size_t nl = text.rfind('\n');
  return nl == std::string::npos ? std::string() : text.substr(nl + 1);
}

}  // namespace EditorRes
