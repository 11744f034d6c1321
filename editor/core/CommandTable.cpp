/*
 * Holds the view's command rules as one constant table and answers, for a command id, whether it
 * is enabled, whether it is checked and which kind of menu mark it uses. The view fills a
 * tagCOMMAND_STATE, with FillDocumentState supplying the document's part, then looks the id up
 * with FindCommandRule and hands the rule and that state to IsCommandEnabled and IsCommandChecked.
 * CommandMenuMark uses the same table, after first answering for a fixed set of tool-mode,
 * cut-panel and bar ids.
 */
#include "CommandTable.h"

#include "document/ObjManager.h"
#include "document/ZelvaneDoc.h"
#include "editor/res/ResourceIds.h"

namespace {

using E = EnableRule;
using C = CheckRule;

// One entry per command id; entries without a check rule get CheckRule::None and arg 0, and arg is
// what Layout and RenderMode compare the state against.
const tagCOMMAND_RULE kRules[] = {
    // Import popup: no update handler.
    {ID_IMPORT_ZELVANE, E::NoHandler},
    {ID_IMPORT_TOLVAREX, E::NoHandler},
    {ID_IMPORT_DXF, E::NoHandler},
    {ID_IMPORT_STL, E::NoHandler},
    {ID_IMPORT_POINT_CLOUD, E::NoHandler},
    {ID_IMPORT_XVL, E::NoHandler},
    // Export popup and the player: a selection.
    {ID_EXPORT_DXF, E::Selection},
    {ID_EXPORT_VRML, E::Selection},
    {ID_EXPORT_STL, E::Selection},
    {ID_EXPORT_3DMF, E::Selection},
    {ID_EXPORT_BMP, E::Selection},
    {ID_EXPORT_POINT_CLOUD, E::Selection},
    {ID_EXPORT_CUT_LINE, E::Selection},
    {ID_EXPORT_IGES, E::Selection},
    {ID_EXPORT_OBJ, E::Selection},
    {ID_EXPORT_LWO, E::Selection},
    {ID_EXPORT_3DS, E::Selection},
    {ID_EXPORT_XVL, E::Selection},
    {ID_FILE_RUN_PLAYER, E::Selection},
    // Edit
    {ID_EDIT_UNDO, E::UndoTop},
    {ID_EDIT_REDO, E::RedoEntry},
    {ID_EDIT_CLEAR, E::ObjectsAndSelectionOrArea},
    {ID_EDIT_MOVE_OBJECT, E::Selection},
    {ID_EDIT_ROTATE_OBJECT, E::Selection},
    {ID_EDIT_LEVEL_X, E::Area},
    {ID_EDIT_LEVEL_Y, E::Area},
    {ID_EDIT_LEVEL_Z, E::Area},
    {ID_EDIT_MOVE_AREA, E::Area},
    {ID_EDIT_SCALE_OBJECT, E::Selection},
    {ID_EDIT_SMOOTHING, E::ObjectsAndSelection},
    {ID_EDIT_REDUCE_POLYGONS, E::Selection},
    {ID_EDIT_PARTING_LINE, E::Selection},
    {ID_EDIT_CUT_SURFACE, E::Selection},
    {ID_EDIT_REPOLYGONIZE, E::ObjectsAndSelection},
    // View
    {ID_VIEW_FIT, E::Objects},
    {ID_VIEW_ORIGINAL, E::Objects},
    {ID_VIEW_PERSPECTIVE, E::Always, C::Layout, 0},
    {ID_VIEW_TOP, E::Always, C::Layout, 1},
    {ID_VIEW_FRONT, E::Always, C::Layout, 2},
    {ID_VIEW_SIDE, E::Always, C::Layout, 3},
    {ID_VIEW_SHARED, E::Always, C::Layout, -1},
    {ID_VIEW_GLOBAL, E::Objects, C::Global},
    {ID_VIEW_LOCAL, E::Objects, C::Local},
    {ID_VIEW_POINT_CLOUD, E::Objects, C::RenderMode, 0},
    {ID_VIEW_WIRE_FRAME, E::Objects, C::RenderMode, 1},
    {ID_VIEW_HIDE_LINES, E::Objects, C::RenderMode, 2},
    {ID_VIEW_RENDERING, E::Objects, C::RenderMode, 3},
    {ID_VIEW_OBJECT_LIST, E::Always, C::ObjectList},
    {ID_VIEW_OPTIONS, E::Always},
    {ID_FILE_PAGE_SETUP, E::Always},
    // Select
    {ID_SELECT_ALL, E::Objects},
    {ID_SELECT_ENTIRE_AREA, E::Selection},
    {ID_SELECT_INVERT, E::SelectionOrArea},
    {ID_SELECT_PREV, E::MoreThanOneObject},
    {ID_SELECT_NEXT, E::MoreThanOneObject},
    // Cut-plane panels
    {ID_EXPORT_CUT_LINE_PANEL, E::Selection},
    // Move and Rotate of the panels are tool modes: the mode controller
    // answers them.
    {ID_CUT_RESET, E::ObjectsAndCutPlane},
    {ID_CUT_FILL, E::NoHandler},
    {ID_CUT_PREVIEW, E::NoHandler},
    {ID_CUT_RUN, E::NoHandler},
    {ID_CUT_CLOSED, E::NoHandler},
    {ID_UNIT_CHANGED, E::NoHandler},
    {ID_VIEW_SELECTION_CHANGED, E::NoHandler},
    // Hidden
    {ID_EDIT_UNDO_DEFORM, E::Objects},
    {ID_VIEW_OBJECT_INFO, E::Objects},
    {ID_VIEW_EDGE_LINES, E::Objects, C::EdgeLines},
    {ID_VIEW_DIVIDE_LINES, E::Objects, C::DivideLines},
    {ID_EDIT_TRIANGLE_MESH, E::Objects},
    {ID_EDIT_TEST, E::NoHandler},
};

}  // namespace

// The span covers the whole table, so callers see every rule in table order.
std::span<const tagCOMMAND_RULE> ViewCommandRules() { return kRules; }

// A linear search that returns the first entry with the id; an unknown id gives nullptr, which
// callers must test before using the rule.
const tagCOMMAND_RULE* FindCommandRule(UINT id) {
  for (const auto& r : kRules)
    if (r.id == id) return &r;
  return nullptr;
}

bool IsCommandEnabled(const tagCOMMAND_RULE& rule, const tagCOMMAND_STATE& s) {
  switch (rule.enable) {
    // NoHandler and Always both answer true, so commands that only route to a handler are never
    // greyed by the table.
    case E::NoHandler:
    case E::Always: return true;
    case E::Objects: return s.objects;
    case E::Selection: return s.selection;
    case E::Area: return s.area;
    case E::ObjectsAndSelection: return s.objects && s.selection;
    // Erase needs objects plus either a selected object or a selected vertex area; e.g. objects
    // with only an area selected still enable it.
    case E::ObjectsAndSelectionOrArea: return s.objects && (s.selection || s.area);
    case E::SelectionOrArea: return s.selection || s.area;
    // Previous and next need at least two objects, so a count of exactly 1 disables them.
    case E::MoreThanOneObject: return s.objectCount > 1;
    case E::UndoTop: return s.canUndo;
    case E::RedoEntry: return s.canRedo;
    case E::ObjectsAndCutPlane: return s.objects && s.cutPlane;
  }
  // Reached only for a value outside the enumerators, since every case above returns.
  return false;
}

bool IsCommandChecked(const tagCOMMAND_RULE& rule, const tagCOMMAND_STATE& s) {
  switch (rule.check) {
    case C::None: return false;
    // E.g. ID_VIEW_TOP has arg 1 and is checked when the layout is 1; ID_VIEW_SHARED has arg -1,
    // which matches the state's default layout.
    case C::Layout: return s.layout == rule.arg;
    case C::Global: return s.global;
    // Local is the negation of global, so exactly one of the two coordinate-system items is
    // checked.
    case C::Local: return !s.global;
    case C::RenderMode: return s.activeRenderMode == rule.arg;
    case C::ObjectList: return s.objectListVisible;
    case C::EdgeLines: return s.edgeLines;
    case C::DivideLines: return s.divideLines;
  }
  return false;
}

// These ids are answered before the table lookup, so their marks do not depend on having an entry
// in kRules.
MenuMark CommandMenuMark(UINT id) {
  // The tool modes' range handler and the cut-plane panels' Move and Rotate.
  if ((id >= ID_MODE_SELECT_OBJECT && id <= ID_MODE_VERTEX_INFO) || id == ID_CUT_MOVE || id == ID_CUT_ROTATE)
    return MenuMark::Check;
  // The main frame's bars.
  if (id == ID_VIEW_TOOLBAR || id == ID_VIEW_EDITVIEW_BAR || id == ID_VIEW_STATUS_BAR || id == ID_VIEW_SHAPE_INFO)
    return MenuMark::Check;
  // An id that is neither among the fixed ids above nor in the table gets no mark.
  const tagCOMMAND_RULE* rule = FindCommandRule(id);
  if (rule == nullptr) return MenuMark::None;
  switch (rule->check) {
    case C::None: return MenuMark::None;
    case C::Layout:
    case C::Global:
    case C::Local:
    // Layout, coordinate system and render mode form groups with exactly one item on, so they are
    // shown as radio items.
    case C::RenderMode: return MenuMark::Radio;
    case C::ObjectList:
    case C::EdgeLines:
    case C::DivideLines: return MenuMark::Check;
  }
  return MenuMark::None;
}

// Only the document fields are written; cutPlane, layout, global, render mode and the visibility
// flags keep whatever the caller already put there.
void FillDocumentState(CZelvaneDoc& doc, tagCOMMAND_STATE& state) {
  const C3DObjManager* model = doc.GetModel();
  // Without a model the count is 0 and objects, selection and area are all false, while undo and
  // redo still come from the undo manager.
  state.objectCount = model != nullptr ? model->GetObjCount() : 0;
  state.objects = state.objectCount > 0;
  state.selection = model != nullptr && model->IsAnyObjSelected();
  state.area = model != nullptr && model->IsAnyAreaSelected();
  state.canUndo = doc.GetUndoMgr().CanUndo();
  state.canRedo = doc.GetUndoMgr().CanRedo();
}
