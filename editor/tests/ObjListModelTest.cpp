// The object list's tree: reload by groups with aggregate states, and
// write-back of renames and reorders under exactly one undo cell each.

#include <gtest/gtest.h>

#include "document/tests/ModelFixtures.h"
#include "editor/core/ObjListModel.h"

namespace {

using Names = std::vector<std::string>;

class ObjListTest : public CModelTest {
 protected:
  C3DObject* Add(const std::string& name, const std::string& group = "", int number = -1, bool selected = false) {
    C3DObject* obj = AddTriangle(name);
    obj->m_name.group = group;
    obj->m_name.groupNumber = number;
    obj->SetSelected(selected);
    return obj;
  }
  void Reload() { m_list.Reload(m_doc.get(), "/scans/part.zvx"); }
  CObjListItem* Item(const std::string& text) {
    for (CObjListItem* i : m_list.DisplayOrder())
      if (i->text == text) return i;
    ADD_FAILURE() << "no item " << text;
    return nullptr;
  }
  // "text:state/image" of every item in display order, groups in brackets.
  std::string Tree() {
    std::string s;
    for (CObjListItem* i : m_list.DisplayOrder()) {
      if (!s.empty()) s += ' ';
      const std::string t = i->text + ":" + std::to_string(i->state) + "/" + std::to_string(i->image);
      s += i->kind == CObjListItem::GROUP ? "[" + t + "]" : i->parent->kind == CObjListItem::GROUP ? "  " + t : t;
    }
    return s;
  }

  CObjListModel m_list;
};

}  // namespace

TEST_F(ObjListTest, ReloadGathersRunsOfAGroupWithAggregateStates) {
  Add("a", "scan", 1, true);
  Add("b", "scan", 1, false)->m_name.shown = FALSE;
  Add("c", "scan", 2, true);
  Add("d");
  Reload();
  EXPECT_EQ(m_list.Root()->text, "part");
  EXPECT_TRUE(m_list.IsEnabled());
  EXPECT_EQ(Tree(), "[scan:3/3]   a:2/2   b:1/1 [scan:2/2]   c:2/2 d:1/2");
  for (CObjListItem* i : m_list.DisplayOrder())
    if (i->kind == CObjListItem::GROUP) {
      EXPECT_TRUE(i->expanded);
    }

  // A click on the mixed group's box unchecks every child; the write-back
  // deselects them, records nothing to undo and leaves the document
  // unmodified; so does a click on an eye.
  m_doc->SetModifiedFlag(FALSE);
  CObjListModel::ToggleCheck(m_list.Root()->children[0].get());
  EXPECT_TRUE(m_list.WriteBack(m_doc.get()));
  EXPECT_FALSE(Find("a")->IsSelected());
  EXPECT_EQ(Undo().GetCount(), 0);
  EXPECT_FALSE(m_doc->IsModified());
  CObjListModel::ToggleImage(Item("d"));
  EXPECT_TRUE(m_list.WriteBack(m_doc.get()));
  EXPECT_FALSE(Find("d")->m_name.shown);
  EXPECT_EQ(Undo().GetCount(), 0);
  EXPECT_FALSE(m_doc->IsModified());

  m_doc->DeleteContents();
  Reload();
  EXPECT_FALSE(m_list.IsEnabled());
}

TEST_F(ObjListTest, RenamesRecordOneCellAndUndoExactly) {
  Add("a", "scan", 1);
  Add("b", "scan", 1);
  Add("c");
  Reload();
  EXPECT_FALSE(CObjListModel::EndLabelEdit(Item("c"), ""));  // empty: the editor opens again
  EXPECT_FALSE(CObjListModel::CanEditLabel(m_list.Root()));
  ASSERT_TRUE(CObjListModel::EndLabelEdit(Item("c"), "lid"));
  ASSERT_TRUE(CObjListModel::EndLabelEdit(Item("scan"), "body"));
  EXPECT_TRUE(m_list.WriteBack(m_doc.get()));
  EXPECT_TRUE(m_doc->IsModified());
  EXPECT_EQ(ObjNames(), (Names{"a", "b", "lid"}));
  EXPECT_EQ(Find("a")->m_name.group, "body");
  ASSERT_EQ(Undo().GetCount(), 1);
  EXPECT_EQ(Undo().GetCell(0)->GetKind(), UNDO_CHANGEOBJNAME);

  Undo().Undo();
  EXPECT_EQ(ObjNames(), (Names{"a", "b", "c"}));
  EXPECT_EQ(Find("a")->m_name.group, "scan");
  EXPECT_EQ(Find("b")->m_name.group, "scan");
  Undo().Redo();
  EXPECT_EQ(ObjNames(), (Names{"a", "b", "lid"}));
}

TEST_F(ObjListTest, DraggingTheLastObjectToTheTopRecordsOneOrderCell) {
  Add("a");
  Add("b", "scan", 1);
  Add("c", "scan", 1);
  Add("d");
  Reload();
  CObjListItem* d = Item("d");
  ASSERT_TRUE(m_list.CanDrag(d));
  EXPECT_FALSE(m_list.CanDrag(Item("b")));  // inside a group

  // Right after the item before it: nothing would move.
  tagDROP_TARGET refused = m_list.DropTarget(d, Item("scan"));
  EXPECT_FALSE(refused.allowed);
  // Over the last child of the group before it: after the group, the same.
  EXPECT_FALSE(m_list.DropTarget(d, Item("c")).allowed);
  // An expanded group with children takes no drop on itself.
  EXPECT_FALSE(m_list.DropTarget(Item("a"), Item("scan")).allowed);

  tagDROP_TARGET top = m_list.DropTarget(d, m_list.Root());
  ASSERT_TRUE(top.allowed);
  EXPECT_EQ(m_list.Move(d, top)->text, "d");
  m_doc->SetModifiedFlag(FALSE);
  EXPECT_TRUE(m_list.WriteBack(m_doc.get()));
  EXPECT_TRUE(m_doc->IsModified());  // a new order is an edit
  EXPECT_EQ(ObjNames(), (Names{"d", "a", "b", "c"}));
  ASSERT_EQ(Undo().GetCount(), 1);
  EXPECT_EQ(Undo().GetCell(0)->GetKind(), UNDO_REARRANGEOBJ);
  // The items are numbered in their new order.
  EXPECT_EQ(Item("d")->data, 0);
  EXPECT_EQ(Item("c")->data, 3);

  Undo().Undo();
  EXPECT_EQ(ObjNames(), (Names{"a", "b", "c", "d"}));

  // The whole group moves below the last object.
  Reload();
  CObjListItem* group = Item("scan");
  tagDROP_TARGET end = m_list.DropTarget(group, Item("d"));
  ASSERT_TRUE(end.allowed);
  m_list.Move(group, end);
  m_list.WriteBack(m_doc.get());
  EXPECT_EQ(ObjNames(), (Names{"a", "d", "b", "c"}));
  EXPECT_EQ(Undo().GetCount(), 1);  // the redo cell went
  Undo().Undo();
  EXPECT_EQ(ObjNames(), (Names{"a", "b", "c", "d"}));
}

TEST_F(ObjListTest, RenameAndReorderTogetherUndoInTwoSteps) {
  Add("a");
  Add("b");
  Reload();
  CObjListModel::EndLabelEdit(Item("a"), "first");
  CObjListItem* b = Item("b");
  m_list.Move(b, m_list.DropTarget(b, m_list.Root()));
  m_list.WriteBack(m_doc.get());
  EXPECT_EQ(ObjNames(), (Names{"b", "first"}));
  ASSERT_EQ(Undo().GetCount(), 2);
  Undo().Undo();
  EXPECT_EQ(ObjNames(), (Names{"first", "b"}));
  Undo().Undo();
  EXPECT_EQ(ObjNames(), (Names{"a", "b"}));
}
