#pragma once
// The object list: a modeless tool window with the document's objects as
// a tree by groups, check boxes for the selection and eye images for
// visibility. Renames and drags go back to the document at once, under
// undo. Keys other than a label edit's reach the main window.

#include <wx/dialog.h>
#include <wx/imaglist.h>
#include <wx/treectrl.h>

#include <map>
#include <memory>
#include <string>

#include "WindowFrame.h"
#include "editor/core/ObjListModel.h"
#include "platform/Types.h"

class CZelvaneDoc;
class IProfileStore;

class CObjTreeCtrl;

class CObjListDlg : public wxDialog {
 public:
  explicit CObjListDlg(wxWindow* parent);
  ~CObjListDlg() override;

  // Binds the document (null: none) and reloads the tree.
  void SetDocument(CZelvaneDoc* doc, const std::string& fileName);
  // Tree to document: written back, then the view hears of the selection.
  void WriteBack();
  // Document to tree.
  void Reload();

  // Placement as a 44-byte record under value "Placement" of `section`.
  void RestorePlacement(IProfileStore& store, const std::string& section);
  void SavePlacement(IProfileStore& store, const std::string& section);
  // Whether the list has a placement: one restored, or one it was shown at.
  bool HasPlacement() const { return m_restored || m_everShown; }
  // Gives the list its first placement, the whole window at `outer`
  // (screen coordinates).
  void PlaceFirst(const wxRect& outer) { m_frame.Restore(outer); }

  CObjTreeCtrl* GetTree() const { return m_tree; }
  CObjListModel& GetModel() { return m_model; }
  CZelvaneDoc* GetDocument() const { return m_doc; }

  // The main window's command for a key pressed in the list, or 0 when
  // the key stays in the list (always while a label is edited).
  UINT ForwardedCommand(const wxKeyEvent& event) const;

 private:
  void OnCharHook(wxKeyEvent& event);
  void OnClose(wxCloseEvent& event);

  CWindowFrame m_frame;
  CZelvaneDoc* m_doc = nullptr;
  bool m_everShown = false;
  bool m_restored = false;
  std::string m_fileName;
  CObjListModel m_model;
  CObjTreeCtrl* m_tree = nullptr;
  wxImageList m_states;
  wxImageList m_images;
};

class CObjTreeCtrl : public wxTreeCtrl {
 public:
  CObjTreeCtrl(CObjListDlg* owner, wxWindow* parent);

  // Rebuilds the items from the owner's tree model.
  void Rebuild();
  CObjListItem* ItemData(const wxTreeItemId& id) const;
  wxTreeItemId IdOf(const CObjListItem* item) const;
  bool IsEditingLabel() const { return m_editing; }

  // The clicks and keys of the list, as the mouse and keyboard give them.
  void ClickStateIcon(const wxTreeItemId& id);
  void ClickItemImage(const wxTreeItemId& id);
  // Drag and drop of `dragged` over `over` (what the mouse gives).
  bool DropOn(const wxTreeItemId& dragged, const wxTreeItemId& over);

 private:
  void AddItems(const wxTreeItemId& parent, const CObjListItem* item);
  void AfterToggle(const wxTreeItemId& id);
  void OnLeftDown(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnBeginLabelEdit(wxTreeEvent& event);
  void OnEndLabelEdit(wxTreeEvent& event);
  void OnItemExpanding(wxTreeEvent& event);
  void OnItemExpansionChanged(wxTreeEvent& event);
  void OnBeginDrag(wxTreeEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnKillFocus(wxFocusEvent& event);
  void EndDrag();

  CObjListDlg* m_owner;
  std::map<const CObjListItem*, wxTreeItemId> m_ids;
  bool m_editing = false;
  bool m_dragging = false;
  wxTreeItemId m_dragged;
  wxTreeItemId m_highlight;
  tagDROP_TARGET m_target;
  bool m_blockExpand = false;
};
