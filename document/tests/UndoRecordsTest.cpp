#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "UndoTestSupport.h"
#include "document/UndoFiles.h"
#include "document/UndoRecords.h"

TEST(UndoTrim, TableOfLimits) {
  struct Case {
    int size, top, redo, limit;
    tagUndoTrim expected;
  };
  const Case cases[] = {
      // Within the limit: nothing changes.
      {3, 2, -1, 5, {0, 3, 2, -1}},
      {5, 4, -1, 5, {0, 5, 4, -1}},
      // Only undo cells: the newest survive.
      {6, 5, -1, 5, {1, 5, 4, -1}},
      {4, 3, -1, 1, {3, 1, 0, -1}},
      // The first redo cell lies within the limit: the newest redo cells go.
      {6, 1, 2, 4, {0, 4, 1, 2}},
      {6, -1, 0, 2, {0, 2, -1, 0}},
      // The first redo cell lies beyond: it stays with the undo cells before it.
      {4, 2, 3, 1, {3, 1, -1, 0}},
      {6, 3, 4, 3, {2, 3, 1, 2}},
      {5, 3, 4, 4, {1, 4, 2, 3}},
  };
  for (const Case& c : cases) {
    tagUndoTrim t = ComputeUndoTrim(c.size, c.top, c.redo, c.limit);
    EXPECT_EQ(t.first, c.expected.first) << c.size << " " << c.top << " " << c.redo << " " << c.limit;
    EXPECT_EQ(t.count, c.expected.count);
    EXPECT_EQ(t.top, c.expected.top);
    EXPECT_EQ(t.redo, c.expected.redo);
  }
}

TEST(UndoParams, ElementEquality) {
  CUndoParam_ChangeObjName names;
  names.Add({0, "Part", "Group"});
  EXPECT_TRUE(names.IsEqual({0, "Part", "Group"}, {7, "Part", "Group"}));
  EXPECT_FALSE(names.IsEqual({0, "Part", "Group"}, {0, "Part", "Other"}));
  EXPECT_EQ(names.Find({3, "Part", "Group"}), 0);

  CUndoParam_InsObj ins;
  ins.Add({-1, 0});
  ins.Add({0, 1});
  ins.Add({-1, 2});
  EXPECT_EQ(ins.Find({0, 1}), 1);
  EXPECT_EQ(ins.Find({1, 0}), -1);
  EXPECT_EQ(ins.GetLoadCount(), 2);

  CUndoParam_RearrangeObj moves;
  moves.Add({0, 1});
  EXPECT_FALSE(moves.IsEqual({0, 1}, {1, 0}));
}

TEST(UndoCell, KindFixesTheParameterClass) {
  CUndoStackCell cell(UNDO_REARRANGEOBJ);
  EXPECT_NE(dynamic_cast<CUndoParam_RearrangeObj*>(cell.GetParam()), nullptr);
  EXPECT_THROW(cell.ChangeObjName(), std::logic_error);
  EXPECT_FALSE(cell.HasData());
}

using UndoCellFile = CTempFolderTest;

TEST_F(UndoCellFile, TheCellRemovesItsFileWhenItGoes) {
  std::string path = CreateUndoFile();
  {
    CUndoStackCell cell(UNDO_INSDELOBJ);
    cell.SetDataPath(path);
    EXPECT_TRUE(cell.HasData());
  }
  EXPECT_FALSE(std::filesystem::exists(path));

  // A file removed behind the cell's back does not stop it going.
  path = CreateUndoFile();
  auto cell = std::make_unique<CUndoStackCell>(UNDO_INSDELOBJ);
  cell->SetDataPath(path);
  std::filesystem::remove(path);
  EXPECT_NO_THROW(cell.reset());
}
