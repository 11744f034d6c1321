/*
 * Tests the document core. Views added with AddView receive notifications. CDrawDisabler and
 * CHourglass switch drawing and busy state on the first view for their scope only. UpdateAllViews
 * sends hints to every view except the sender. The modified flag notifies only when it changes.
 */
#include <gtest/gtest.h>

#include "RecordingObserver.h"
#include "document/DocCore.h"

using Events = std::vector<std::string>;

TEST(DocCore, WithoutViewGuardsAndDrawSwitchAreNoOps) {
  CDocument doc;
  EXPECT_EQ(doc.GetFirstView(), nullptr);
  doc.EnableViewDraw(FALSE);
  {
    CDrawDisabler off(&doc);
    CHourglass busy(&doc);
  }
  doc.UpdateAllViews(nullptr, HINT_REDRAW);
  // With no views attached, the test passes as long as nothing fails.
  SUCCEED();
}

TEST(DocCore, GuardsSwitchTheFirstViewOnlyAndRestoreOnEveryExit) {
  CDocument doc;
  CRecordingObserver first, second;
  doc.AddView(&first);
  doc.AddView(&second);
  // Guards left by an exception still restore, in reverse order: idle comes before draw on.
  try {
    CDrawDisabler off(&doc);
    CHourglass busy(&doc);
    throw std::runtime_error("edit failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(first.m_events, (Events{"draw off", "busy", "idle", "draw on"}));
  EXPECT_TRUE(second.m_events.empty());
}

TEST(DocCore, HourglassKeepsTheViewItStartedWith) {
  CDocument doc;
  CRecordingObserver first, later;
  doc.AddView(&first);
  {
    // The hourglass restores the view it started with, even after that view has been removed.
    CHourglass busy(&doc);
    doc.RemoveView(&first);
    doc.AddView(&later);
  }
  EXPECT_EQ(first.m_events, (Events{"busy", "idle"}));
  EXPECT_TRUE(later.m_events.empty());
}

TEST(DocCore, UpdateAllViewsSkipsTheSenderAndPassesObjects) {
  CDocument doc;
  CRecordingObserver a, b;
  doc.AddView(&a);
  doc.AddView(&b);
  // The pointer values are only compared, never dereferenced.
  CObjectArray changed{reinterpret_cast<C3DObject*>(0x10), reinterpret_cast<C3DObject*>(0x20)};
  doc.UpdateAllViews(&a, HINT_OBJ_CHANGED, &changed);
  doc.UpdateAllViews(nullptr, HINT_OBJ_ADDED | HINT_DRAFT);
  // The sender a receives only the second hint. HINT_OBJ_ADDED | HINT_DRAFT gives 0x10007,
  // HintCode keeps the low part (0x10008 gives 8), and IsDraftHint tests the high bit.
  EXPECT_EQ(a.HintCodes(), (std::vector<uint32_t>{0x10007}));
  ASSERT_EQ(b.HintCodes(), (std::vector<uint32_t>{9, 0x10007}));
  EXPECT_EQ(b.m_hints[0].objects, changed);
  EXPECT_EQ(HintCode(0x10008), 8u);
  EXPECT_TRUE(IsDraftHint(0x10004));
}

TEST(DocCore, ModifiedFlagReportsOnlyChanges) {
  CDocument doc;
  CRecordingObserver v;
  doc.AddView(&v);
  // Setting the flag twice reports once; OnNewDocument clears it and reports clean.
  doc.SetModifiedFlag(TRUE);
  doc.SetModifiedFlag(TRUE);
  EXPECT_TRUE(doc.IsModified());
  EXPECT_TRUE(doc.OnNewDocument());
  EXPECT_FALSE(doc.IsModified());
  EXPECT_EQ(v.m_events, (Events{"modified", "clean"}));
}
