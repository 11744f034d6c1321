/*
 * Drives the document's undo stack through scripted edits on a model fixture. After each step it
 * checks object order, the top and redo indices, the cell count and the undo files in the temp
 * folder. An insert/delete cell lists, for each object before the edit, the pair {index after the
 * edit or -1 if gone, position before the edit}. It also lists the indices that undo must delete.
 * Objects marked -1 are saved to the cell's file on Push, so the tests also check restored
 * content, view hints, rollback, limits, damaged cells and a push whose file write fails.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <array>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "ModelFixtures.h"
#include "document/UndoFiles.h"

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

class UndoTest : public CModelTest {
 protected:
  // The edit pattern of a deletion: the selected objects go, undo brings
  // them back from the cell's file.
  void EraseSelectedObjects() {
    auto cell = std::make_unique<CUndoStackCell>(UNDO_INSDELOBJ);
    int kept = 0, k = 0;
    // With A,B,C and only B selected this yields {0,0},{-1,1},{1,2}, so undo keeps A and C and
    // reloads B at position 1.
    for (const C3DObject* obj : Model().GetObjList()) cell->InsDelObj().ins.Add({obj->IsSelected() ? -1 : kept++, k++});
    // Push comes before the delete because it saves the objects marked -1 while they still exist.
    Undo().Push(std::move(cell));
    Model().DeleteObjs(TRUE);
  }
  void EraseObject(const std::string& name) {
    for (C3DObject* obj : Model().GetObjList()) obj->SetSelected(obj->m_name.name == name);
    EraseSelectedObjects();
  }
  // An import: a new object at the end, which undo deletes.
  void Import(const std::string& name) {
    AddTriangle(name, 10);
    auto cell = std::make_unique<CUndoStackCell>(UNDO_INSDELOBJ);
    // The new object is last, and undo deletes the object at that index.
    cell->InsDelObj().del.Add(Model().GetObjCount() - 1);
    Undo().Push(std::move(cell));
  }
  void Rename(const std::string& from, const std::string& to) {
    C3DObject* obj = Find(from);
    // The entry holds the object's index and its old name and group, taken before the rename.
    m_doc->RecordChangeName({{Model().GetObjIndex(obj), obj->m_name.name, obj->m_name.group}});
    obj->m_name.name = to;
  }
  // One step of a script: "erase B", "import D", "rename A X", "undo",
  // "redo", "limit 2".
  void Run(const std::string& step) {
    std::istringstream in(step);
    std::string verb, a, b;
    in >> verb >> a >> b;
    if (verb == "erase") EraseObject(a);
    else if (verb == "import") Import(a);
    else if (verb == "rename") Rename(a, b);
    else if (verb == "undo") Undo().Undo();
    else if (verb == "redo") Undo().Redo();
    else if (verb == "limit") Undo().SetLimit(std::stoi(a));
    else FAIL() << "unknown step " << step;
  }
};

TEST_F(UndoTest, ScriptOfPushUndoRedoAndLimits) {
  struct Step {
    const char* action;
    Names names;
    int top, redo, cells, files;
  };
  const Step script[] = {
      {"erase B", {"A", "C"}, 0, -1, 1, 1},
      {"import D", {"A", "C", "D"}, 1, -1, 2, 1},
      {"rename A X", {"X", "C", "D"}, 2, -1, 3, 1},
      {"undo", {"A", "C", "D"}, 1, 2, 3, 1},
      {"undo", {"A", "C"}, 0, 1, 3, 2},          // D is kept for redo
      {"undo", {"A", "B", "C"}, -1, 0, 3, 1},    // B's file goes with its cell
      {"redo", {"A", "C"}, 0, 1, 3, 2},          // B is saved again
      {"redo", {"A", "C", "D"}, 1, 2, 3, 1},
      {"import E", {"A", "C", "D", "E"}, 2, -1, 3, 1},  // the redo cell goes
      {"limit 2", {"A", "C", "D", "E"}, 1, -1, 2, 0},   // the oldest cell and B's file go
      {"undo", {"A", "C", "D"}, 0, 1, 2, 1},
      {"limit 1", {"A", "C", "D"}, -1, 0, 1, 1},        // only the first redo cell stays
      {"redo", {"A", "C", "D", "E"}, 0, -1, 1, 0},
      {"undo", {"A", "C", "D"}, -1, 0, 1, 1},
  };
  AddTriangle("A");
  AddTriangle("B", 2);
  AddTriangle("C", 4);
  for (const Step& s : script) {
    Run(s.action);
    // Placed after Run, so the expectations below carry the step's name.
    SCOPED_TRACE(s.action);
    EXPECT_EQ(ObjNames(), s.names);
    EXPECT_EQ(Undo().GetTop(), s.top);
    EXPECT_EQ(Undo().GetRedo(), s.redo);
    EXPECT_EQ(Undo().GetCount(), s.cells);
    // A redo cell also holds a file when redoing it means reloading objects, which is why undoing
    // the import of D raises the count to two.
    EXPECT_EQ(UndoFiles().size(), static_cast<size_t>(s.files));
  }
  // Clearing the document empties the stack and removes every remaining undo file.
  m_doc->DeleteContents();
  EXPECT_EQ(Undo().GetCount(), 0);
  EXPECT_TRUE(UndoFiles().empty());
}

// The default limit is five, so the sixth erase pushes out the cell that saved T0, along with its
// file.
TEST_F(UndoTest, SixPushesWithLimitFiveDropTheFirstCellAndItsFile) {
  ASSERT_EQ(Undo().GetLimit(), 5);
  for (int i = 0; i < 6; ++i) AddTriangle("T" + std::to_string(i), static_cast<float>(i));
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i) {
    EraseObject("T" + std::to_string(i));
    files = UndoFiles();
  }
  EXPECT_EQ(Undo().GetCount(), 5);
  EXPECT_EQ(Undo().GetTop(), 4);
  EXPECT_EQ(files.size(), 5u);
  // Five undos bring back T1..T5; T0's cell is gone.
  for (int i = 0; i < 5; ++i) Undo().Undo();
  // Five undos restore T5 down to T1; T0 cannot return.
  EXPECT_EQ(ObjNames(), (Names{"T1", "T2", "T3", "T4", "T5"}));
}

TEST_F(UndoTest, KeptObjectsKeepTheirIdentityAndRestoredOnesTheirContent) {
  C3DObject* a = AddTriangle("A");
  C3DObject* b = AddSquare("B", 2);
  b->m_name.group = "Group with a name of some length";
  b->m_pVertices->GetAt(1)->SetSelected(TRUE);
  C3DObject* c = AddPointCloud("C", 4);
  std::vector<uint8_t> bBytes = RecordBytes(b), cBytes = RecordBytes(c);

  SelectOnly({"B", "C"});
  EraseSelectedObjects();
  ASSERT_EQ(ObjNames(), (Names{"A"}));
  Undo().Undo();
  ASSERT_EQ(ObjNames(), (Names{"A", "B", "C"}));
  // A was never removed, so undo keeps the same object pointer rather than a reloaded copy.
  EXPECT_EQ(Model().GetObjAt(0), a);
  // Restored objects match byte for byte, including the long group name and the selected vertex.
  EXPECT_EQ(RecordBytes(Model().GetObjAt(1)), bBytes);
  EXPECT_EQ(RecordBytes(Model().GetObjAt(2)), cBytes);

  // Redo removes them again, and its inverse holds them once more.
  Undo().Redo();
  EXPECT_EQ(ObjNames(), (Names{"A"}));
  EXPECT_EQ(Undo().GetTop(), 0);
  // The one file now belongs to the redo's inverse, which holds B and C again.
  EXPECT_EQ(UndoFiles().size(), 1u);
  Undo().Undo();
  EXPECT_EQ(RecordBytes(Model().GetObjAt(1)), bBytes);
}

TEST_F(UndoTest, HintsOfEachKind) {
  AddTriangle("A");
  AddTriangle("B", 2);
  struct Case {
    std::function<void()> record;
    std::vector<uint32_t> undoHints;
  };
  const std::vector<Case> cases = {
      {[&] { EraseObject("B"); }, {0x10007, 6, 3}},
      {[&] { Import("C"); }, {0x10008, 6, 3}},
      {[&] {
         SelectOnly({"A"});
         m_doc->RecordReplaceMat();
       },
       {4}},
      {[&] { m_doc->RecordRearrange({{0, 1}, {1, 0}}); }, {6}},
      {[&] { Rename("A", "Z"); }, {6}},
  };
  for (const Case& c : cases) {
    // Each case starts from the model as the previous case left it after its redo.
    c.record();
    m_view.Clear();
    Undo().Undo();
    EXPECT_EQ(m_view.HintCodes(), c.undoHints);
    m_view.Clear();
    Undo().Redo();
    Undo().DiscardRedo();
  }
}

TEST_F(UndoTest, ChangeInPlaceRestoresAndRollbackWritesNoInverse) {
  AddTriangle("A");
  C3DObject* b = AddSquare("B", 2);
  std::vector<uint8_t> before = RecordBytes(b);
  // Change in place: B is saved, then its vertices move.
  auto cell = std::make_unique<CUndoStackCell>(UNDO_INSDELOBJ);
  cell->InsDelObj().ins.Add({0, 0});
  cell->InsDelObj().ins.Add({-1, 1});
  cell->InsDelObj().del.Add(1);
  Undo().Push(std::move(cell));
  b->SelectArea(TRUE);
  b->MoveSelectedVertices({0, 0, 3});
  ASSERT_NE(RecordBytes(b), before);

  m_view.Clear();
  // Rolling back applies the cell and drops it without making a redo cell, so the stack and folder
  // end empty.
  EXPECT_TRUE(Undo().RollbackLast());
  EXPECT_EQ(m_view.HintCodes(), (std::vector<uint32_t>{0x10007, 0x10008, 6, 3}));
  EXPECT_EQ(ObjNames(), (Names{"A", "B"}));
  EXPECT_EQ(RecordBytes(Find("B")), before);
  EXPECT_EQ(Undo().GetCount(), 0);
  EXPECT_EQ(Undo().GetRedo(), -1);
  EXPECT_TRUE(UndoFiles().empty());
  // With nothing on the stack there is nothing to roll back.
  EXPECT_FALSE(Undo().RollbackLast());
}

TEST_F(UndoTest, MatrixCellsRestoreEveryListedObject) {
  C3DObject* a = AddTriangle("A");
  C3DObject* b = AddTriangle("B", 2);
  SelectOnly({"B"});
  // Only the selected B is recorded, so only B's matrix is restored.
  m_doc->RecordReplaceMat();
  Model().Translate({1, 2, 3});
  EXPECT_TRUE(a->m_matrix.IsIdentity());
  EXPECT_FALSE(b->m_matrix.IsIdentity());
  Undo().Undo();
  EXPECT_TRUE(b->m_matrix.IsIdentity());
  Undo().Redo();
  EXPECT_EQ(b->m_matrix.m[12], 1.0f);

  // The coordinate-system commands change every object: the cell lists
  // them all, selected or not.
  C3DObject* frame = a;
  Model().Translate({-1, -2, -3});
  // The translate and scale leave both matrices away from identity, so the undo has real values to
  // restore.
  Model().Scale(std::array<float, 3>{2, 2, 2}.data(), {0, 0, 0});
  tagTMATRIX aBefore = a->m_matrix, bBefore = b->m_matrix;
  SelectOnly({});
  // With TRUE every object is recorded, selected or not, because setting local coordinates changes
  // them all.
  m_doc->RecordReplaceMat(TRUE);
  a->m_matrix.SetTranslate({5, 0, 0});
  ASSERT_TRUE(Model().SetLocalCoordinates(frame));
  Undo().Undo();
  EXPECT_EQ(a->m_matrix, aBefore);
  EXPECT_EQ(b->m_matrix, bBefore);
}

TEST_F(UndoTest, EmptyMatrixCellChangesNothingAndRedraws) {
  AddTriangle("A");
  SelectOnly({});
  // With nothing selected the cell holds no matrices, but undo still sends the redraw hint 4.
  m_doc->RecordReplaceMat();
  m_view.Clear();
  Undo().Undo();
  EXPECT_EQ(m_view.HintCodes(), (std::vector<uint32_t>{4}));
  EXPECT_TRUE(Model().GetObjAt(0)->m_matrix.IsIdentity());
}

TEST_F(UndoTest, CellWithoutObjectsToRestoreHasNoFile) {
  AddTriangle("A");
  AddTriangle("B", 2);
  auto cell = std::make_unique<CUndoStackCell>(UNDO_INSDELOBJ);
  // Both entries keep an object, so nothing is saved and no file is made; undo puts current object
  // 1 (B) at position 0.
  cell->InsDelObj().ins.Add({1, 0});
  cell->InsDelObj().ins.Add({0, 1});
  Undo().Push(std::move(cell));
  EXPECT_FALSE(Undo().GetCell(0)->HasData());
  EXPECT_TRUE(UndoFiles().empty());
  Undo().Undo();
  EXPECT_EQ(ObjNames(), (Names{"B", "A"}));
}

// A damaged or mismatched cell is a format error that changes nothing.
TEST_F(UndoTest, BadCellsLeaveModelAndStackAsTheyWere) {
  AddTriangle("A");
  AddTriangle("B", 2);
  AddTriangle("C", 4);
  EraseObject("B");
  ASSERT_EQ(UndoFiles().size(), 1u);
  const std::string path = m_folder + "/" + UndoFiles()[0];
  const auto original = fs::file_size(path);
  // Each check expects undo to throw and leave the model, the pointer of its first object and the
  // stack indices as they were.
  auto check = [&](const char* what, size_t files) {
    SCOPED_TRACE(what);
    C3DObject* a = Model().GetObjAt(0);
    EXPECT_THROW(Undo().Undo(), CException);
    EXPECT_EQ(ObjNames(), (Names{"A", "C"}));
    EXPECT_EQ(Model().GetObjAt(0), a);
    EXPECT_EQ(Undo().GetTop(), 0);
    EXPECT_EQ(Undo().GetRedo(), -1);
    // After the file is removed the count is zero, which shows that the failed undo wrote no
    // inverse file.
    EXPECT_EQ(UndoFiles().size(), files);  // the inverse cell left nothing behind
  };
  // Cutting seven bytes truncates the object data; the next step overwrites a header byte, and the
  // last removes the file.
  fs::resize_file(path, original - 7);
  check("cut short", 1);
  {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(3);
    f.put('X');
  }
  check("header damaged", 1);
  fs::remove(path);
  check("file gone", 0);

  // Entries that do not fit the list.
  Undo().Clear();
  // {5,0} names a kept index past the two objects, and {0,3} a position past the two entries; each
  // must throw before anything changes.
  for (const tagInsData& bad : {tagInsData{5, 0}, tagInsData{0, 3}}) {
    auto cell = std::make_unique<CUndoStackCell>(UNDO_INSDELOBJ);
    cell->InsDelObj().ins.Add(bad);
    cell->InsDelObj().ins.Add({1, 1});
    Undo().Push(std::move(cell));
    EXPECT_THROW(Undo().Undo(), CArchiveException);
    EXPECT_EQ(ObjNames(), (Names{"A", "C"}));
    Undo().Clear();
  }
  // Index 7 is past the end of the list.
  m_doc->RecordChangeName({{7, "x", ""}});
  EXPECT_THROW(Undo().Undo(), CArchiveException);
  Undo().Clear();
  // Both entries target position 0.
  m_doc->RecordRearrange({{0, 0}, {1, 0}});
  EXPECT_THROW(Undo().Undo(), CArchiveException);
  EXPECT_EQ(ObjNames(), (Names{"A", "C"}));
}

// The write of an undo file fails part-way (a full disk, here a file size
// limit): the push fails, its file is gone, and the stack keeps its redo.
TEST_F(UndoTest, FailedPushLeavesStackAndFolderAsTheyWere) {
  AddTriangle("A");
  AddSquare("B", 2);
  AddTriangle("C", 4);
  EraseObject("C");
  Undo().Undo();  // a redo cell now holds C
  ASSERT_EQ(Undo().GetRedo(), 0);
  const Names filesBefore = UndoFiles();

  // SIGXFSZ is ignored so that passing the size limit makes the write fail with an error instead
  // of ending the process.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // A 100-byte limit lets the write of B's undo file begin and then fail part-way.
  small.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &small);
  bool threw = false;
  try {
    EraseObject("B");
  } catch (const CFileException&) {
    threw = true;
  }
  // The limit and the handler are restored before the checks, so later writes are not cut short.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &old, nullptr);

  EXPECT_TRUE(threw);
  EXPECT_EQ(UndoFiles(), filesBefore);
  // The failed push changed neither index, so the redo cell holding C is still there.
  EXPECT_EQ(Undo().GetTop(), -1);
  EXPECT_EQ(Undo().GetRedo(), 0);
  EXPECT_EQ(ObjNames(), (Names{"A", "B", "C"}));  // the edit never ran
  Undo().Redo();
  EXPECT_EQ(ObjNames(), (Names{"A", "B"}));
}

TEST_F(UndoTest, LimitIsClampedAndPopLastDropsOnlyAnUndoCell) {
  // The limit is clamped to the range 1 to 32767.
  Undo().SetLimit(0);
  EXPECT_EQ(Undo().GetLimit(), 1);
  Undo().SetLimit(-1);
  EXPECT_EQ(Undo().GetLimit(), 1);
  Undo().SetLimit(1 << 20);
  EXPECT_EQ(Undo().GetLimit(), 32767);

  AddTriangle("A");
  AddTriangle("B", 2);
  EraseObject("B");
  Undo().Undo();
  // While a redo cell exists, PopLast does nothing.
  Undo().PopLast();  // a redo cell exists: nothing
  EXPECT_EQ(Undo().GetCount(), 1);
  Undo().Redo();
  // After the redo the cell is an undo cell again, so PopLast removes it and its file.
  Undo().PopLast();
  EXPECT_EQ(Undo().GetCount(), 0);
  EXPECT_EQ(Undo().GetTop(), -1);
  EXPECT_TRUE(UndoFiles().empty());
}

// The erase of selected areas as an edit runs it: the cell saves the
// selected objects that have an area, the erase runs, and the delete
// positions and the changed objects are those of the marked objects that
// survived.
TEST_F(UndoTest, EraseOfAreasIsUndoneFromWhatSurvived) {
  AddSquare("A");
  AddTriangle("T", 2);
  AddPointCloud("P", 3);
  AddSquare("S", 4);
  SelectOnly({"A", "T", "P"});
  Find("A")->m_pVertices->GetAt(1)->SetSelected(TRUE);
  Find("T")->m_pVertices->GetAt(0)->SetSelected(TRUE);
  Find("S")->SelectArea(TRUE);  // an area on an unselected object: untouched
  std::vector<std::vector<uint8_t>> before;
  for (C3DObject* obj : Model().GetObjList()) before.push_back(RecordBytes(obj));

  auto cell = std::make_unique<CUndoStackCell>(UNDO_INSDELOBJ);
  std::vector<C3DObject*> marked;
  int kept = 0, k = 0;
  for (C3DObject* obj : Model().GetObjList()) {
    // Only objects that are both selected and have a selected area are saved; P has no area and S
    // is not selected.
    bool mark = obj->IsSelected() && obj->HasSelectedArea();
    if (mark) marked.push_back(obj);
    cell->InsDelObj().ins.Add({mark ? -1 : kept++, k++});
  }
  Undo().Push(std::move(cell));
  BOOL erased = FALSE;
  Model().EraseSelectedArea(&erased);
  CObjectArray changed;
  for (C3DObject* obj : marked) {
    int index = Model().GetObjIndex(obj);
    // An object that the erase removed entirely (T) has no index left, so only its saved copy
    // comes back.
    if (index < 0) continue;
    changed.push_back(obj);
    // Undo deletes the survivor A at its new index before reloading its saved copy.
    Undo().GetTopCell()->InsDelObj().del.Add(index);
  }
  EXPECT_EQ(ObjNames(), (Names{"A", "P", "S"}));
  EXPECT_EQ(changed, CObjectArray{Find("A")});
  EXPECT_EQ(Find("P")->m_pVertices->GetSize(), 3);
  EXPECT_EQ(Find("S")->m_pVertices->GetSize(), 4);

  Undo().Undo();
  ASSERT_EQ(ObjNames(), (Names{"A", "T", "P", "S"}));
  int i = 0;
  for (C3DObject* obj : Model().GetObjList()) EXPECT_EQ(RecordBytes(obj), before[static_cast<size_t>(i++)]) << obj->m_name.name;
  Undo().Redo();
  EXPECT_EQ(ObjNames(), (Names{"A", "P", "S"}));
  // Redo reruns the erase, leaving A with one of its square's two facets.
  EXPECT_EQ(Find("A")->m_pFacets->GetSize(), 1);
}
