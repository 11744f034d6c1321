/*
 * Keeps an editable tree copy of the document's object list and writes it back to the document.
 * Reload rebuilds the tree: the root, then a group item for each run of grouped objects, then
 * object items whose data is their index in the list. Clicks, label edits and drags change only
 * the tree. WriteBack then applies the renames, the order, the selection and the visibility, and
 * renumbers the data. Each item owns its children and points back to its parent, at most two
 * levels below the root.
 */
#include "ObjListModel.h"

#include <algorithm>

#include "document/ZelvaneDoc.h"
#include "mesh/3DObject.h"

namespace {

// The back pointer is set before ownership passes. The returned pointer stays valid when the
// vector grows, since only the unique_ptr moves. A position past the end appends.
CObjListItem* AddChild(CObjListItem* parent, std::unique_ptr<CObjListItem> item, size_t at) {
  item->parent = parent;
  CObjListItem* raw = item.get();
  parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(std::min(at, parent->children.size())),
                          std::move(item));
  return raw;
}

CObjListItem* NewChild(CObjListItem* parent, CObjListItem::Kind kind, const std::string& text) {
  auto item = std::make_unique<CObjListItem>();
  item->kind = kind;
  item->text = text;
  return AddChild(parent, std::move(item), parent->children.size());
}

// Reads either field through the member pointer. All ON gives ON, and ON with OFF gives MIXED.
// NONE or MIXED children count for neither, so a group of only those gives OFF; no children gives
// NONE.
int Aggregate(const CObjListItem* group, int CObjListItem::*field) {
  if (group->children.empty()) return OBJLIST_NONE;
  bool off = false, on = false;
  for (const auto& c : group->children) {
    off = off || c.get()->*field == OBJLIST_OFF;
    on = on || c.get()->*field == OBJLIST_ON;
  }
  return off && on ? OBJLIST_MIXED : on ? OBJLIST_ON : OBJLIST_OFF;
}

// "/dir/model.v1.stl" gives "model.v1"; a name whose only dot comes first, such as ".cfg", is kept
// whole.
std::string FileTitle(const std::string& path) {
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return name;
}

// OFF becomes ON, ON and MIXED become OFF, and NONE items such as the root are left alone.
// Grandchildren are not touched, and the item is not aggregated again.
void Toggle(CObjListItem* item, int CObjListItem::*field) {
  if (item == nullptr || item->*field == OBJLIST_NONE) return;
  const int value = item->*field == OBJLIST_OFF ? OBJLIST_ON : OBJLIST_OFF;
  item->*field = value;
  for (auto& c : item->children) c.get()->*field = value;
}

}  // namespace

CObjListItem* CObjListItem::NextSibling() const {
  if (parent == nullptr) return nullptr;
  const int i = IndexInParent();
  return i + 1 < static_cast<int>(parent->children.size()) ? parent->children[static_cast<size_t>(i + 1)].get()
                                                            : nullptr;
}

CObjListItem* CObjListItem::PrevSibling() const {
  if (parent == nullptr) return nullptr;
  const int i = IndexInParent();
  return i > 0 ? parent->children[static_cast<size_t>(i - 1)].get() : nullptr;
}

// Searches by address; returns -1 if the parent does not list this item.
int CObjListItem::IndexInParent() const {
  if (parent == nullptr) return -1;
  for (size_t i = 0; i < parent->children.size(); ++i)
    if (parent->children[i].get() == this) return static_cast<int>(i);
  return -1;
}

CObjListModel::CObjListModel() { Reload(nullptr, std::string()); }

void CObjListModel::Reload(CZelvaneDoc* doc, const std::string& fileName) {
  // Every item pointer into the old tree dies here. The root's NONE image and state make toggles
  // pass it by.
  m_root = std::make_unique<CObjListItem>();
  m_root->kind = CObjListItem::ROOT;
  m_root->image = OBJLIST_NONE;
  m_root->expanded = true;
  m_enabled = false;
  if (doc == nullptr) return;
  m_root->text = FileTitle(fileName);
  C3DObjManager* model = doc->GetModel();
  if (model == nullptr) return;

  CObjListItem* group = nullptr;
  int lastGroupNumber = -1;
  int i = 0;
  for (C3DObject* obj : model->GetObjList()) {
    CObjListItem* parent = m_root.get();
    if (!obj->m_name.group.empty()) {
      // Runs are told apart by groupNumber, not by name: numbers 1, 1, 2 give two group items even
      // when both groups share a name.
      if (group == nullptr || obj->m_name.groupNumber != lastGroupNumber) {
        group = NewChild(m_root.get(), CObjListItem::GROUP, obj->m_name.group);
        group->expanded = true;
      }
      lastGroupNumber = obj->m_name.groupNumber;
      parent = group;
    } else {
      // An object without a group closes the group; the next grouped
      // object opens a new group item under the root.
      group = nullptr;
    }
    CObjListItem* item = NewChild(parent, CObjListItem::OBJECT, obj->m_name.name);
    item->state = obj->IsSelected() ? OBJLIST_ON : OBJLIST_OFF;
    item->image = obj->m_name.shown ? OBJLIST_ON : OBJLIST_OFF;
    item->data = i++;
    // The group is aggregated again after each child, so after the last child it reflects all of
    // them.
    if (parent != m_root.get()) {
      parent->state = Aggregate(parent, &CObjListItem::state);
      parent->image = Aggregate(parent, &CObjListItem::image);
    }
  }
  m_enabled = i > 0;
}

std::vector<CObjListItem*> CObjListModel::DisplayOrder() const {
  std::vector<CObjListItem*> order;
  for (auto& top : m_root->children) {
    order.push_back(top.get());
    for (auto& child : top->children) order.push_back(child.get());
  }
  return order;
}

bool CObjListModel::WriteBack(CZelvaneDoc* doc) {
  if (doc == nullptr || doc->GetModel() == nullptr) return false;
  // The selection changes the buffers and vertices the frame being drawn
  // reads: it is stopped first.
  CDrawDisabler noDraw(doc);
  C3DObjManager* model = doc->GetModel();
  // A snapshot: each item's data keeps indexing the old order even after the objects are removed
  // below.
  const std::vector<C3DObject*> before(model->GetObjList().begin(), model->GetObjList().end());
  const int count = static_cast<int>(before.size());

  bool modified = false, changed = false;
  std::vector<tagChangeNameData> names;
  std::vector<int> newOrder;  // old indices in the new order
  for (CObjListItem* item : DisplayOrder()) {
    // A group item passes its text to each child whose group name differs, which carries a group
    // rename over to its objects. The children themselves follow in the display order.
    if (item->kind == CObjListItem::GROUP) {
      for (auto& child : item->children) {
        if (child->kind != CObjListItem::OBJECT || child->data < 0 || child->data >= count) continue;
        C3DObject* obj = before[static_cast<size_t>(child->data)];
        if (obj->m_name.group == item->text) continue;
        names.push_back({child->data, obj->m_name.name, obj->m_name.group});
        obj->m_name.group = item->text;
        modified = true;
      }
      continue;
    }
    if (item->data < 0 || item->data >= count) continue;
    C3DObject* obj = before[static_cast<size_t>(item->data)];
    // An object counts as moved when its old index is not its new position; for example, index 2
    // appearing first.
    if (item->data != static_cast<int>(newOrder.size())) modified = true;
    newOrder.push_back(item->data);
    if (item->text != obj->m_name.name) {
      // One note per object: a group rename may have noted it already.
      auto noted = std::find_if(names.begin(), names.end(),
                                [&](const tagChangeNameData& n) { return n.objectIndex == item->data; });
      if (noted == names.end()) names.push_back({item->data, obj->m_name.name, obj->m_name.group});
      obj->m_name.name = item->text;
      modified = true;
    }
    // Selecting and hiding are no edits of the document: they change what
    // the view shows, not what a save writes worth asking about.
    if (obj->IsSelected() != (item->state == OBJLIST_ON)) {
      obj->SetSelected(item->state == OBJLIST_ON);
      changed = true;
    }
    if (obj->m_name.shown != (item->image == OBJLIST_ON)) {
      obj->m_name.shown = item->image == OBJLIST_ON;
      changed = true;
    }
  }
  // Every object of the list must be in the tree exactly once; anything
  // else (a tree of another document) changes no order.
  std::vector<int> sorted = newOrder;
  std::sort(sorted.begin(), sorted.end());
  bool complete = static_cast<int>(sorted.size()) == count;
  // For 3 objects, {2, 0, 1} sorts to {0, 1, 2} and is complete; {0, 0, 1} is not.
  for (int i = 0; complete && i < count; ++i) complete = sorted[static_cast<size_t>(i)] == i;

  if (!names.empty()) doc->RecordChangeName(names);
  if (complete) {
    std::vector<tagRearangeData> moves;
    bool moved = false;
    for (int now = 0; now < count; ++now) {
      moves.push_back({now, newOrder[static_cast<size_t>(now)]});
      moved = moved || newOrder[static_cast<size_t>(now)] != now;
    }
    if (moved) {
      // Empties the list from the front, then adds the snapshot's objects back in the new order.
      for (int k = 0; k < count; ++k) model->RemoveObjAt(0);
      for (int old : newOrder) model->AddObj(before[static_cast<size_t>(old)]);
      doc->RecordRearrange(moves);
    }
  }
  int n = 0;
  // The data now hold the new positions, so a later WriteBack compares against the reordered list.
  for (CObjListItem* item : DisplayOrder())
    if (item->kind == CObjListItem::OBJECT) item->data = n++;
  m_enabled = n > 0;
  // Only renames and reordering mark the document modified; the result also counts selection and
  // visibility changes.
  if (modified) doc->SetModifiedFlag(TRUE);
  return modified || changed;
}

void CObjListModel::ToggleCheck(CObjListItem* item) { Toggle(item, &CObjListItem::state); }

void CObjListModel::ToggleImage(CObjListItem* item) { Toggle(item, &CObjListItem::image); }

bool CObjListModel::EndLabelEdit(CObjListItem* item, const std::string& text) {
  if (item == nullptr || text.empty()) return false;
  item->text = text;
  return true;
}

bool CObjListModel::CanDrag(const CObjListItem* item) const {
  // Covers top-level objects and whole groups; objects inside a group never move.
  return item != nullptr && item->parent == m_root.get();
}

tagDROP_TARGET CObjListModel::DropTarget(const CObjListItem* dragged, CObjListItem* over) const {
  // Starts as "after `over`" but refused. This is the answer for nowhere and for an object inside
  // a group other than its last one.
  tagDROP_TARGET t{over, true, false};
  if (over == nullptr || dragged == nullptr) return t;
  if (over == m_root.get()) {
    if (m_root->children.empty()) return t;
    t = {m_root->children.front().get(), false, true};
  } else if (over->parent == m_root.get()) {
    // Dropping after a top-level item is allowed, except after an expanded group with children.
    t.allowed = !(over->kind == CObjListItem::GROUP && !over->children.empty() && over->expanded);
  } else if (over->parent != nullptr && over->IsLastChild() && over->parent != dragged) {
    CObjListItem* group = over->parent;
    if (CObjListItem* next = group->NextSibling())
      t = {next, false, true};
    else
      t = {over, true, true};
  }
  // A drop that would move nothing.
  if (t.after && t.item->NextSibling() == dragged) t.allowed = false;
  if (!t.after && t.item == dragged) t.allowed = false;
  return t;
}

CObjListItem* CObjListModel::Move(CObjListItem* dragged, const tagDROP_TARGET& target) {
  if (!target.allowed || dragged == nullptr || target.item == nullptr || !CanDrag(dragged)) return dragged;
  CObjListItem* parent = dragged->parent;
  // The item leaves its place first, then goes in beside the target; a
  // target inside a group stands for the group's end.
  const auto from = parent->children.begin() + dragged->IndexInParent();
  // The item is taken out before the index is found. With A, B, C and A dropped after C, B, C
  // remain, and A goes in at 1 + 1 = 2.
  std::unique_ptr<CObjListItem> moving = std::move(*from);
  parent->children.erase(from);
  CObjListItem* anchor = target.item;
  while (anchor->parent != parent && anchor->parent != nullptr) anchor = anchor->parent;
  size_t at = 0;
  if (anchor == parent) {
    at = 0;
  } else {
    at = static_cast<size_t>(anchor->IndexInParent()) + (target.after ? 1 : 0);
  }
  return AddChild(parent, std::move(moving), at);
}
