#pragma once
// The object list's tree, apart from the control that shows it: the
// document's name as root, the objects in list order, consecutive objects
// of one group gathered under a group item. Each object item carries its
// index in the list, its check state (selected) and its image (shown).
// Reload reads the document; WriteBack writes every change back, renames
// and reorders under one undo cell each. The window mirrors this tree in
// its tree control and runs every click, edit and drop through it.

#include <memory>
#include <string>
#include <vector>

class CZelvaneDoc;

// Check states and images: 0 none, 1 off (hidden), 2 on (shown), 3 mixed.
enum : int { OBJLIST_NONE = 0, OBJLIST_OFF = 1, OBJLIST_ON = 2, OBJLIST_MIXED = 3 };

struct CObjListItem {
  enum Kind { ROOT, GROUP, OBJECT };
  Kind kind = OBJECT;
  std::string text;
  int data = -1;  // an object's index in the list; -1 for root and groups
  int state = OBJLIST_NONE;
  int image = OBJLIST_NONE;
  bool expanded = false;
  CObjListItem* parent = nullptr;
  std::vector<std::unique_ptr<CObjListItem>> children;

  CObjListItem* NextSibling() const;
  CObjListItem* PrevSibling() const;
  int IndexInParent() const;
  bool IsLastChild() const { return parent != nullptr && NextSibling() == nullptr; }
};

// Where a dragged item would go: before or after `item`.
struct tagDROP_TARGET {
  CObjListItem* item = nullptr;
  bool after = true;
  bool allowed = false;
};

class CObjListModel {
 public:
  CObjListModel();

  // The tree of the document (an empty root without one); the root shows
  // `fileName` without folder and extension. The tree is enabled only
  // when the document has objects.
  void Reload(CZelvaneDoc* doc, const std::string& fileName);
  // Writes the tree back: names, groups, order, selection and visibility.
  // A rename and a reorder record one undo cell each (names first) and
  // mark the document modified; selecting and hiding do neither. The
  // items' data are renumbered in display order. TRUE when anything
  // changed in the document.
  bool WriteBack(CZelvaneDoc* doc);

  CObjListItem* Root() const { return m_root.get(); }
  bool IsEnabled() const { return m_enabled; }
  // Every item below the root, in display order (first child, else next
  // sibling, else the parent's next sibling).
  std::vector<CObjListItem*> DisplayOrder() const;

  // The clicks: state 1 becomes 2, 2 and 3 become 1, 0 stays; the new
  // value goes to the item and its direct children.
  static void ToggleCheck(CObjListItem* item);
  static void ToggleImage(CObjListItem* item);

  // Label editing: the root is never renamed. EndLabelEdit is FALSE when
  // the text is empty, so that the editor opens again.
  static bool CanEditLabel(const CObjListItem* item) { return item != nullptr && item->kind != CObjListItem::ROOT; }
  static bool EndLabelEdit(CObjListItem* item, const std::string& text);

  // Dragging: only items directly under the root move.
  bool CanDrag(const CObjListItem* item) const;
  // The target while the mouse is over `over` (nullptr: nowhere).
  tagDROP_TARGET DropTarget(const CObjListItem* dragged, CObjListItem* over) const;
  // Moves `dragged` to the target; returns the item in its new place.
  CObjListItem* Move(CObjListItem* dragged, const tagDROP_TARGET& target);

 private:
  std::unique_ptr<CObjListItem> m_root;
  bool m_enabled = false;
};
