#pragma once
// The fixture of the edit-operation tests: the model as object records,
// the cell on top of the undo stack, and recorded messages.

#include <string>
#include <utility>
#include <vector>

#include "ModelFixtures.h"
#include "mesh/tests/MeshGen.h"
#include "platform/Messages.h"

inline bool operator==(const tagInsData& a, const tagInsData& b) {
  return a.keptIndex == b.keptIndex && a.position == b.position;
}

class CEditTest : public CModelTest {
 protected:
  using Events = std::vector<std::string>;
  // Every object's name and record, in list order.
  using Snapshot = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

  Snapshot Take() {
    Snapshot s;
    for (C3DObject* obj : Model().GetObjList()) s.emplace_back(obj->m_name.name, RecordBytes(obj));
    return s;
  }
  // A new, selected object holding the generated mesh, moved along x.
  C3DObject* AddMesh(const std::string& name, const GenMesh& g, float dx = 0) {
    C3DObject* obj = MakeObject(g).release();
    obj->m_name.name = name;
    obj->m_matrix.SetTranslate({dx, 0, 0});
    obj->SetSelected(TRUE);
    Model().AddObj(obj);
    return obj;
  }
  // The insert entries and delete positions of the top cell.
  std::vector<tagInsData> Ins() { return Undo().GetTopCell()->InsDelObj().ins.m_data; }
  std::vector<int> Del() { return Undo().GetTopCell()->InsDelObj().del.m_data; }

  CRecordingMessageSink m_messages;
  CScopedMessageSink m_messageScope{&m_messages};
};
