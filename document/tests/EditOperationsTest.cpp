#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "EditFixtures.h"
#include "base/Progress.h"
#include "document/EditOperations.h"
#include "glview/VertexBuffer.h"
#include "glview/VertexBufferCtrl.h"
#include "glview/ViewIndex.h"
#include "mesh/tests/MeshGen.h"
#include "mesh/tests/ScriptedProgress.h"
#include "platform/Messages.h"

namespace {

// A progress sink for the n-th progress begun (counted from 1) that
// cancels at its first check, or fails there with a framework exception or
// with something the mesh code does not expect.
class CFailingSinks {
 public:
  enum Kind { cancel, frameworkError, foreignError };
  CFailingSinks(int failing, Kind kind)
      : m_old(SetProgressSinkFactory([this, failing, kind]() -> std::unique_ptr<IProgressSink> {
          ++m_begun;
          if (m_begun != failing) return std::make_unique<CNullProgressSink>();
          if (kind == cancel) return std::make_unique<CScriptedCancelSink>(1);
          return std::make_unique<CThrowingSink>(kind == frameworkError);
        })) {}
  ~CFailingSinks() { SetProgressSinkFactory(m_old); }
  int Begun() const { return m_begun; }

 private:
  class CThrowingSink : public CNullProgressSink {
   public:
    explicit CThrowingSink(bool framework) : m_framework(framework) {}
    bool CheckCancel() override {
      if (m_framework) AfxThrowMemoryException();
      throw std::runtime_error("foreign");
    }

   private:
    bool m_framework;
  };

  int m_begun = 0;
  ProgressSinkFactory m_old;
};

}  // namespace

class EditOperationsTest : public CEditTest {
 protected:
  // A (selected, one vertex in its area), B (not selected), C (selected).
  void MakeThree() {
    AddSquare("A");
    AddTriangle("B", 2);
    AddSquare("C", 4);
    SelectOnly({"A", "C"});
    (*Find("A")->m_pVertices)[1]->SetSelected(TRUE);
  }
  C3DObject* AddSphere(const std::string& name, float dx) { return AddMesh(name, MakeUVSphere(6, 8, 10), dx); }
  std::vector<std::string> NamesOf(const CObjectArray& objects) {
    std::vector<std::string> names;
    for (const C3DObject* o : objects) names.push_back(o->m_name.name);
    return names;
  }
  const CRecordingObserver::Hint* LastHint(uint32_t code) {
    for (auto it = m_view.m_hints.rbegin(); it != m_view.m_hints.rend(); ++it)
      if (it->hint == code) return &*it;
    return nullptr;
  }

};

// Every recording edit: what the views hear, the cell it leaves, and that
// undo gives back exactly the objects before it and redo those after it.
TEST_F(EditOperationsTest, RecordingEditsTellTheViewsAndUndoExactly) {
  const float one = 1.5f;
  const std::vector<tagInsData> inPlaceAC = {{-1, 0}, {0, 1}, {-1, 2}};
  const std::vector<tagInsData> inPlaceA = {{-1, 0}, {0, 1}, {1, 2}};
  struct Case {
    const char* name;
    std::function<void(CDocEditIf&)> run;
    Events events;
    std::vector<tagInsData> ins;
    std::vector<int> del;
    std::vector<std::string> changed;  // hint 9's objects
    std::vector<std::string> after;    // the object list afterwards
  };
  const Case cases[] = {
      {"level x", [&](CDocEditIf& op) { op.SetLeveledCoordinates(&one, nullptr, nullptr); },
       {"draw off", "modified", "draw on", "hint 9"}, inPlaceA, {0}, {"A"}, {"A", "B", "C"}},
      {"level nothing", [&](CDocEditIf& op) { op.SetLeveledCoordinates(nullptr, nullptr, nullptr); },
       {"draw off", "draw on", "hint 9"}, inPlaceA, {0}, {"A"}, {"A", "B", "C"}},
      {"move area", [&](CDocEditIf& op) { op.MoveSelectedArea({0, 0, 2}); },
       {"draw off", "busy", "modified", "draw on", "hint 9", "idle"}, inPlaceA, {0}, {"A"}, {"A", "B", "C"}},
      {"erase area", [&](CDocEditIf& op) { op.EraseSelectedArea(nullptr); },
       {"draw off", "busy", "modified", "draw on", "hint 8 draft", "hint 9", "idle"}, inPlaceA, {0}, {"A"},
       {"A", "B", "C"}},
      {"erase objects", [&](CDocEditIf& op) { op.EraseObjects(TRUE); },
       {"draw off", "busy", "modified", "draw on", "hint 8", "idle"}, inPlaceAC, {}, {}, {"B"}},
      {"erase unselected", [&](CDocEditIf& op) { op.EraseObjects(FALSE); },
       {"draw off", "busy", "modified", "draw on", "hint 8", "idle"}, {{0, 0}, {-1, 1}, {1, 2}}, {}, {},
       {"A", "C"}},
      {"smooth", [&](CDocEditIf& op) { EXPECT_TRUE(op.Smooth()); },
       {"draw off", "busy", "modified", "draw on", "hint 9", "idle"}, inPlaceAC, {0, 2}, {"A", "C"},
       {"A", "B", "C"}},
      {"reduce", [&](CDocEditIf& op) { EXPECT_TRUE(op.ReducePolygons(50, 150.0f)); },
       {"draw off", "busy", "modified", "draw on", "hint 9", "idle"}, inPlaceAC, {0, 2}, {"A", "C"},
       {"A", "B", "C"}},
      {"parting line", [&](CDocEditIf& op) { op.ExtractPartingLine(); },
       {"draw off", "busy", "modified", "draw on", "hint 9", "idle"}, inPlaceAC, {0, 2}, {"A", "C"},
       {"A", "B", "C"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_doc->DeleteContents();
    m_doc->SetModifiedFlag(FALSE);
    MakeThree();
    const Snapshot before = Take();
    m_view.Clear();
    {
      CDocEditIf op(m_doc.get());
      c.run(op);
    }
    EXPECT_EQ(m_view.m_events, c.events);
    EXPECT_EQ(Undo().GetCount(), 1);
    EXPECT_EQ(Ins(), c.ins);
    EXPECT_EQ(Del(), c.del);
    if (const auto* hint9 = LastHint(HINT_OBJ_CHANGED)) {
      EXPECT_EQ(NamesOf(hint9->objects), c.changed);
    }
    EXPECT_EQ(ObjNames(), c.after);
    const Snapshot after = Take();
    Undo().Undo();
    EXPECT_EQ(Take(), before);
    Undo().Redo();
    EXPECT_EQ(Take(), after);
  }
}

TEST_F(EditOperationsTest, EraseTouchesOnlySelectedObjectsWithAnArea) {
  // An area on an unselected object only: a cell with nothing marked, and
  // nothing erased.
  AddSquare("A");
  AddSquare("B", 2);
  SelectOnly({"A"});
  (*Find("B")->m_pVertices)[0]->SetSelected(TRUE);
  const Snapshot before = Take();
  BOOL erased = TRUE;
  CDocEditIf(m_doc.get()).EraseSelectedArea(&erased);
  EXPECT_FALSE(erased);
  EXPECT_EQ(Take(), before);
  EXPECT_EQ(Ins(), (std::vector<tagInsData>{{0, 0}, {1, 1}}));
  EXPECT_TRUE(Del().empty());

  // No area anywhere: nothing happens at all, and drawing is on again.
  m_doc->DeleteContents();
  AddSquare("A");
  SelectOnly({"A"});
  m_view.Clear();
  CDocEditIf(m_doc.get()).EraseSelectedArea(&erased);
  EXPECT_EQ(m_view.m_events, (Events{"draw off", "busy", "draw on", "idle"}));
  EXPECT_EQ(Undo().GetCount(), 0);
}

TEST_F(EditOperationsTest, ErasingAWholeObjectRemovesItAndUndoPutsItBack) {
  AddSquare("A");
  AddSquare("B", 2);
  AddSquare("C", 4);
  SelectOnly({"A", "B"});
  Find("A")->SelectArea(TRUE);
  (*Find("B")->m_pVertices)[1]->SetSelected(TRUE);
  const Snapshot before = Take();
  BOOL erased = FALSE;
  m_view.Clear();
  CDocEditIf(m_doc.get()).EraseSelectedArea(&erased);
  EXPECT_TRUE(erased);
  EXPECT_EQ(ObjNames(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(m_view.HintCodes(), (std::vector<uint32_t>{HINT_OBJ_REMOVED | HINT_DRAFT, HINT_OBJ_CHANGED}));
  EXPECT_EQ(NamesOf(m_view.m_hints.back().objects), (std::vector<std::string>{"B"}));
  // B, now at position 0, is the one undo replaces.
  EXPECT_EQ(Del(), (std::vector<int>{0}));
  Undo().Undo();
  EXPECT_EQ(Take(), before);
}

TEST_F(EditOperationsTest, TriangleMeshIsNotRecordedNorModified) {
  AddSquare("A");
  SelectOnly({"A"});
  m_view.Clear();
  CDocEditIf(m_doc.get()).MakeTriangleMesh(FALSE);
  EXPECT_EQ(m_view.m_events, (Events{"draw off", "busy", "draw on", "hint 1", "idle"}));
  EXPECT_EQ(Undo().GetCount(), 0);
  EXPECT_FALSE(m_doc->IsModified());
}

TEST_F(EditOperationsTest, ReverseOrientationRecordsTheObjectOfThePickedBuffer) {
  CGLViewVertexBufferCtrl ctrl;
  AddSquare("A");
  AddSquare("B", 2);
  SelectOnly({});
  ASSERT_TRUE(Model().CreateVertexBuffers(&ctrl));
  C3DObject* b = Find("B");
  const Snapshot before = Take();
  CGLViewIndex* picked = b->GetRenderBuffer()->GetIndexArray()->GetAt(0);
  m_view.Clear();
  CDocEditIf(m_doc.get()).ReverseOrientation(picked, TRUE, b->GetRenderBuffer());
  EXPECT_EQ(m_view.m_events, (Events{"draw off", "busy", "modified", "draw on", "hint 9", "idle"}));
  EXPECT_EQ(NamesOf(m_view.m_hints.back().objects), (std::vector<std::string>{"B"}));
  EXPECT_EQ(Del(), (std::vector<int>{1}));
  EXPECT_NE(Take(), before);
  Undo().Undo();
  EXPECT_EQ(Take(), before);

  // A buffer that no object owns: nothing recorded, drawing on again.
  m_view.Clear();
  CDocEditIf(m_doc.get()).ReverseOrientation(picked, TRUE, nullptr);
  EXPECT_EQ(m_view.m_events, (Events{"draw off", "busy", "draw on", "idle"}));
  EXPECT_EQ(Undo().GetCount(), 1);
  Model().Reset();
}

// Smooth and Reduce on three objects where the second one fails: every
// object is as before to the byte, the stack is as before, no undo file
// stays behind, and the modified flag is untouched.
TEST_F(EditOperationsTest, AFailedSmoothOrReduceLeavesNoTrace) {
  struct Case {
    const char* name;
    CFailingSinks::Kind kind;
    bool reduce;
    int messages;  // the failure shown to the user
  };
  const Case cases[] = {
      {"smooth cancelled", CFailingSinks::cancel, false, 0},
      {"smooth failed", CFailingSinks::frameworkError, false, 1},
      {"reduce cancelled", CFailingSinks::cancel, true, 0},
      {"reduce failed", CFailingSinks::frameworkError, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_doc->DeleteContents();
    m_doc->SetModifiedFlag(FALSE);
    m_messages.m_entries.clear();
    AddSphere("A", 0);
    AddSphere("B", 30);
    AddSphere("C", 60);
    AddTriangle("D", 90);
    m_doc->RecordRearrange({{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    const Snapshot before = Take();
    m_view.Clear();
    BOOL ok = TRUE;
    {
      CFailingSinks sinks(2, c.kind);
      CDocEditIf op(m_doc.get());
      ok = c.reduce ? op.ReducePolygons(50, 150.0f) : op.Smooth();
      EXPECT_EQ(sinks.Begun(), 2);
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(Take(), before);
    EXPECT_EQ(Undo().GetCount(), 1);
    EXPECT_EQ(Undo().GetTop(), 0);
    EXPECT_FALSE(Undo().CanRedo());
    EXPECT_TRUE(UndoFiles().empty());
    EXPECT_FALSE(m_doc->IsModified());
    EXPECT_EQ(static_cast<int>(m_messages.m_entries.size()), c.messages);
    EXPECT_EQ((Events{m_view.m_events.end() - 2, m_view.m_events.end()}), (Events{"draw on", "idle"}));
    EXPECT_EQ(std::count(m_view.m_events.begin(), m_view.m_events.end(), "hint 9"), 0);
  }
}

// A long edit lets the views go of the display of what it replaces before
// its work begins, so that the old display and the new mesh never take
// memory at once; however it ends, the views then make the display of
// every object again: with the edit's own hint, the roll-back's, or
// HINT_OBJ_ADDED for objects left as they were.
TEST_F(EditOperationsTest, LongEditsLetGoOfTheDisplayTheyReplaceBeforeTheirWork) {
  // Progresses begun go into the view's record; the n-th is cancelled.
  int cancelled = 0, begun = 0;
  class CNotedSink : public CNullProgressSink {
   public:
    CNotedSink(Events& events, bool cancel) : m_events(events), m_cancel(cancel) {}
    bool Begin(const std::string&, int, int, int, bool) override {
      m_events.push_back("progress");
      return true;
    }
    bool CheckCancel() override { return m_cancel; }

   private:
    Events& m_events;
    bool m_cancel;
  };
  const ProgressSinkFactory old = SetProgressSinkFactory([&]() -> std::unique_ptr<IProgressSink> {
    return std::make_unique<CNotedSink>(m_view.m_events, ++begun == cancelled);
  });
  m_view.m_takesReleases = true;
  AddSphere("A", 0);
  AddSphere("B", 30);
  SelectOnly({"A"});
  auto at = [&](const std::string& event) {
    return std::find(m_view.m_events.begin(), m_view.m_events.end(), event) - m_view.m_events.begin();
  };
  auto run = [&](int cancelAt, const std::function<void()>& edit) {
    m_view.Clear();
    begun = 0;
    cancelled = cancelAt;
    edit();
  };
  const struct {
    const char* name;
    int cancelAt;  // the progress cancelled (0: none)
    std::function<void()> edit;
    std::string end;  // the hint that makes the display again
  } cases[] = {
      {"smooth", 0, [&] { EXPECT_TRUE(CDocEditIf(m_doc.get()).Smooth()); }, "hint 9"},
      {"undo", 0, [&] { Undo().Undo(); }, "hint 7 draft"},
      {"redo", 0, [&] { Undo().Redo(); }, "hint 7 draft"},
      {"reduce", 0, [&] { EXPECT_TRUE(CDocEditIf(m_doc.get()).ReducePolygons(50, 150.0f)); }, "hint 9"},
      {"smooth cancelled", 2, [&] { EXPECT_FALSE(CDocEditIf(m_doc.get()).Smooth()); }, "hint 7 draft"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Snapshot before = Take();
    run(c.cancelAt, c.edit);
    const std::string events = ::testing::PrintToString(m_view.m_events);
    ASSERT_LT(at("release A"), static_cast<ptrdiff_t>(m_view.m_events.size())) << events;
    EXPECT_LT(at("release A"), at("progress")) << events;  // an undo begins none
    EXPECT_LT(at("release A"), at(c.end)) << events;
    EXPECT_EQ(std::count(m_view.m_events.begin(), m_view.m_events.end(), "release B"), 0) << events;
    if (c.cancelAt != 0) {
      EXPECT_EQ(Take(), before) << events;
    }
  }

  // An undo file that cannot be read: the objects stay as they were and
  // their display is made again.
  const std::string path = Undo().GetTopCell()->GetDataPath();
  ASSERT_FALSE(path.empty());
  std::filesystem::resize_file(path, 40);
  const Snapshot before = Take();
  m_view.Clear();
  EXPECT_ANY_THROW(Undo().Undo());
  EXPECT_EQ(Take(), before);
  EXPECT_EQ(m_view.m_events, (Events{"release A", "hint 7"}));
  SetProgressSinkFactory(old);
}

TEST_F(EditOperationsTest, NothingSelectedSmoothsNothingAndRecordsNothing) {
  AddSquare("A");
  SelectOnly({});
  m_view.Clear();
  EXPECT_FALSE(CDocEditIf(m_doc.get()).Smooth());
  EXPECT_FALSE(CDocEditIf(m_doc.get()).ReducePolygons(50, 150.0f));
  EXPECT_EQ(Undo().GetCount(), 0);
  EXPECT_EQ(m_view.m_events, (Events{"draw off", "busy", "draw on", "idle", "draw off", "busy", "draw on", "idle"}));
}

// An exception inside an edit: drawing goes on, the views hear that the
// model changed, and the exception reaches the command.
TEST_F(EditOperationsTest, AnExceptionStillLeavesDrawingOnAndTheViewsTold) {
  AddSphere("A", 0);
  AddSphere("B", 30);
  const Snapshot before = Take();
  m_view.Clear();
  {
    CFailingSinks sinks(2, CFailingSinks::foreignError);
    CDocEditIf op(m_doc.get());
    EXPECT_THROW(op.Smooth(), std::runtime_error);
  }
  // The half-smoothed model went back as well.
  EXPECT_EQ(Take(), before);
  EXPECT_EQ(Undo().GetCount(), 0);
  ASSERT_GE(m_view.m_events.size(), 3u);
  EXPECT_EQ(m_view.m_events.front(), "draw off");
  EXPECT_EQ((Events{m_view.m_events.end() - 3, m_view.m_events.end()}), (Events{"idle", "draw on", "hint 1"}));

  // A view that fails while it takes in the change.
  class CFailingView : public CRecordingObserver {
   public:
    void OnUpdate(IDocObserver* sender, uint32_t hint, const CObjectArray* objects) override {
      CRecordingObserver::OnUpdate(sender, hint, objects);
      if (hint == HINT_OBJ_CHANGED) AfxThrowMemoryException();
    }
  } failing;
  m_doc->RemoveView(&m_view);
  m_doc->AddView(&failing);
  (*Find("A")->m_pVertices)[0]->SetSelected(TRUE);
  EXPECT_THROW(CDocEditIf(m_doc.get()).MoveSelectedArea({1, 0, 0}), CMemoryException);
  EXPECT_EQ(failing.m_events,
            (Events{"draw off", "busy", "modified", "draw on", "hint 9", "idle", "draw on", "hint 1"}));
  m_doc->RemoveView(&failing);
}

// Placement changes: one matrix cell of the selected objects (all objects
// for the coordinate systems), pushed before the change, a redraw at the
// end, and undo restores every placement.
TEST_F(EditOperationsTest, PlacementChangesRecordOneMatrixCellAndRedraw) {
  const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 3, 4, 5, 1};
  const float s[3] = {2, 2, 2};
  struct Case {
    const char* name;
    std::function<void(CDocModelMatIf&)> run;
    std::vector<int> recorded;
  };
  const Case cases[] = {
      {"multiply", [&](CDocModelMatIf& op) { op.MultiplyMatrix(m); }, {0, 2}},
      {"translate", [](CDocModelMatIf& op) { op.Translate({1, 2, 3}); }, {0, 2}},
      {"scale", [&](CDocModelMatIf& op) { op.Scale(s, {1, 1, 1}); }, {0, 2}},
      {"rotate x", [](CDocModelMatIf& op) { op.RotateX(30, {1, 0, 0}); }, {0, 2}},
      {"rotate y", [](CDocModelMatIf& op) { op.RotateY(30, {1, 0, 0}); }, {0, 2}},
      {"rotate z", [](CDocModelMatIf& op) { op.RotateZ(30, {1, 0, 0}); }, {0, 2}},
      {"undo deform", [](CDocModelMatIf& op) { op.UndoDeform(); }, {0, 2}},
      {"local", [&](CDocModelMatIf& op) { EXPECT_TRUE(op.SetLocalCoordinates(Find("C"))); }, {0, 1, 2}},
      {"global", [](CDocModelMatIf& op) { op.SetGlobalCoordinates(); }, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_doc->DeleteContents();
    m_doc->SetModifiedFlag(FALSE);
    MakeThree();
    for (C3DObject* obj : Model().GetObjList()) {
      obj->m_matrix.m[13] = 7;
      obj->m_localAxes.m[12] = 2;
    }
    const Snapshot before = Take();
    m_view.Clear();
    {
      CDocModelMatIf op(m_doc.get(), FALSE);
      c.run(op);
      EXPECT_EQ(m_view.m_events, Events{"modified"});
    }
    EXPECT_EQ(m_view.m_events, (Events{"modified", "hint 4"}));
    ASSERT_EQ(Undo().GetCount(), 1);
    EXPECT_EQ(Undo().GetTopCell()->GetKind(), UNDO_REPLACEMAT);
    EXPECT_EQ(Undo().GetTopCell()->ReplaceMat().m_data, c.recorded);
    EXPECT_NE(Take(), before);
    Undo().Undo();
    EXPECT_EQ(Take(), before);
  }
}

TEST_F(EditOperationsTest, DragStepsRecordNothingAndDrawDrafts) {
  MakeThree();
  m_view.Clear();
  { CDocModelMatIf(m_doc.get(), TRUE).Translate({1, 0, 0}); }
  EXPECT_EQ(m_view.m_events, (Events{"modified", "hint 4 draft"}));
  EXPECT_EQ(Undo().GetCount(), 0);

  // A frame that cannot be inverted changes and records nothing.
  Find("B")->m_matrix.m[0] = 0;
  m_view.Clear();
  { EXPECT_FALSE(CDocModelMatIf(m_doc.get(), FALSE).SetLocalCoordinates(Find("B"))); }
  EXPECT_EQ(Undo().GetCount(), 0);
  EXPECT_EQ(m_view.m_events, Events{"hint 4"});
}

TEST_F(EditOperationsTest, APlacementThatFailsTellsTheViewsOnceAndPassesTheException) {
  class CFailingView : public CRecordingObserver {
   public:
    void OnModifiedChanged(BOOL modified) override {
      CRecordingObserver::OnModifiedChanged(modified);
      AfxThrowMemoryException();
    }
  } failing;
  m_doc->RemoveView(&m_view);
  m_doc->AddView(&failing);
  MakeThree();
  EXPECT_THROW(CDocModelMatIf(m_doc.get(), FALSE).Translate({1, 0, 0}), CMemoryException);
  // No redraw from the object as it unwinds: the views heard hint 1.
  EXPECT_EQ(failing.m_events, (Events{"modified", "draw on", "hint 1"}));
  m_doc->RemoveView(&failing);
}
