#pragma once
// The view's commands as data: for each command id, when it is enabled and
// when it shows a check mark. The view fills one state record from the
// document and itself and asks the table, so the rules live in one place
// and can be checked against a document without any window.

#include <span>

#include "platform/Types.h"

class CZelvaneDoc;

enum class EnableRule : uint8_t {
  NoHandler,                  // no rule of its own: always enabled
  Always,
  Objects,                    // the document has an object
  Selection,                  // an object is selected
  Area,                       // an object has a selected vertex area
  ObjectsAndSelection,
  ObjectsAndSelectionOrArea,  // Erase
  SelectionOrArea,            // Invert Selection
  MoreThanOneObject,          // previous and next object
  UndoTop,                    // the undo stack has a top entry
  RedoEntry,                  // a redo entry exists
  ObjectsAndCutPlane,         // Reset of the cut-plane panels
};

enum class CheckRule : uint8_t {
  None,
  Layout,       // the screen controller's layout equals `arg`
  Global,       // the global coordinate system is active
  Local,        // the local one is
  RenderMode,   // the active screen's render mode equals `arg`
  ObjectList,   // the object list window is shown
  EdgeLines,    // the view shows edge lines
  DivideLines,  // the view shows divide lines
};

struct tagCOMMAND_RULE {
  UINT id;
  EnableRule enable;
  CheckRule check = CheckRule::None;
  int arg = 0;
};

// What the rules look at.
struct tagCOMMAND_STATE {
  BOOL objects = FALSE;
  BOOL selection = FALSE;
  BOOL area = FALSE;
  int objectCount = 0;
  BOOL canUndo = FALSE;
  BOOL canRedo = FALSE;
  BOOL cutPlane = FALSE;
  int layout = -1;
  BOOL global = TRUE;
  int activeRenderMode = -1;
  BOOL objectListVisible = FALSE;
  BOOL edgeLines = FALSE;
  BOOL divideLines = FALSE;
};

// The commands of the Import and Export popups, the Edit, View and Select
// menus, the cut-plane panels and the hidden commands.
std::span<const tagCOMMAND_RULE> ViewCommandRules();
const tagCOMMAND_RULE* FindCommandRule(UINT id);

bool IsCommandEnabled(const tagCOMMAND_RULE& rule, const tagCOMMAND_STATE& state);
// FALSE for a command without a check mark.
bool IsCommandChecked(const tagCOMMAND_RULE& rule, const tagCOMMAND_STATE& state);

// How a menu item of the command shows its mark: the toolkit checks only
// items made to be checked. Radio items are the groups of which exactly
// one is on (screens, render modes, coordinate system); check items the
// tool modes (at most one on, spread over several menus) and the toggles.
enum class MenuMark : uint8_t { None, Check, Radio };
MenuMark CommandMenuMark(UINT id);

// The document's part of the state: objects, selection, area, object
// count, undo and redo.
void FillDocumentState(CZelvaneDoc& doc, tagCOMMAND_STATE& state);
