#pragma once
// Small bridges between the resources and wx: texts, menus built from the
// menu tables, the accelerator table, images from the resource folder.

#include <wx/accel.h>
#include <wx/bitmap.h>
#include <wx/menu.h>
#include <wx/string.h>

#include <string>
#include <vector>

#include "platform/Types.h"

namespace EditorRes {
struct MenuItem;
}

// The toolkit takes menu and tool ids below 32767 only: the commands
// numbered above (the framework's from 57344, the editor's from 32767) get
// a place of their own below it; CmdId turns an event's id back.
constexpr int WxId(UINT id) {
  return id >= 57344 && id <= 61951   ? static_cast<int>(id - 57344 + 26000)
         : id >= 32767 && id <= 33278 ? static_cast<int>(id - 32767 + 24000)
                                      : static_cast<int>(id);
}
constexpr UINT CmdId(int wxId) {
  return wxId >= 26000 && wxId <= 30607   ? static_cast<UINT>(wxId - 26000 + 57344)
         : wxId >= 24000 && wxId <= 24511 ? static_cast<UINT>(wxId - 24000 + 32767)
                                          : static_cast<UINT>(wxId);
}

inline wxString Wx(const std::string& s) { return wxString::FromUTF8(s.c_str()); }
inline std::string Std(const wxString& s) { return std::string(s.utf8_str()); }
// A string of the table in the current language.
wxString WxString(UINT id);

// The items of a menu resource appended to `menu` (popups as submenus).
void AppendMenuItems(wxMenu* menu, UINT menuId, int popupIndex = -1);
// The same for items at hand.
void AppendMenuItems(wxMenu* menu, const std::vector<EditorRes::MenuItem>& items);
// The menu bar of IDR_MAINFRAME.
wxMenuBar* CreateMainMenuBar();
// Accelerator table 128.
wxAcceleratorTable CreateAcceleratorTable();
// The command of a key with modifiers, or 0.
UINT AcceleratorCommand(int keyCode, bool ctrl, bool shift, bool alt);

// An image of the resource folder; an empty bitmap when it cannot be read.
wxBitmap LoadResourceBitmap(const std::string& path);

// The toolkit's file-dialog wildcard from a "name|pattern|..." filter:
// each pattern also in upper case, since file names here are case
// sensitive.
wxString FileDialogWildcard(const std::string& filter);
