// Saving the data of undo cells, building inverse cells, and applying
// cells to the model.
//
// Applying reads and checks everything a cell needs before it changes the
// model: a damaged or mismatched cell is a format error that leaves the
// model as it was.

#include <algorithm>
#include <memory>
#include <vector>

#include "document/DocCore.h"
#include "base/FileHelpers.h"
#include "document/ObjManager.h"
#include "document/UndoFiles.h"
#include "document/UndoMgr.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"
#include "platform/TempFiles.h"

namespace {

// Bytes of one object's three matrices in a matrices record.
constexpr uint64_t kMatricesRecordBytes = 3 * 16 * sizeof(float);

struct ObjDeleter {
  void operator()(C3DObject* obj) const { C3DObject::Delete(obj); }
};
using ObjPtr = std::unique_ptr<C3DObject, ObjDeleter>;

[[noreturn]] void ThrowBadCell(const std::string& fileName) {
  AfxThrowArchiveException(CArchiveException::badFormat, fileName);
}

std::vector<C3DObject*> ListOf(const C3DObjManager& model) {
  return {model.GetObjList().begin(), model.GetObjList().end()};
}

bool InRange(int i, int count) { return i >= 0 && i < count; }

// The objects of the list, in list order, whose insert entry brings them
// back from a data file: the ones a kind 1 cell saves.
std::vector<C3DObject*> ObjectsToSave(const std::vector<C3DObject*>& list, const CUndoParam_InsObj& ins) {
  std::vector<C3DObject*> out;
  for (int i = 0; i < ins.GetSize(); ++i) {
    if (ins[i].keptIndex != -1) continue;
    if (!InRange(i, static_cast<int>(list.size()))) ThrowBadCell(kUndoMemoryFileName);
    out.push_back(list[static_cast<size_t>(i)]);
  }
  return out;
}

void SaveMatrices(CUndoStackCell& cell, const std::vector<C3DObject*>& list) {
  auto mem = std::make_unique<CMemFile>(1024);
  CArchive ar(mem.get(), CArchive::store);
  WriteUndoHeader(ar);
  for (int index : cell.ReplaceMat().m_data) {
    if (!InRange(index, static_cast<int>(list.size()))) ThrowBadCell(kUndoMemoryFileName);
    list[static_cast<size_t>(index)]->SerializeMatrices(ar);
  }
  ar.Close();
  mem->SeekToBegin();
  cell.SetMemData(std::move(mem));
}

void SaveObjects(CUndoStackCell& cell, const std::vector<C3DObject*>& list) {
  std::vector<C3DObject*> objects = ObjectsToSave(list, cell.InsDelObj().ins);
  if (objects.empty()) return;
  // Whatever happens below, a file that is not complete does not stay.
  CTempFileGuard guard(CreateUndoFile());
  CFile file(guard.Path(), CFile::modeWrite | CFile::modeCreate | CFile::shareExclusive);
  CArchive ar(&file, CArchive::store);
  WriteUndoHeader(ar);
  for (C3DObject* obj : objects) obj->Serialize(ar);
  ar.Close();
  file.Close();
  cell.SetDataPath(guard.Release());
}

// What a kind 1 cell does to a list of `count` objects, checked in full.
void CheckInsDel(const CUndoParam_InsDelObj& p, int count, const std::string& fileName) {
  const std::vector<int>& del = p.del.m_data;
  for (size_t i = 0; i < del.size(); ++i) {
    if (!InRange(del[i], count) || (i > 0 && del[i] <= del[i - 1])) ThrowBadCell(fileName);
  }
  if (p.ins.GetSize() == 0) return;
  const int survivors = count - static_cast<int>(del.size());
  std::vector<bool> named(static_cast<size_t>(survivors), false);
  int built = 0;
  for (const tagInsData& e : p.ins.m_data) {
    if (e.keptIndex != -1) {
      if (!InRange(e.keptIndex, survivors) || named[static_cast<size_t>(e.keptIndex)]) ThrowBadCell(fileName);
      named[static_cast<size_t>(e.keptIndex)] = true;
    }
    // An entry must land inside the list being built, or its object would
    // be lost.
    if (e.position < 0 || e.position > built) ThrowBadCell(fileName);
    ++built;
  }
  if (!std::all_of(named.begin(), named.end(), [](bool b) { return b; })) ThrowBadCell(fileName);
}

void CheckRearrange(const CUndoParam_RearrangeObj& p, int count, const std::string& fileName) {
  if (p.GetSize() != count) ThrowBadCell(fileName);
  std::vector<bool> from(static_cast<size_t>(count), false), to(static_cast<size_t>(count), false);
  for (const tagRearangeData& m : p.m_data) {
    if (!InRange(m.objectIndex, count) || !InRange(m.newPosition, count) || from[static_cast<size_t>(m.objectIndex)] ||
        to[static_cast<size_t>(m.newPosition)])
      ThrowBadCell(fileName);
    from[static_cast<size_t>(m.objectIndex)] = to[static_cast<size_t>(m.newPosition)] = true;
  }
}

// Opens the cell's data for reading and checks its header; an archive on
// the undo file owns that file.
std::unique_ptr<CArchive> OpenData(CUndoStackCell& cell, std::string& fileName) {
  std::unique_ptr<CArchive> ar;
  if (CMemFile* mem = cell.GetMemData()) {
    fileName = kUndoMemoryFileName;
    mem->SeekToBegin();
    ar = std::make_unique<CArchive>(mem, CArchive::load);
  } else {
    fileName = cell.GetDataPath();
    ar = OpenArchiveFile(fileName, TRUE);
  }
  ReadUndoHeader(*ar, fileName);
  return ar;
}

std::vector<ObjPtr> LoadObjects(CArchive& ar, int count) {
  std::vector<ObjPtr> loaded;
  loaded.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    ObjPtr obj(C3DObject::New());
    obj->Serialize(ar);
    loaded.push_back(std::move(obj));
  }
  return loaded;
}

}  // namespace

void CUndoMgr::SaveData(CUndoStackCell& cell) {
  switch (cell.GetKind()) {
    case UNDO_REPLACEMAT:
      SaveMatrices(cell, ListOf(*m_model));
      break;
    case UNDO_INSDELOBJ:
      SaveObjects(cell, ListOf(*m_model));
      break;
    case UNDO_REARRANGEOBJ:
    case UNDO_CHANGEOBJNAME:
      break;
  }
}

std::unique_ptr<CUndoStackCell> CUndoMgr::BuildInverse(CUndoStackCell& cell) {
  auto inverse = std::make_unique<CUndoStackCell>(cell.GetKind());
  std::vector<C3DObject*> list = ListOf(*m_model);
  switch (cell.GetKind()) {
    case UNDO_REPLACEMAT:
      inverse->ReplaceMat().m_data = cell.ReplaceMat().m_data;
      break;
    case UNDO_INSDELOBJ: {
      const CUndoParam_InsDelObj& c = cell.InsDelObj();
      CUndoParam_InsDelObj& i = inverse->InsDelObj();
      for (const tagInsData& e : c.ins.m_data)
        if (e.keptIndex == -1) i.del.Add(e.position);
      // The delete positions ascend (applying the cell refuses it otherwise).
      int kept = 0;
      for (int k = 0, d = 0; k < static_cast<int>(list.size()); ++k) {
        if (d < c.del.GetSize() && c.del[d] == k) {
          i.ins.Add({-1, k});
          ++d;
        } else {
          i.ins.Add({kept++, k});
        }
      }
      break;
    }
    case UNDO_REARRANGEOBJ:
      for (const tagRearangeData& m : cell.RearrangeObj().m_data) inverse->RearrangeObj().Add({m.newPosition, m.objectIndex});
      break;
    case UNDO_CHANGEOBJNAME:
      for (const tagChangeNameData& e : cell.ChangeObjName().m_data) {
        if (!InRange(e.objectIndex, static_cast<int>(list.size()))) ThrowBadCell(kUndoMemoryFileName);
        const C3DObject* obj = list[static_cast<size_t>(e.objectIndex)];
        inverse->ChangeObjName().Add({e.objectIndex, obj->m_name.name, obj->m_name.group});
      }
      break;
  }
  return inverse;
}

void CUndoMgr::Apply(CUndoStackCell& cell) {
  std::vector<C3DObject*> list = ListOf(*m_model);
  const int count = static_cast<int>(list.size());
  std::string fileName = kUndoMemoryFileName;
  std::unique_ptr<CArchive> ar;
  if (cell.HasData()) ar = OpenData(cell, fileName);

  switch (cell.GetKind()) {
    case UNDO_REPLACEMAT: {
      const std::vector<int>& indices = cell.ReplaceMat().m_data;
      for (int index : indices)
        if (!InRange(index, count)) ThrowBadCell(fileName);
      if (!indices.empty()) {
        if (!ar) ThrowBadCell(fileName);
        // Every matrix is there before any object changes.
        ar->CheckCount(indices.size(), kMatricesRecordBytes);
      }
      for (int index : indices) {
        C3DObject* obj = list[static_cast<size_t>(index)];
        obj->SerializeMatrices(*ar);
        obj->UpdateRenderMatrix();
      }
      m_model->ValidateCurrent();
      SendHint(HINT_REDRAW);
      return;
    }
    case UNDO_INSDELOBJ: {
      const CUndoParam_InsDelObj& p = cell.InsDelObj();
      CheckInsDel(p, count, fileName);
      const int toLoad = p.ins.GetLoadCount();
      if (toLoad > 0 && !ar) ThrowBadCell(fileName);
      std::vector<ObjPtr> loaded;
      if (toLoad > 0) {
        // The display of the objects that go is let go before the others
        // are read, so that the two never take memory at once; when the
        // file fails they get it back.
        CObjectArray going;
        for (int k : p.del.m_data) going.push_back(list[static_cast<size_t>(k)]);
        const BOOL released = m_doc != nullptr && m_doc->ReleaseViewDisplay(going);
        try {
          loaded = LoadObjects(*ar, toLoad);
        } catch (...) {
          if (released) {
            try {
              SendHint(HINT_OBJ_ADDED);
            } catch (...) {
              // The failure to read is the one to tell.
            }
          }
          throw;
        }
      }
      ar.reset();  // the undo file is closed before the model changes

      // Everything is read and checked: from here on nothing fails.
      std::vector<C3DObject*> survivors;
      int removed = 0;
      for (int k = 0, d = 0; k < count; ++k) {
        if (d < p.del.GetSize() && p.del[d] == k) {
          m_model->RemoveObjAt(k - removed);
          C3DObject::Delete(list[static_cast<size_t>(k)]);
          ++removed;
          ++d;
        } else {
          survivors.push_back(list[static_cast<size_t>(k)]);
        }
      }
      if (p.ins.GetSize() > 0) {
        std::vector<C3DObject*> rebuilt;
        rebuilt.reserve(static_cast<size_t>(p.ins.GetSize()));
        size_t next = 0;
        for (const tagInsData& e : p.ins.m_data) {
          C3DObject* obj = e.keptIndex == -1 ? loaded[next++].release() : survivors[static_cast<size_t>(e.keptIndex)];
          rebuilt.insert(rebuilt.begin() + e.position, obj);
        }
        m_model->ReplaceObjList(rebuilt);
      }
      m_model->ValidateCurrent();
      if (toLoad > 0) SendHint(HINT_OBJ_ADDED | HINT_DRAFT);
      if (removed > 0) SendHint(HINT_OBJ_REMOVED | HINT_DRAFT);
      SendHint(HINT_OBJLIST);
      SendHint(HINT_RECOMPILE);
      return;
    }
    case UNDO_REARRANGEOBJ: {
      const CUndoParam_RearrangeObj& p = cell.RearrangeObj();
      CheckRearrange(p, count, fileName);
      std::vector<C3DObject*> rebuilt(static_cast<size_t>(count), nullptr);
      for (const tagRearangeData& m : p.m_data) rebuilt[static_cast<size_t>(m.newPosition)] = list[static_cast<size_t>(m.objectIndex)];
      m_model->ReplaceObjList(rebuilt);
      m_model->ValidateCurrent();
      SendHint(HINT_OBJLIST);
      return;
    }
    case UNDO_CHANGEOBJNAME: {
      const CUndoParam_ChangeObjName& p = cell.ChangeObjName();
      for (const tagChangeNameData& e : p.m_data)
        if (!InRange(e.objectIndex, count)) ThrowBadCell(fileName);
      for (const tagChangeNameData& e : p.m_data) {
        C3DObject* obj = list[static_cast<size_t>(e.objectIndex)];
        obj->m_name.name = e.name;
        obj->m_name.group = e.group;
      }
      m_model->ValidateCurrent();
      SendHint(HINT_OBJLIST);
      return;
    }
  }
}
