#pragma once
// The editor's resources as data: the string table's editor part, command
// prompts, menus, accelerators, tool bars, dialog texts, and the image files
// of bitmaps, tool-bar buttons, cursors and icons. Every text is looked up in
// the string table, so a language pack changes all of them at once.
//
// Menu and dialog texts live in the string table under keys of their own
// (MenuTextKey, DialogTextKey); strings and command prompts under their ids.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ResourceIds.h"

namespace EditorRes {

// Adds the editor's English texts to the built-in string table. Call once at
// start-up, before a language pack is used; later calls do nothing. FALSE
// when the tables are inconsistent (a key given twice).
BOOL InitResources();

// Keys of menu and dialog texts in the string table. Menus and dialogs are
// numbered below 4096, items below 65536; item 0 of a dialog is its title.
constexpr UINT kMenuTextBase = 0x10000000;
constexpr UINT kDialogTextBase = 0x20000000;
constexpr UINT MenuTextKey(UINT menu, UINT item) { return kMenuTextBase | (menu << 16) | item; }
constexpr UINT DialogTextKey(UINT dialog, UINT item) { return kDialogTextBase | (dialog << 16) | item; }

// Keys of popup menus inside a menu: kPopupKey + 1, + 2, ...
constexpr UINT kPopupKey = 0xFF00;

// ---------------------------------------------------------------------------
// Commands. `prompt` is the command's string: "status-bar prompt\ntool tip";
// nullptr for the commands the editor sends itself.
struct CommandRes {
  UINT id;
  const char* name;
  const char* prompt;
};
std::span<const CommandRes> Commands();
const CommandRes* FindCommand(UINT id);
// In the current language: the prompt (before the first "\n") and the tip
// (after the last "\n", also the title of the export file dialogs and the
// text of the hidden context-menu items).
std::string CommandPrompt(UINT id);
std::string CommandTip(UINT id);

// ---------------------------------------------------------------------------
// Menus: the menu bar (IDR_MAINFRAME) and the popups IDR_CONTEXT_MENU,
// IDR_EXPORT_MENU, IDR_IMPORT_MENU, each of which has one submenu.
enum class MenuKind : uint8_t { Command, Separator, Popup, End };
struct MenuLineRes {  // one line of a menu, popups closed by an End line
  MenuKind kind;
  UINT id;           // the command; a popup's key (kPopupKey + n)
  const char* text;  // English, with "&" mnemonic and "\t" accelerator
  bool fixed = false;
  UINT textFrom = 0;  // instead of a text: the key of another menu's text
};
struct MenuRes {
  UINT id;
  std::span<const MenuLineRes> lines;
};
std::span<const MenuRes> Menus();

// A menu in the current language, ready to be built into the toolkit's menu.
struct MenuItem {
  MenuKind kind = MenuKind::Command;  // Command, Separator or Popup
  UINT id = 0;
  std::string text;
  std::vector<MenuItem> children;  // of a popup
};
// The items of the menu (for the menu bar: its popups). Empty when unknown.
std::vector<MenuItem> LoadMenu(UINT menuId);

// ---------------------------------------------------------------------------
// Accelerator table 128, one for all languages. Keys are wx key codes:
// letters as their upper-case ASCII codes, and the named keys below.
enum AccelFlags : uint8_t { kAccelCtrl = 1, kAccelShift = 2, kAccelAlt = 4 };
enum AccelKey : int { kKeyBack = 8, kKeyDelete = 127, kKeyF6 = 345, kKeyInsert = 322 };
struct AcceleratorRes {
  uint8_t flags;
  int key;
  UINT command;
};
std::span<const AcceleratorRes> Accelerators();
// "Ctrl+Shift+A", "Del", "Shift+F6": the form menu texts show after "\t".
std::string AcceleratorText(const AcceleratorRes& accel);

// ---------------------------------------------------------------------------
// Tool bars: buttons by command id in order, 0 for a separator. Each
// button's image is ToolButtonPath(command), its tip CommandTip(command).
struct ToolBarRes {
  UINT id;
  UINT controlId;
  UINT titleString;
  std::span<const UINT> buttons;
};
std::span<const ToolBarRes> ToolBars();
const ToolBarRes* FindToolBar(UINT id);

// ---------------------------------------------------------------------------
// Dialogs: the controls of each template in reading order, with their
// texts. Dialogs are built in code with sizers; these give what they show.
enum class ItemKind : uint8_t {
  Label,          // static text naming `forId`
  Group,          // group box
  Button,
  DefaultButton,
  Check,
  Radio,
  Edit,
  Text,           // read-only value the dialog fills in
  Slider,
  DropList,       // drop-down list without typing
  Combo,
  Tree,
  Progress,
  Image,          // static picture (bitmap or icon)
  Line,           // horizontal separator
  Frame,          // area the dialog paints itself
};
struct DialogItemRes {
  UINT id;
  ItemKind kind;
  const char* text = nullptr;  // English; nullptr: none, or taken from textKey
  UINT textKey = 0;            // the text is this string-table entry's
  UINT forId = 0;              // a label: the control it names
  bool fixed = false;          // the same in every language
};
struct DialogRes {
  UINT id;
  const char* title;  // English; nullptr: taken from titleKey
  UINT titleKey;      // string-table entry of the title, 0: none
  bool titleIsTip;    // the title is the part after the last "\n" of titleKey
  std::span<const DialogItemRes> items;
};
std::span<const DialogRes> Dialogs();
const DialogRes* FindDialog(UINT id);
const DialogItemRes* FindDialogItem(UINT dialog, UINT item);
// In the current language. Empty for items without text and unknown ids.
std::string DialogTitle(UINT dialog);
std::string DialogItemText(UINT dialog, UINT item);
// The text of the label that names `control` (empty when it has none).
std::string DialogLabelFor(UINT dialog, UINT control);

// ---------------------------------------------------------------------------
// Image files. They are installed in the resource folder, "res" beside the
// executable unless SetResourceDir says otherwise. PNG with alpha in place of
// the mask colours.
void SetResourceDir(std::string dir);
const std::string& ResourceDir();

struct BitmapRes {
  UINT id;
  const char* file;  // relative to the resource folder
  int imageWidth;    // one image of the strip
  int height;
  int count;  // images in the strip
};
std::span<const BitmapRes> Bitmaps();
const BitmapRes* FindBitmap(UINT id);
std::string BitmapPath(UINT id);  // empty when unknown

// A tool-bar button's 16x16 image; empty for a command without one.
std::string ToolButtonPath(UINT command);
struct ToolButtonRes {
  UINT command;
  const char* file;
};
std::span<const ToolButtonRes> ToolButtons();

struct CursorRes {
  UINT id;
  const char* file;  // 32x32
  int hotX, hotY;
};
std::span<const CursorRes> Cursors();
const CursorRes* FindCursor(UINT id);
std::string CursorPath(UINT id);  // empty when unknown

// Icons in several square sizes: IDR_MAINFRAME (the application),
// IDR_DOCTYPE (a document), IDI_CUT_MOVE and IDI_CUT_ROTATE.
struct IconRes {
  UINT id;
  const char* stem;  // files "<stem>_<size>.png"
  std::span<const int> sizes;
};
std::span<const IconRes> Icons();
// The file of the smallest size that is at least `size` (else the largest).
std::string IconPath(UINT id, int size);

}  // namespace EditorRes
