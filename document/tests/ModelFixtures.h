#pragma once
// A document with a recording view in a private temporary folder, and
// small objects to fill it with.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "RecordingObserver.h"
#include "UndoTestSupport.h"
#include "document/ZelvaneDoc.h"
#include "mesh/3DObject.h"
#include "mesh/tests/TestMesh.h"
#include "platform/Archive.h"
#include "platform/File.h"

// The object archive record of obj, for comparing objects by content.
inline std::vector<uint8_t> RecordBytes(C3DObject* obj) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  obj->Serialize(ar);
  ar.Close();
  return file.Data();
}

class CModelTest : public CTempFolderTest {
 protected:
  void SetUp() override {
    CTempFolderTest::SetUp();
    // Made and destroyed inside the test's own temporary folder, so that
    // its sweeps never reach the user's.
    m_doc = std::make_unique<CZelvaneDoc>(m_prefs);
    m_doc->AddView(&m_view);
    m_doc->DeleteContents();
    m_view.Clear();
  }
  void TearDown() override {
    m_doc.reset();
    CTempFolderTest::TearDown();
  }

  C3DObjManager& Model() { return *m_doc->GetModel(); }
  CUndoMgr& Undo() { return m_doc->GetUndoMgr(); }

  // A new, selected object named `name`, appended to the model.
  C3DObject* NewObject(const std::string& name) {
    C3DObject* obj = C3DObject::Create(m_prefs);
    obj->m_name.name = name;
    Model().AddObj(obj);
    return obj;
  }
  // One triangle, shifted along x by `dx`.
  C3DObject* AddTriangle(const std::string& name, float dx = 0) {
    C3DObject* obj = NewObject(name);
    CVertexPtrArray& v = *obj->m_pVertices;
    CVertex* a = v.AddNewVertex({dx, 0, 0});
    CVertex* b = v.AddNewVertex({dx + 1, 0, 0});
    CVertex* c = v.AddNewVertex({dx, 1, 0});
    obj->m_pFacets->AddFacet(a, b, c, nullptr);
    return obj;
  }
  // A strip of two triangles (a square in the z = 0 plane).
  C3DObject* AddSquare(const std::string& name, float dx = 0) {
    C3DObject* obj = NewObject(name);
    AddUnitSquare(*obj, dx);
    return obj;
  }
  // Loose points without facets.
  C3DObject* AddPointCloud(const std::string& name, int count) {
    C3DObject* obj = NewObject(name);
    for (int i = 0; i < count; ++i) obj->m_pVertices->AddNewVertex({static_cast<float>(i), 5, 0});
    return obj;
  }

  std::vector<std::string> ObjNames() {
    std::vector<std::string> names;
    for (const C3DObject* obj : Model().GetObjList()) names.push_back(obj->m_name.name);
    return names;
  }
  C3DObject* Find(const std::string& name) {
    for (C3DObject* obj : Model().GetObjList())
      if (obj->m_name.name == name) return obj;
    return nullptr;
  }
  void SelectOnly(std::initializer_list<const char*> names) {
    for (C3DObject* obj : Model().GetObjList()) {
      bool on = false;
      for (const char* n : names) on = on || obj->m_name.name == n;
      obj->SetSelected(on);
    }
  }

  tagPREFERENCE m_prefs{TestEnvironment()};
  std::unique_ptr<CZelvaneDoc> m_doc;
  CRecordingObserver m_view;
};
