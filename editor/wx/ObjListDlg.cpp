/*
 * Runs the floating object list, a dialog holding a tree control that mirrors a CObjListModel.
 * Reload fills the model from the document and rebuilds the tree. WriteBack stores the model into
 * the document and posts a selection-changed command to the parent. Check box clicks, image
 * clicks, label edits and drag-and-drop moves all go through the model's rules, write back and
 * rebuild, while a map from model items to tree ids lets selection and drop highlight find rows
 * again. Keys that match an accelerator are forwarded to the parent, closing only hides the
 * dialog, and the placement is kept as a 44-byte binary profile record.
 */
#include "ObjListDlg.h"

#include <wx/app.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <cstring>

#include "WxSupport.h"
#include "document/ZelvaneDoc.h"
#include "editor/core/DialogLogic.h"
#include "editor/res/Resources.h"
#include "platform/Profile.h"

namespace {

// Ties a tree row to its model item without owning it. A row stays meaningful only until the model
// reloads, and every reload is followed by a rebuild.
class CItemData : public wxTreeItemData {
 public:
  explicit CItemData(CObjListItem* item) : m_item(item) {}
  CObjListItem* m_item;
};

// The placement record: length, flags, show command, minimised and
// maximised positions, normal rectangle; 32-bit little-endian fields.
constexpr size_t kPlacementBytes = 44;

// Writes v little-endian at byte offset at, byte i taking bits 8i to 8i+7. For example, 44 is
// written as 2C 00 00 00, and -1, through the unsigned cast, as FF FF FF FF.
void PutInt(std::vector<uint8_t>& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
// Reads back what PutInt wrote. b must hold at least at+4 bytes, which the size check in
// RestorePlacement ensures.
int32_t GetInt(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b[at + static_cast<size_t>(i)]) << (8 * i);
  return static_cast<int32_t>(v);
}

// The strip holds its images side by side, each width pixels wide, and image index starts at x =
// index*width. An invalid strip, or an index running past its end, gives a blank square; index 3
// at width 13, for example, needs a strip at least 52 pixels wide.
wxBitmap ImageOf(const wxBitmap& strip, int index, int width) {
  if (!strip.IsOk() || (index + 1) * width > strip.GetWidth()) return wxBitmap(width, width);
  return strip.GetSubBitmap(wxRect(index * width, 0, width, strip.GetHeight()));
}

}  // namespace

CObjListDlg::CObjListDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, Wx(EditorRes::DialogTitle(IDD_OBJECT_LIST)), wxDefaultPosition,
               wxSize(260, 400), wxCAPTION | wxRESIZE_BORDER | wxCLOSE_BOX | wxFRAME_TOOL_WINDOW |
                                     wxFRAME_FLOAT_ON_PARENT),
      m_frame(this) {
  m_tree = new CObjTreeCtrl(this, this);
  // Check boxes (none, off, on, mixed) and item images (document, hidden,
  // shown, mixed), 13 pixels each.
  const wxBitmap states = LoadResourceBitmap(EditorRes::BitmapPath(IDB_OBJLIST_STATES));
  const wxBitmap items = LoadResourceBitmap(EditorRes::BitmapPath(IDB_OBJLIST_ITEMS));
  // Four 13-pixel images per list, with masks, in the order the constructor's comment gives.
  m_states.Create(13, 13, true, 4);
  m_images.Create(13, 13, true, 4);
  for (int i = 0; i < 4; ++i) {
    m_states.Add(ImageOf(states, i, 13));
    m_images.Add(ImageOf(items, i, 13));
  }
  // The lists are only set, not handed over, so they remain the dialog's members.
  m_tree->SetStateImageList(&m_states);
  m_tree->SetImageList(&m_images);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_tree, 1, wxEXPAND | wxALL, 10);
  SetSizer(sizer);
  Bind(wxEVT_CHAR_HOOK, &CObjListDlg::OnCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, &CObjListDlg::OnClose, this);
  Bind(wxEVT_SHOW, [this](wxShowEvent& e) {
    if (e.IsShown()) m_everShown = true;
    e.Skip();
  });
  Reload();
}

CObjListDlg::~CObjListDlg() {
  // The tree keeps only pointers to the dialog's image lists. They are cleared here, so the tree
  // refers to neither while the dialog's members are destroyed.
  m_tree->SetStateImageList(nullptr);
  m_tree->SetImageList(nullptr);
}

void CObjListDlg::SetDocument(CZelvaneDoc* doc, const std::string& fileName) {
  m_doc = doc;
  // A null document is accepted; WriteBack then does nothing.
  m_fileName = fileName;
  Reload();
}

void CObjListDlg::Reload() {
  m_model.Reload(m_doc, m_fileName);
  m_tree->Rebuild();
}

void CObjListDlg::WriteBack() {
  if (m_doc == nullptr) return;
  m_model.WriteBack(m_doc);
  // The tree's enabled state follows the model after each write. The command is posted, so the
  // parent handles it after the current handler returns.
  m_tree->Enable(m_model.IsEnabled());
  // The view refreshes after a change of the selection.
  if (GetParent() != nullptr) {
    wxCommandEvent cmd(wxEVT_MENU, WxId(ID_VIEW_SELECTION_CHANGED));
    wxPostEvent(GetParent(), cmd);
  }
}

UINT CObjListDlg::ForwardedCommand(const wxKeyEvent& event) const {
  // While a label is edited every key belongs to the edit box: Delete
  // deletes text there, it does not erase objects.
  if (m_tree->IsEditingLabel()) return 0;
  return AcceleratorCommand(event.GetKeyCode(), event.ControlDown(), event.ShiftDown(), event.AltDown());
}

void CObjListDlg::OnCharHook(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  // Outside label editing, Return, Enter and Escape are swallowed, so they neither close the
  // dialog nor reach the parent. While editing they reach the edit box through Skip, because
  // ForwardedCommand then gives 0.
  if (!m_tree->IsEditingLabel() && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER || key == WXK_ESCAPE)) return;
  const UINT command = ForwardedCommand(event);
  // A matched key goes to the parent as a menu command and is not passed on, so the tree does not
  // act on it as well.
  if (command != 0 && GetParent() != nullptr) {
    wxCommandEvent cmd(wxEVT_MENU, WxId(command));
    wxPostEvent(GetParent(), cmd);
    return;
  }
  event.Skip();
}

void CObjListDlg::OnClose(wxCloseEvent& event) {
  // The close box only hides the dialog. Only a close that cannot be refused lets it be destroyed.
  if (event.CanVeto()) {
    Hide();
    event.Veto();
    return;
  }
  event.Skip();
}

void CObjListDlg::RestorePlacement(IProfileStore& store, const std::string& section) {
  std::vector<uint8_t> b;
  // A record of any other size is ignored, and the dialog keeps no placement.
  if (!store.GetProfileBinary(section, "Placement", b) || b.size() != kPlacementBytes) return;
  // The rectangle sits at offsets 28 to 40 as left, top, right and bottom, with right and bottom
  // exclusive.
  RECT32 r{GetInt(b, 28), GetInt(b, 32), GetInt(b, 36), GetInt(b, 40)};
  // The parent's display is used; std::max turns wxNOT_FOUND into display 0.
  const wxRect area = wxDisplay(static_cast<unsigned>(std::max(0, wxDisplay::GetFromWindow(GetParent())))).GetClientArea();
  const RECT32 work{area.GetLeft(), area.GetTop(), area.GetRight() + 1, area.GetBottom() + 1};
  r = RestoredPlacement(r, work, kObjListMinWidth, kObjListMinHeight);
  m_frame.Restore(wxRect(r.left, r.top, r.right - r.left, r.bottom - r.top));
  // m_restored is set only after a record of the right size has been applied.
  m_restored = true;
  // Offset 8 holds the show command, and 1 shows the list again as it was saved.
  if (GetInt(b, 8) == 1) Show();
}

void CObjListDlg::SavePlacement(IProfileStore& store, const std::string& section) {
  const wxRect r = m_frame.OuterRect();
  // A window never shown in this run has no placement of its own (the one
  // it was given stays saved), and a speck is no placement to come back to.
  if (!IsPlacementWorthSaving(m_everShown, r.GetWidth(), r.GetHeight(), kObjListMinWidth, kObjListMinHeight)) return;
  std::vector<uint8_t> b(kPlacementBytes, 0);
  PutInt(b, 0, static_cast<int32_t>(kPlacementBytes));
  // The show command is 1 when visible and 0 when hidden. The flags at offset 4 stay 0, and the
  // four -1 values fill the minimised and maximised positions.
  PutInt(b, 8, IsShown() ? 1 : 0);
  PutInt(b, 12, -1);
  PutInt(b, 16, -1);
  PutInt(b, 20, -1);
  PutInt(b, 24, -1);
  PutInt(b, 28, r.GetLeft());
  PutInt(b, 32, r.GetTop());
  PutInt(b, 36, r.GetRight() + 1);
  PutInt(b, 40, r.GetBottom() + 1);
  store.WriteProfileBinary(section, "Placement", b.data(), b.size());
}

// ---------------------------------------------------------------------------

CObjTreeCtrl::CObjTreeCtrl(CObjListDlg* owner, wxWindow* parent)
    : wxTreeCtrl(parent, IDC_OBJLIST_TREE, wxDefaultPosition, wxDefaultSize,
                 wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_EDIT_LABELS | wxTR_SINGLE),
      m_owner(owner) {
  // Left clicks and keys handle check boxes and images. Label edit, expand, drag, motion and focus
  // handlers complete the tree's behaviour.
  Bind(wxEVT_LEFT_DOWN, &CObjTreeCtrl::OnLeftDown, this);
  Bind(wxEVT_KEY_DOWN, &CObjTreeCtrl::OnKeyDown, this);
  Bind(wxEVT_TREE_BEGIN_LABEL_EDIT, &CObjTreeCtrl::OnBeginLabelEdit, this);
  Bind(wxEVT_TREE_END_LABEL_EDIT, &CObjTreeCtrl::OnEndLabelEdit, this);
  Bind(wxEVT_TREE_ITEM_EXPANDING, &CObjTreeCtrl::OnItemExpanding, this);
  // Expanding and collapsing share one handler, which refuses to fold when the pointer is on an
  // icon.
  Bind(wxEVT_TREE_ITEM_COLLAPSING, &CObjTreeCtrl::OnItemExpanding, this);
  Bind(wxEVT_TREE_ITEM_EXPANDED, &CObjTreeCtrl::OnItemExpansionChanged, this);
  Bind(wxEVT_TREE_ITEM_COLLAPSED, &CObjTreeCtrl::OnItemExpansionChanged, this);
  Bind(wxEVT_TREE_BEGIN_DRAG, &CObjTreeCtrl::OnBeginDrag, this);
  Bind(wxEVT_MOTION, &CObjTreeCtrl::OnMotion, this);
  Bind(wxEVT_LEFT_UP, &CObjTreeCtrl::OnLeftUp, this);
  Bind(wxEVT_KILL_FOCUS, &CObjTreeCtrl::OnKillFocus, this);
}

CObjListItem* CObjTreeCtrl::ItemData(const wxTreeItemId& id) const {
  // Gives null for an invalid id or a row without CItemData.
  if (!id.IsOk()) return nullptr;
  auto* data = dynamic_cast<CItemData*>(GetItemData(id));
  return data ? data->m_item : nullptr;
}

wxTreeItemId CObjTreeCtrl::IdOf(const CObjListItem* item) const {
  auto it = m_ids.find(item);
  // Gives an invalid id for an item not in the current tree.
  return it == m_ids.end() ? wxTreeItemId() : it->second;
}

void CObjTreeCtrl::AddItems(const wxTreeItemId& parent, const CObjListItem* item) {
  for (const auto& child : item->children) {
    // The model item's image serves for both normal and selected rows. The item is mapped to its
    // new id before its children are added.
    wxTreeItemId id = AppendItem(parent, Wx(child->text), child->image, child->image, new CItemData(child.get()));
    SetItemState(id, child->state);
    m_ids[child.get()] = id;
    AddItems(id, child.get());
  }
  // (The rebuild's own expanding, which no click made, is not checked
  // against the pointer: the list may not even be shown.)
  if (item->expanded && parent.IsOk() && ItemHasChildren(parent)) Expand(parent);
}

void CObjTreeCtrl::Rebuild() {
  // m_blockExpand keeps OnItemExpanding from refusing the expansions made here. The map is cleared
  // because every old id is gone.
  m_blockExpand = true;
  DeleteAllItems();
  m_ids.clear();
  CObjListItem* root = m_owner->GetModel().Root();
  wxTreeItemId rootId = AddRoot(Wx(root->text), 0, 0, new CItemData(root));
  m_ids[root] = rootId;
  AddItems(rootId, root);
  m_blockExpand = false;
  Enable(m_owner->GetModel().IsEnabled());
}

void CObjTreeCtrl::AfterToggle(const wxTreeItemId& id) {
  // The item at the same place in display order is selected again.
  const std::vector<CObjListItem*> before = m_owner->GetModel().DisplayOrder();
  const CObjListItem* item = ItemData(id);
  const size_t at = static_cast<size_t>(std::find(before.begin(), before.end(), item) - before.begin());
  m_owner->WriteBack();
  m_owner->Reload();
  const std::vector<CObjListItem*> after = m_owner->GetModel().DisplayOrder();
  if (at < after.size()) SelectItem(IdOf(after[at]));
}

void CObjTreeCtrl::ClickStateIcon(const wxTreeItemId& id) {
  CObjListItem* item = ItemData(id);
  // OBJLIST_NONE means the row has no check box, so the click is ignored.
  if (item == nullptr || item->state == OBJLIST_NONE) return;
  CObjListModel::ToggleCheck(item);
  AfterToggle(id);
}

void CObjTreeCtrl::ClickItemImage(const wxTreeItemId& id) {
  CObjListItem* item = ItemData(id);
  // A row whose image is OBJLIST_NONE ignores image clicks.
  if (item == nullptr || item->image == OBJLIST_NONE) return;
  CObjListModel::ToggleImage(item);
  AfterToggle(id);
}

void CObjTreeCtrl::OnLeftDown(wxMouseEvent& event) {
  int flags = 0;
  wxTreeItemId id = HitTest(event.GetPosition(), flags);
  // Icon clicks are consumed, not skipped, so they neither select the row nor reach the default
  // handling.
  if (id.IsOk() && (flags & wxTREE_HITTEST_ONITEMSTATEICON)) {
    ClickStateIcon(id);
    return;
  }
  if (id.IsOk() && (flags & wxTREE_HITTEST_ONITEMICON)) {
    ClickItemImage(id);
    return;
  }
  event.Skip();
}

void CObjTreeCtrl::OnKeyDown(wxKeyEvent& event) {
  // Space toggles the selected row's check box, except while a label is being edited.
  if (event.GetKeyCode() == WXK_SPACE && !m_editing) {
    wxTreeItemId id = GetSelection();
    if (id.IsOk()) ClickStateIcon(id);
    return;
  }
  event.Skip();
}

void CObjTreeCtrl::OnBeginLabelEdit(wxTreeEvent& event) {
  // The model decides which labels can be edited.
  if (!CObjListModel::CanEditLabel(ItemData(event.GetItem()))) {
    event.Veto();
    return;
  }
  m_editing = true;
}

void CObjTreeCtrl::OnEndLabelEdit(wxTreeEvent& event) {
  // m_editing is cleared first, so a cancelled edit also ends the editing state.
  m_editing = false;
  if (event.IsEditCancelled()) return;
  CObjListItem* item = ItemData(event.GetItem());
  const std::string text = Std(event.GetLabel());
  // Vetoing keeps the old label. The editor reopens only once the current event has been handled.
  if (!CObjListModel::EndLabelEdit(item, text)) {
    // An empty name: the editor opens again on the same item.
    event.Veto();
    const wxTreeItemId id = event.GetItem();
    CallAfter([this, id] {
      if (id.IsOk()) EditLabel(id);
    });
    return;
  }
  // Only an accepted new label is written back.
  m_owner->WriteBack();
}

void CObjTreeCtrl::OnItemExpanding(wxTreeEvent& event) {
  if (m_blockExpand) return;
  // Clicks on the icon or the box toggle; they do not fold the item.
  int flags = 0;
  // The pointer position is read when the event arrives, because tree events carry no click point.
  HitTest(ScreenToClient(wxGetMousePosition()), flags);
  if (flags & (wxTREE_HITTEST_ONITEMICON | wxTREE_HITTEST_ONITEMSTATEICON)) event.Veto();
}

void CObjTreeCtrl::OnItemExpansionChanged(wxTreeEvent& event) {
  // The expanded flag is copied into the model, so AddItems can expand the row again after a
  // rebuild.
  if (CObjListItem* item = ItemData(event.GetItem())) item->expanded = IsExpanded(event.GetItem());
}

void CObjTreeCtrl::OnBeginDrag(wxTreeEvent& event) {
  CObjListItem* item = ItemData(event.GetItem());
  // Rows the model will not drag start no drag.
  if (!m_owner->GetModel().CanDrag(item)) return;
  SelectItem(event.GetItem());
  m_dragging = true;
  m_dragged = event.GetItem();
  m_target = tagDROP_TARGET{item, true, true};
  // Capturing the mouse keeps motion and button-up events coming even when the pointer leaves the
  // tree.
  if (!HasCapture()) CaptureMouse();
}

void CObjTreeCtrl::OnMotion(wxMouseEvent& event) {
  if (!m_dragging) {
    event.Skip();
    return;
  }
  int flags = 0;
  wxTreeItemId over = HitTest(event.GetPosition(), flags);
  // Every move recomputes the target from the model.
  m_target = m_owner->GetModel().DropTarget(ItemData(m_dragged), ItemData(over));
  // The row that takes the drop shows it; a refused drop shows the
  // no-entry cursor.
  if (m_highlight.IsOk()) SetItemDropHighlight(m_highlight, false);
  // Only an allowed target with an item gets the highlight.
  m_highlight = m_target.allowed && m_target.item != nullptr ? IdOf(m_target.item) : wxTreeItemId();
  if (m_highlight.IsOk()) SetItemDropHighlight(m_highlight, true);
  SetCursor(wxCursor(m_target.allowed ? wxCURSOR_ARROW : wxCURSOR_NO_ENTRY));
}

bool CObjTreeCtrl::DropOn(const wxTreeItemId& dragged, const wxTreeItemId& over) {
  CObjListItem* item = ItemData(dragged);
  // Both checks run again at drop time, so the move rests on the model's rules and not on the last
  // motion event.
  if (!m_owner->GetModel().CanDrag(item)) return false;
  const tagDROP_TARGET target = m_owner->GetModel().DropTarget(item, ItemData(over));
  if (!target.allowed) return false;
  // Move gives the moved item, which is selected again once the rebuild has given it a new id.
  CObjListItem* moved = m_owner->GetModel().Move(item, target);
  m_owner->WriteBack();
  Rebuild();
  SelectItem(IdOf(moved));
  return true;
}

void CObjTreeCtrl::OnLeftUp(wxMouseEvent& event) {
  if (!m_dragging) {
    event.Skip();
    return;
  }
  // The drag ends before the drop because DropOn rebuilds the tree, and EndDrag must clear the
  // highlight on an id that is still valid.
  const wxTreeItemId dragged = m_dragged;
  int flags = 0;
  const wxTreeItemId over = HitTest(event.GetPosition(), flags);
  EndDrag();
  DropOn(dragged, over);
}

void CObjTreeCtrl::EndDrag() {
  if (m_highlight.IsOk()) SetItemDropHighlight(m_highlight, false);
  m_highlight = wxTreeItemId();
  // m_dragged is not cleared; m_dragging alone decides whether a drag is running.
  m_dragging = false;
  if (HasCapture()) ReleaseMouse();
  SetCursor(wxNullCursor);
}

void CObjTreeCtrl::OnKillFocus(wxFocusEvent& event) {
  // Losing focus ends a drag without dropping anything.
  if (m_dragging) EndDrag();
  event.Skip();
}
