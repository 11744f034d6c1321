/*
 * Checks the editor's resource tables against each other and against the files on disk. The tables
 * checked are commands, menus, tool bars, accelerators, dialogs, strings and images. Each test
 * starts from resources set up by the fixture. The tests then read the tables through their
 * accessors, or load menus into item trees with LoadMenu. They compare ids, texts, paths and image
 * sizes with fixed expectations. The two helpers turn a loaded menu into a flat list of command
 * items, so a text can be looked up by menu and command id.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Resources.h"
#include "TestSupport.h"

using namespace EditorRes;

namespace {

class Resources : public ::testing::Test {
 protected:
  // Stops the test at once if initialisation fails, and calls ResetStringTable only after a
  // successful InitResources, so each test body runs after both.
  void SetUp() override {
    ASSERT_TRUE(InitResources());
    ResetStringTable();
  }
};

// Both ends are inclusive: 4999 and 5999 are in the range, 5000 minus 2 and 6000 are not.
bool InWxRange(UINT id) { return id >= 4999 && id <= 5999; }

// Every command item of a loaded menu, with its text.
void CommandItems(const std::vector<MenuItem>& items, std::vector<std::pair<UINT, std::string>>& out) {
  // Walks the tree depth first. Children are visited after their parent whatever its kind, so
  // commands inside nested popups are collected in menu order.
  for (const auto& i : items) {
    if (i.kind == MenuKind::Command) out.emplace_back(i.id, i.text);
    CommandItems(i.children, out);
  }
}

std::string ItemText(UINT menu, UINT command) {
  std::vector<std::pair<UINT, std::string>> items;
  CommandItems(LoadMenu(menu), items);
  // Returns the first item with that id. If the same command appears twice in one menu, only its
  // first text is ever compared.
  for (const auto& [id, text] : items)
    if (id == command) return text;
  // A text no expectation uses, so a command missing from the menu fails the comparison and the
  // message shows the sentinel.
  return "(none)";
}

}  // namespace

TEST_F(Resources, RegistrationIsOnceAndEveryKeyIsUnique) {
  // A second call must not register (and fail on) the same keys again.
  EXPECT_TRUE(InitResources());
  // The built-in table refuses a key that is already there.
  StringEntry again{ID_FILE_OPEN, "again"};
  // The failed registration must leave the earlier text of ID_FILE_OPEN in place, which the next
  // line checks.
  EXPECT_FALSE(RegisterBuiltInStrings(&again, 1));
  EXPECT_EQ(LoadString(ID_FILE_OPEN), "Open an existing document\nOpen");
}

TEST_F(Resources, CommandsHaveOneIdEachAndNoneInTheWxRange) {
  std::set<UINT> ids;
  for (const auto& c : Commands()) {
    // insert reports false for an id already seen, so the message names the second command that
    // uses it.
    EXPECT_TRUE(ids.insert(c.id).second) << c.name << " shares its id " << c.id;
    EXPECT_FALSE(InWxRange(c.id)) << c.name;
    if (c.prompt != nullptr) {
      // A prompt must hold a newline, which separates the status-bar prompt from the tool tip;
      // CommandTip must then give a non-empty tip.
      EXPECT_NE(std::string(c.prompt).find('\n'), std::string::npos) << c.name << " has no tool tip";
      EXPECT_FALSE(CommandTip(c.id).empty()) << c.name;
    }
  }
  for (const auto& d : Dialogs()) {
    EXPECT_FALSE(InWxRange(d.id));
    for (const auto& item : d.items) EXPECT_FALSE(InWxRange(item.id)) << "dialog " << d.id << " item " << item.id;
  }
  for (const auto& m : Menus()) {
    EXPECT_FALSE(InWxRange(m.id));
    for (const auto& line : m.lines) EXPECT_FALSE(InWxRange(line.id)) << "menu " << m.id;
  }
  for (const auto& t : ToolBars()) {
    EXPECT_FALSE(InWxRange(t.controlId));
    for (UINT b : t.buttons) EXPECT_FALSE(InWxRange(b));
  }
  for (const auto& a : Accelerators()) EXPECT_FALSE(InWxRange(a.command));
  // The commands that lived in the wx range moved by 2000, last digits kept.
  EXPECT_EQ(WxSafeId(5003), ID_VIEW_RENDERING);
  EXPECT_EQ(WxSafeId(5011), ID_EDIT_UNDO_DEFORM);
  EXPECT_EQ(WxSafeId(5102), ID_EDIT_LEVEL_Z);
  EXPECT_EQ(WxSafeId(6000), ID_MODE_SELECT_OBJECT);
}

TEST_F(Resources, EveryMenuItemButtonAndKeyNamesAShownCommand) {
  auto shown = [](UINT id) {
    const CommandRes* c = FindCommand(id);
    // A command counts as shown only when it is in the command table and has a prompt, so a
    // command without a prompt fails here even if it exists.
    return c != nullptr && c->prompt != nullptr;
  };
  for (const auto& m : Menus())
    for (const auto& line : m.lines)
      if (line.kind == MenuKind::Command) {
        EXPECT_TRUE(shown(line.id)) << "menu " << m.id << " item " << line.id;
      }
  for (const auto& t : ToolBars())
    for (UINT b : t.buttons)
      if (b != 0) {
        EXPECT_TRUE(shown(b)) << "button " << b;
        EXPECT_FALSE(ToolButtonPath(b).empty()) << "button " << b << " has no image";
      }
  for (const auto& a : Accelerators()) EXPECT_TRUE(shown(a.command)) << AcceleratorText(a);
}

TEST_F(Resources, MenuTextsShowTheKeysOfTheAcceleratorTable) {
  std::set<std::pair<uint8_t, int>> keys;
  std::multimap<UINT, std::string> byCommand;
  for (const auto& a : Accelerators()) {
    // A key with the same modifier flags may be bound only once in the whole table, whichever
    // command it serves.
    EXPECT_TRUE(keys.insert({a.flags, a.key}).second) << AcceleratorText(a) << " twice";
    // A multimap, because one command may have several keys; a menu may show any one of them.
    byCommand.emplace(a.command, AcceleratorText(a));
  }
  int shownKeys = 0;
  for (const auto& m : Menus()) {
    std::vector<std::pair<UINT, std::string>> items;
    CommandItems(LoadMenu(m.id), items);
    for (const auto& [id, text] : items) {
      size_t tab = text.find('\t');
      if (tab == std::string::npos) continue;
      ++shownKeys;
      // The text after the tab is the shown key. For "&Open...\tCtrl+O" the key "Ctrl+O" must
      // equal AcceleratorText of some accelerator whose command is ID_FILE_OPEN.
      std::string key = text.substr(tab + 1);
      bool found = false;
      auto [lo, hi] = byCommand.equal_range(id);
      for (auto it = lo; it != hi; ++it) found |= it->second == key;
      EXPECT_TRUE(found) << text;
    }
  }
  // Counts tab-bearing items over every menu, so adding or dropping a shown key anywhere changes
  // this total.
  EXPECT_EQ(shownKeys, 9);
}

TEST_F(Resources, MenusLoadAsTreesInTheirStructure) {
  auto bar = LoadMenu(IDR_MAINFRAME);
  std::vector<std::string> tops;
  for (const auto& p : bar) {
    EXPECT_EQ(p.kind, MenuKind::Popup);
    tops.push_back(p.text);
  }
  EXPECT_EQ(tops, (std::vector<std::string>{"&File", "&Edit", "&Select", "&View", "&Help"}));
  // The frame replaces the Import and Export placeholders of the File menu.
  std::set<UINT> file;
  for (const auto& i : bar[0].children) file.insert(i.id);
  // Both ids must be in the File popup's direct children; nested items are not searched here.
  EXPECT_TRUE(file.count(ID_FILE_IMPORT) && file.count(ID_FILE_EXPORT));

  for (UINT popupMenu : {IDR_CONTEXT_MENU, IDR_EXPORT_MENU, IDR_IMPORT_MENU}) {
    auto menu = LoadMenu(popupMenu);
    // Each of these menus is one popup wrapping its items. ASSERT stops the test before menu[0]
    // could be read from an empty result.
    ASSERT_EQ(menu.size(), 1u) << popupMenu;
    EXPECT_EQ(menu[0].kind, MenuKind::Popup);
  }
  EXPECT_EQ(LoadMenu(IDR_IMPORT_MENU)[0].text, "&Import");
  EXPECT_EQ(LoadMenu(IDR_EXPORT_MENU)[0].text, "&Export");
  auto context = LoadMenu(IDR_CONTEXT_MENU)[0].children;
  // By the comment's order, index 2 is View with its four children, and index 4 is the first of
  // the render modes.
  ASSERT_EQ(context.size(), 8u);  // Select, Edit, View, separator, four render modes
  EXPECT_EQ(context[2].children.size(), 4u);
  EXPECT_EQ(context[4].text, "Point &Group");
  EXPECT_EQ(context[0].text, "&Select");
  EXPECT_EQ(context[5].text, "&Wire Frame");
  // An id with no menu gives an empty tree rather than an error.
  EXPECT_TRUE(LoadMenu(999).empty());
}

// Texts the system gives as they stand: menu items, tips used as titles and
// as the hidden context-menu items, and strings by number.
TEST_F(Resources, TextsAreThoseOfTheSystem) {
  const std::pair<UINT, const char*> tips[] = {
      {ID_EXPORT_DXF, "Export to DXF"}, {ID_EXPORT_VRML, "Export to VRML"}, {ID_EXPORT_STL, "Export to STL"},
      {ID_EXPORT_3DMF, "Export to 3DMF"}, {ID_EXPORT_BMP, "Export to BMP"},
      {ID_EXPORT_POINT_CLOUD, "Export to Point Cloud"}, {ID_EXPORT_CUT_LINE, "Export to Contour"},
      {ID_EXPORT_IGES, "Export to IGES"}, {ID_EXPORT_OBJ, "Export to OBJ"}, {ID_EXPORT_LWO, "Export to LWO"},
      {ID_EXPORT_3DS, "Export to 3DS"}, {ID_EXPORT_XVL, "Export to XVL3"},
      {ID_EDIT_UNDO_DEFORM, "Undo Deform"}, {ID_MODE_VERTEX_INFO, "Show Vertex Info."},
      {ID_VIEW_OBJECT_INFO, "Show Object Info."}, {ID_VIEW_EDGE_LINES, "Show Edge Lines"},
      {ID_VIEW_DIVIDE_LINES, "Show Divide Lines"}, {ID_EDIT_TRIANGLE_MESH, "Make Triangle Mesh"},
      {ID_EDIT_TEST, "Test!"}, {ID_IMPORT_POINT_CLOUD, "Import from Point Cloud"},
      {ID_EDIT_REPOLYGONIZE, "Repolygonize"}, {ID_MODE_COORDINATES, "Coordinates and Distances"},
  };
  // CommandTip gives the part of the prompt after the newline. Streaming the id makes a failing
  // entry identifiable.
  for (const auto& [id, tip] : tips) EXPECT_EQ(CommandTip(id), tip) << id;

  const std::tuple<UINT, UINT, const char*> items[] = {
      {IDR_MAINFRAME, ID_APP_ABOUT, "&About..."}, {IDR_MAINFRAME, ID_FILE_OPEN, "&Open...\tCtrl+O"},
      {IDR_MAINFRAME, ID_APP_PREFERENCE, "P&reference..."}, {IDR_MAINFRAME, ID_HELP_INDEX, "&Contents"},
      {IDR_MAINFRAME, ID_FILE_NEW, "&New\tCtrl+N"}, {IDR_MAINFRAME, ID_EDIT_CLEAR, "&Erase\tDel"},
      {IDR_MAINFRAME, ID_SELECT_ENTIRE_AREA, "Se&lect Entire Area\tCtrl+Shift+A"},
      {IDR_MAINFRAME, ID_VIEW_POINT_CLOUD, "Point C&loud"}, {IDR_MAINFRAME, ID_VIEW_SHARED, "Sh&ared"},
      {IDR_MAINFRAME, ID_FILE_RUN_PLAYER, "R&un Skorvan Player..."},
      {IDR_CONTEXT_MENU, ID_MODE_REVERSE, "Re&verse Surface Orientation"},
      {IDR_CONTEXT_MENU, ID_MODE_MERGE, "Mer&ge Objects"},
      {IDR_EXPORT_MENU, ID_MODE_PATCH_RANGE, "&IGES..."}, {IDR_EXPORT_MENU, ID_EXPORT_CUT_LINE_PANEL, "&Cut-line..."},
      {IDR_EXPORT_MENU, ID_EXPORT_OBJ, "Wavefront &Obj..."},
  };
  for (const auto& [menu, id, text] : items) EXPECT_EQ(ItemText(menu, id), text) << id;

  EXPECT_EQ(LoadString(IDS_RESOURCE_ID), "Zelvane Resource #0");
  EXPECT_EQ(LoadString(IDR_MAINFRAME),
            "Zelvane\n\nZelvane\nZelvane Files (*.zvx)\n.zvx\nZelvane.Document\nZelvane Document");
  // The two loaded ordinals fill the placeholders in order. The first argument names the object
  // and the second the point, as the expected sentence shows.
  EXPECT_EQ(FormatStringId(IDS_ALIGN_NEXT, {LoadString(IDS_ORDINAL_2ND), LoadString(IDS_ORDINAL_3RD)}),
            "Specify the 3rd reference point of the 2nd object. (To undo the previous reference point, press the "
            "[ESC] key.)");
  // Two formatted strings are joined with nothing between them, so the expected text has no space
  // before the bracket.
  EXPECT_EQ(FormatStringId(IDS_REDUCED_FROM_TO, {"1000", "333"}) + FormatStringId(IDS_REDUCTION_RATE, {"33"}),
            "Number of polygons reduced from 1000 to 333.(Reduction Rate=33%)");
  // The filter strings are concatenated and the closing "|*.*||" is added by hand. The result is a
  // bar-separated list of description and pattern pairs ending in a double bar.
  EXPECT_EQ(LoadString(IDS_FILTER_OPEN) + LoadString(IDS_FILTER_XVL) + LoadString(AFX_IDS_ALLFILTER) + "|*.*||",
            "Zelvane Files (*.zvx)|*.zvx|Tolvarex Files (*.qmj;*.qmx)|*.qmj;*.qmx|DXF Files (*.dxf)|*.dxf|"
            "STL Text/Binary Files (*.stl)|*.stl|XVL3 Files (*.xv3)|*.xv3|All Files (*.*)|*.*||");
  EXPECT_EQ(LoadString(IDS_XVL_ITEM), "&XVL...");
  EXPECT_EQ(LoadString(AFX_IDP_PARSE_INT_RANGE), "Please enter an integer between %1 and %2.");
}

TEST_F(Resources, DialogsGiveEveryTextTheyShow) {
  for (const auto& d : Dialogs()) {
    EXPECT_FALSE(DialogTitle(d.id).empty()) << "dialog " << d.id;
    std::set<UINT> ids;
    // Item ids must be unique within one dialog; the same id may recur across dialogs.
    for (const auto& item : d.items) EXPECT_TRUE(ids.insert(item.id).second) << d.id << ": " << item.id << " twice";
    for (const auto& item : d.items) {
      // A label with a non-zero forId must point at a control of the same dialog, found through
      // the id set built just above.
      if (item.kind == ItemKind::Label && item.forId != 0) {
        EXPECT_TRUE(ids.count(item.forId)) << d.id << ": label for a missing control " << item.forId;
      }
      // Items with literal text or a text key must resolve to a non-empty text; items with neither
      // are not checked.
      if (item.text != nullptr || item.textKey != 0) {
        EXPECT_FALSE(DialogItemText(d.id, item.id).empty()) << d.id << ": " << item.id;
      }
    }
  }
  EXPECT_EQ(DialogTitle(IDD_COORDINATES), "Coordinates and Distances");
  EXPECT_EQ(DialogTitle(IDD_PROGRESS), "Processing");
  EXPECT_EQ(DialogTitle(IDD_XVL_IMPORT), "XVL Property");
  EXPECT_EQ(DialogItemText(IDD_PROGRESS, IDCANCEL), "Cancel");
  EXPECT_EQ(DialogItemText(IDD_CUT_LINE, IDCANCEL), "Exit");
  EXPECT_EQ(DialogItemText(IDD_CONTOUR_OPTION, IDC_SEP_TAB), "&Tab");
  EXPECT_EQ(DialogItemText(IDD_CURVED_SURFACE, IDC_CURVED_INFO_BUTTON), "Show &Information");
  EXPECT_EQ(DialogItemText(IDD_MOVE_OBJECT, IDC_VALUE_GROUP), "Object center coordinates(%s)");
  EXPECT_EQ(DialogLabelFor(IDD_VIEW_OPTIONS, IDC_OPT_BACK_BOTTOM), "Background (&bottom) :");
  EXPECT_EQ(DialogLabelFor(IDD_PREFERENCE, IDC_PREF_UNDO_COUNT), "Undo &Count :");
  // An unknown item, or an unknown dialog on the next line, gives an empty string.
  EXPECT_EQ(DialogItemText(IDD_PREFERENCE, 4242), "");
  EXPECT_EQ(DialogTitle(4242), "");
}

TEST_F(Resources, ImageFilesMatchTheirTables) {
  const std::string src = restest::SourceDir() + "/editor/res/images/";
  const std::string installed = restest::BinDir() + "/res/";
  auto load = [&](const std::string& rel, restest::Png& png) {
    // Compares the installed copy byte for byte with the source. An ASSERT inside a lambda returns
    // from the lambda only. The loop then goes on with a default Png of size 0, and the size
    // checks that follow fail as well.
    ASSERT_EQ(restest::ReadFile(installed + rel), restest::ReadFile(src + rel)) << rel << " not installed";
    ASSERT_TRUE(restest::DecodePng(restest::ReadFile(src + rel), png)) << rel;
  };
  for (const auto& b : Bitmaps()) {
    restest::Png png;
    load(b.file, png);
    // A bitmap is a strip of count images side by side, e.g. 4 images 16 wide must give a PNG 64
    // wide.
    EXPECT_EQ(png.width, b.imageWidth * b.count) << b.file;
    EXPECT_EQ(png.height, b.height) << b.file;
  }
  for (const auto& c : Cursors()) {
    restest::Png png;
    load(c.file, png);
    ASSERT_EQ(png.width, 32);
    ASSERT_EQ(png.height, 32);
    ASSERT_TRUE(c.hotX >= 0 && c.hotX < 32 && c.hotY >= 0 && c.hotY < 32) << c.file;
    // The hot spot must lie on a pixel with non-zero alpha.
    EXPECT_GT(png.Alpha(c.hotX, c.hotY), 0) << c.file << ": the hot spot is on nothing";
  }
  for (const auto& icon : Icons())
    for (int size : icon.sizes) {
      restest::Png png;
      // Icon files are named stem, underscore, size, ".png", one file for each size listed.
      load(std::string(icon.stem) + "_" + std::to_string(size) + ".png", png);
      EXPECT_EQ(png.width, size);
      EXPECT_EQ(png.height, size);
    }
  // Tool-bar buttons are 16 x 16 and differ clearly from each other.
  std::vector<std::pair<std::string, restest::Png>> buttons;
  for (const auto& t : ToolButtons()) {
    restest::Png png;
    load(t.file, png);
    EXPECT_EQ(png.width, 16);
    EXPECT_EQ(png.height, 16);
    buttons.emplace_back(t.file, png);
  }
  // Compares every pair of buttons once. With 16 by 16 images there are 256 pixels, read 4 bytes
  // at a time. A pixel differs when any channel differs by more than 48. At least 24 differing
  // pixels are required, and the break stops a pixel being counted twice.
  for (size_t i = 0; i < buttons.size(); ++i)
    for (size_t j = i + 1; j < buttons.size(); ++j) {
      int differing = 0;
      for (size_t p = 0; p < buttons[i].second.rgba.size(); p += 4)
        for (int k = 0; k < 4; ++k)
          if (std::abs(buttons[i].second.rgba[p + k] - buttons[j].second.rgba[p + k]) > 48) {
            ++differing;
            break;
          }
      EXPECT_GE(differing, 24) << buttons[i].first << " looks like " << buttons[j].first;
    }
}

TEST_F(Resources, PathsLeadIntoTheResourceFolder) {
  std::string saved = ResourceDir();
  // The folder is changed for the path checks and restored afterwards. EXPECT does not stop the
  // test, so the restore always runs.
  SetResourceDir("/opt/zv/res");
  EXPECT_EQ(BitmapPath(IDB_SPLASH), "/opt/zv/res/bitmaps/splash.png");
  EXPECT_EQ(CursorPath(IDCUR_ZOOM), "/opt/zv/res/cursors/zoom.png");
  EXPECT_EQ(ToolButtonPath(ID_VIEW_RENDERING), "/opt/zv/res/toolbar/rendering.png");
  // The expected names show the size is matched to a stored one: 20 gives the 22 file, 1000 gives
  // 256 and 1 gives 16.
  EXPECT_EQ(IconPath(IDR_MAINFRAME, 20), "/opt/zv/res/icons/zelvane_22.png");
  EXPECT_EQ(IconPath(IDR_DOCTYPE, 1000), "/opt/zv/res/icons/zelvane-document_256.png");
  EXPECT_EQ(IconPath(IDI_CUT_ROTATE, 1), "/opt/zv/res/icons/cut_rotate_16.png");
  EXPECT_EQ(BitmapPath(4242), "");
  EXPECT_EQ(CursorPath(4242), "");
  // A command with no tool-bar image gives an empty path, as unknown bitmap and cursor ids do.
  EXPECT_EQ(ToolButtonPath(ID_APP_EXIT), "");
  SetResourceDir(saved);
  EXPECT_EQ(FindCursor(IDCUR_ALIGN_2_3)->hotX, 7);
}
