#include "document/fuzz/UndoFuzz.h"

#include <memory>

#include "document/UndoFiles.h"
#include "mesh/3DObject.h"
#include "mesh/MeshCheck.h"
#include "platform/Archive.h"
#include "platform/File.h"

std::vector<std::string> FuzzReadUndoRecords(const uint8_t* data, size_t size) {
  struct Deleter {
    void operator()(C3DObject* o) const { C3DObject::Delete(o); }
  };
  std::vector<std::unique_ptr<C3DObject, Deleter>> objects;
  CMemFile file(std::vector<uint8_t>(data, data + size));
  CArchive ar(&file, CArchive::load);
  try {
    ReadUndoHeader(ar, kUndoMemoryFileName);
    while (!ar.AtEnd()) {
      objects.emplace_back(C3DObject::New());
      objects.back()->Serialize(ar);
    }
  } catch (const CException&) {
    // A damaged record: the undo manager refuses the cell. What was made
    // of it so far must still be whole enough to delete.
  }
  std::vector<std::string> faults;
  for (const auto& o : objects) {
    for (std::string& fault : CheckMesh(*o->m_pVertices, *o->m_pFacets, o->m_pRidges))
      faults.push_back(std::move(fault));
  }
  return faults;
}
