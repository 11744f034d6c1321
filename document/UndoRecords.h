#pragma once
// Undo records: one cell of the undo stack, with its kind, the parameter
// object that says which objects it concerns, and the saved data the undo
// manager keeps for it (matrices in memory, whole objects in a temporary
// undo file).

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/Types.h"

enum UNDOKIND : int32_t {
  UNDO_REPLACEMAT = 0,     // matrices of listed objects (memory data)
  UNDO_INSDELOBJ = 1,      // delete and insert whole objects (undo file)
  UNDO_REARRANGEOBJ = 2,   // object order
  UNDO_CHANGEOBJNAME = 3,  // object names and groups
};

// keptIndex -1: the next object of the cell's data file goes to position;
// otherwise the object with that index in the list after the deletions.
struct tagInsData {
  int keptIndex = 0;
  int position = 0;
};

// The object now at objectIndex goes to newPosition.
struct tagRearangeData {
  int objectIndex = 0;
  int newPosition = 0;
};

// The name and group that the object at objectIndex gets back.
struct tagChangeNameData {
  int objectIndex = 0;
  std::string name;
  std::string group;
};

class CUndoParam {
 public:
  virtual ~CUndoParam() = default;
};

// A parameter made of a list of elements with its own element equality.
template <class T>
class TUndoParam : public CUndoParam {
 public:
  virtual BOOL IsEqual(const T& a, const T& b) const = 0;

  int GetSize() const { return static_cast<int>(m_data.size()); }
  void Add(const T& v) { m_data.push_back(v); }
  const T& operator[](int i) const { return m_data[static_cast<size_t>(i)]; }
  T& operator[](int i) { return m_data[static_cast<size_t>(i)]; }
  // Index of the first element equal to v, or -1.
  int Find(const T& v) const {
    for (size_t i = 0; i < m_data.size(); ++i)
      if (IsEqual(m_data[i], v)) return static_cast<int>(i);
    return -1;
  }

  std::vector<T> m_data;
};

class CUndoParam_ReplaceMat : public TUndoParam<int> {
 public:
  BOOL IsEqual(const int& a, const int& b) const override { return a == b; }
};

class CUndoParam_InsObj : public TUndoParam<tagInsData> {
 public:
  BOOL IsEqual(const tagInsData& a, const tagInsData& b) const override {
    return a.keptIndex == b.keptIndex && a.position == b.position;
  }
  // Entries that bring an object back from the data file.
  int GetLoadCount() const {
    return static_cast<int>(std::count_if(m_data.begin(), m_data.end(), [](const tagInsData& e) { return e.keptIndex == -1; }));
  }
};

class CUndoParam_DelObj : public TUndoParam<int> {
 public:
  BOOL IsEqual(const int& a, const int& b) const override { return a == b; }
};

class CUndoParam_InsDelObj : public CUndoParam {
 public:
  CUndoParam_InsObj ins;
  CUndoParam_DelObj del;
};

class CUndoParam_RearrangeObj : public TUndoParam<tagRearangeData> {
 public:
  BOOL IsEqual(const tagRearangeData& a, const tagRearangeData& b) const override {
    return a.objectIndex == b.objectIndex && a.newPosition == b.newPosition;
  }
};

class CUndoParam_ChangeObjName : public TUndoParam<tagChangeNameData> {
 public:
  // The index is not compared: two entries with the same texts are equal.
  BOOL IsEqual(const tagChangeNameData& a, const tagChangeNameData& b) const override {
    return a.name == b.name && a.group == b.group;
  }
};

// One cell of the undo stack. Kind 0 keeps its matrices in a memory file;
// kind 1 keeps its objects in a temporary undo file, which is open only
// while it is written or read, and which lives exactly as long as the cell.
class CUndoStackCell {
 public:
  // A cell of the kind with an empty parameter object of that kind.
  explicit CUndoStackCell(UNDOKIND kind);
  virtual ~CUndoStackCell();
  CUndoStackCell(const CUndoStackCell&) = delete;
  CUndoStackCell& operator=(const CUndoStackCell&) = delete;

  UNDOKIND GetKind() const { return m_kind; }

  CUndoParam_ReplaceMat& ReplaceMat() { return As<CUndoParam_ReplaceMat>(UNDO_REPLACEMAT); }
  CUndoParam_InsDelObj& InsDelObj() { return As<CUndoParam_InsDelObj>(UNDO_INSDELOBJ); }
  CUndoParam_RearrangeObj& RearrangeObj() { return As<CUndoParam_RearrangeObj>(UNDO_REARRANGEOBJ); }
  CUndoParam_ChangeObjName& ChangeObjName() { return As<CUndoParam_ChangeObjName>(UNDO_CHANGEOBJNAME); }
  CUndoParam* GetParam() const { return m_param.get(); }

  // Saved data: the memory stream (kind 0) or the undo file's path
  // (kind 1 with objects to restore); both empty otherwise.
  CMemFile* GetMemData() const { return m_data.get(); }
  const std::string& GetDataPath() const { return m_dataPath; }
  bool HasData() const { return m_data != nullptr || !m_dataPath.empty(); }

  void SetMemData(std::unique_ptr<CMemFile> data) { m_data = std::move(data); }
  // The cell owns the file from now on and removes it when it goes.
  void SetDataPath(std::string path);
  // Drops the saved data (removing the undo file).
  void ReleaseData();

 private:
  template <class P>
  P& As(UNDOKIND expected) {
    if (m_kind != expected) throw std::logic_error("undo cell of another kind");
    return static_cast<P&>(*m_param);
  }

  UNDOKIND m_kind;
  std::unique_ptr<CMemFile> m_data;
  std::string m_dataPath;
  std::unique_ptr<CUndoParam> m_param;
};

// What trimming the stack to `limit` cells keeps: the cells from `first`,
// `count` of them, and the new top and redo indices. A stack within the
// limit is kept whole.
struct tagUndoTrim {
  int first = 0;
  int count = 0;
  int top = -1;
  int redo = -1;
};
tagUndoTrim ComputeUndoTrim(int size, int top, int redo, int limit);
