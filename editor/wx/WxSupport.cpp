/*
 * Builds wx menus, the main menu bar and the accelerator table from the editor's resource tables,
 * loads PNG images and turns resource filters into file-dialog wildcards. AppendItems walks the
 * resource menu items recursively, passing every command id through WxId so that it fits the
 * toolkit's id range and giving it the check or radio kind that the command table marks. The
 * accelerator list is read both ways: whole into a table, or one key at a time by
 * AcceleratorCommand.
 */
#include "WxSupport.h"

#include <wx/image.h>

#include <cctype>
#include <vector>

#include "editor/core/CommandTable.h"
#include "editor/res/Resources.h"
#include "platform/StringTable.h"

wxString WxString(UINT id) { return Wx(LoadString(id)); }

namespace {

// Each popup becomes a new submenu, filled by recursion before it is appended, so nested popups
// keep their depth.
void AppendItems(wxMenu* menu, const std::vector<EditorRes::MenuItem>& items) {
  for (const auto& item : items) {
    switch (item.kind) {
      case EditorRes::MenuKind::Separator:
        menu->AppendSeparator();
        break;
      case EditorRes::MenuKind::Command: {
        // The update handlers check the items that show a mark; the
        // toolkit refuses to check any other.
        const MenuMark mark = CommandMenuMark(item.id);
        const wxItemKind kind = mark == MenuMark::Radio   ? wxITEM_RADIO
                                : mark == MenuMark::Check ? wxITEM_CHECK
                                                          : wxITEM_NORMAL;
        menu->Append(WxId(item.id), Wx(item.text), Wx(EditorRes::CommandPrompt(item.id)), kind);
        break;
      }
      case EditorRes::MenuKind::Popup: {
        auto* sub = new wxMenu;
        AppendItems(sub, item.children);
        menu->AppendSubMenu(sub, Wx(item.text));
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

void AppendMenuItems(wxMenu* menu, const std::vector<EditorRes::MenuItem>& items) { AppendItems(menu, items); }

void AppendMenuItems(wxMenu* menu, UINT menuId, int popupIndex) {
  std::vector<EditorRes::MenuItem> items = EditorRes::LoadMenu(menuId);
  // A popup index picks one top-level entry and appends only its children; an index past the end
  // appends nothing, e.g. index 3 of a three-entry menu.
  if (popupIndex >= 0) {
    if (popupIndex >= static_cast<int>(items.size())) return;
    AppendItems(menu, items[static_cast<size_t>(popupIndex)].children);
    return;
  }
  AppendItems(menu, items);
}

wxMenuBar* CreateMainMenuBar() {
  auto* bar = new wxMenuBar;
  for (const auto& popup : EditorRes::LoadMenu(IDR_MAINFRAME)) {
    // Only popups become bar menus; a separator or command at the top level is skipped.
    if (popup.kind != EditorRes::MenuKind::Popup) continue;
    auto* menu = new wxMenu;
    AppendItems(menu, popup.children);
    bar->Append(menu, Wx(popup.text));
  }
  return bar;
}

wxAcceleratorTable CreateAcceleratorTable() {
  std::vector<wxAcceleratorEntry> entries;
  for (const auto& a : EditorRes::Accelerators()) {
    int flags = 0;
    if (a.flags & EditorRes::kAccelCtrl) flags |= wxACCEL_CTRL;
    if (a.flags & EditorRes::kAccelShift) flags |= wxACCEL_SHIFT;
    if (a.flags & EditorRes::kAccelAlt) flags |= wxACCEL_ALT;
    entries.emplace_back(flags, a.key, WxId(a.command));
  }
  return wxAcceleratorTable(static_cast<int>(entries.size()), entries.data());
}

UINT AcceleratorCommand(int keyCode, bool ctrl, bool shift, bool alt) {
  // Lower-case letters are compared in upper case, so 'a' finds an entry for 'A'; the first entry
  // with that key and exactly the same three modifiers wins.
  if (keyCode >= 'a' && keyCode <= 'z') keyCode = std::toupper(keyCode);
  for (const auto& a : EditorRes::Accelerators()) {
    if (a.key != keyCode) continue;
    if (((a.flags & EditorRes::kAccelCtrl) != 0) != ctrl) continue;
    if (((a.flags & EditorRes::kAccelShift) != 0) != shift) continue;
    if (((a.flags & EditorRes::kAccelAlt) != 0) != alt) continue;
    return a.command;
  }
  return 0;
}

wxBitmap LoadResourceBitmap(const std::string& path) {
  if (path.empty()) return wxBitmap();
  wxImage image;
  // A missing file or a failed PNG decode both give the empty bitmap.
  if (!wxFileExists(Wx(path)) || !image.LoadFile(Wx(path), wxBITMAP_TYPE_PNG)) return wxBitmap();
  return wxBitmap(image);
}

wxString FileDialogWildcard(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Splits on '|'; a trailing bar adds no empty part, since the loop ends at the string's size:
  // "Mesh|*.stl|" gives "Mesh" and "*.stl".
  while (start < filter.size()) {
    size_t bar = filter.find('|', start);
    if (bar == std::string::npos) bar = filter.size();
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  std::string out;
  // Parts are read as name and pattern pairs; an odd last name is dropped and an empty name ends
  // the list. "*.stl" becomes "*.stl;*.STL", while "*" or an already upper-case pattern stays
  // single.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty()) break;
    std::string pattern = parts[i + 1];
    std::string upper;
    for (char c : pattern) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper != pattern && pattern != "*") pattern += ";" + upper;
    if (!out.empty()) out += "|";
    out += parts[i] + "|" + pattern;
  }
  return Wx(out);
}
