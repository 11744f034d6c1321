/*
 * Tests of the document built on the model fixture: what OnNewDocument resets, which colour
 * setters mark the document modified, how the back colours come from the preferences, and which
 * object indexes the material-replacement undo record lists. Each test builds objects with
 * AddTriangle and picks them with SelectOnly before it calls the document, then checks the
 * document, the undo manager, the preferences and the view's event log.
 */
#include <gtest/gtest.h>

#include "ModelFixtures.h"

using Events = std::vector<std::string>;

class ZelvaneDocTest : public CModelTest {};

// An undo entry is recorded and the preference limit changed first, so the checks prove that the
// old stack is dropped and the limit is read anew; the event log is cleared so only the
// replacement's events remain.
TEST_F(ZelvaneDocTest, NewContentsAreEmptyWithTheUndoLimitOfThePreferences) {
  AddTriangle("A");
  m_doc->RecordRearrange({{0, 0}});
  m_prefs.maxUndoCount = 3;
  m_view.Clear();
  EXPECT_TRUE(m_doc->OnNewDocument());
  EXPECT_NE(m_doc->GetModel(), nullptr);
  EXPECT_FALSE(m_doc->HasObjects());
  EXPECT_EQ(Undo().GetCount(), 0);
  EXPECT_EQ(Undo().GetLimit(), 3);
  EXPECT_EQ(Model().GetCurrentIndex(), -1);
  // Drawing was off for the whole replacement.
  ASSERT_FALSE(m_view.m_events.empty());
  EXPECT_EQ(m_view.m_events.front(), "draw off");
  EXPECT_EQ(m_view.m_events.back(), "draw on");
}

// With nothing selected a colour reaches the preference and the document but marks nothing; once A
// is selected it reaches the object and sets the flag.
TEST_F(ZelvaneDocTest, ColoursMarkModifiedOnlyWhenAnObjectChanged) {
  SelectOnly({});
  m_doc->SetFaceColor(0x0000FF);
  EXPECT_FALSE(m_doc->IsModified());
  EXPECT_EQ(m_prefs.faceColor, 0x0000FFu);
  EXPECT_EQ(m_doc->GetFaceColor(), 0x0000FFu);

  AddTriangle("A");
  SelectOnly({"A"});
  m_doc->SetForeColor(0x00FF00);
  EXPECT_TRUE(m_doc->IsModified());
  EXPECT_EQ(m_prefs.foreColor, 0x00FF00u);
  EXPECT_EQ(Find("A")->GetForeColor(), 0x00FF00u);

  m_doc->SetModifiedFlag(FALSE);
  // Setting the back colours to their current values must leave the flag clear; only a real change
  // of the top colour sets it.
  m_doc->SetBackColors(m_doc->GetBackTop(), m_doc->GetBackBottom());
  EXPECT_FALSE(m_doc->IsModified());
  m_doc->SetBackColors(0x111111, m_doc->GetBackBottom());
  EXPECT_TRUE(m_doc->IsModified());
  EXPECT_EQ(m_prefs.backColor, 0x111111u);
}

TEST_F(ZelvaneDocTest, BackColoursComeFromThePreferences) {
  tagPREFERENCE prefs{TestEnvironment()};
  prefs.backColor = 0x010203;
  prefs.backColor1 = 0x040506;
  CZelvaneDoc doc(prefs);
  EXPECT_EQ(doc.GetBackTop(), 0x010203u);
  EXPECT_EQ(doc.GetBackBottom(), 0x040506u);
  EXPECT_FALSE(doc.HasObjects());
  EXPECT_EQ(doc.GetModel(), nullptr);
}

TEST_F(ZelvaneDocTest, RecordReplaceMatListsSelectedOrAllObjects) {
  AddTriangle("A");
  AddTriangle("B", 2);
  AddTriangle("C", 4);
  // A and C sit at indexes 0 and 2, so the selected list is {0, 2}, while TRUE lists every object.
  SelectOnly({"A", "C"});
  m_doc->RecordReplaceMat();
  EXPECT_EQ(Undo().GetTopCell()->ReplaceMat().m_data, (std::vector<int>{0, 2}));
  m_doc->RecordReplaceMat(TRUE);
  EXPECT_EQ(Undo().GetTopCell()->ReplaceMat().m_data, (std::vector<int>{0, 1, 2}));
  EXPECT_TRUE(UndoFiles().empty());  // matrices stay in memory
}
