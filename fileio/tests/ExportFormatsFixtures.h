#pragma once
// Models and helpers shared by the tests of the export-only writers (VRML,
// 3DMF, OBJ, LightWave object, 3D Studio).

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "StlDxfFixtures.h"
#include "fileio/Lwo.h"
#include "fileio/Obj.h"
#include "fileio/ThreeDStudio.h"
#include "fileio/Vrml3dmf.h"

class CExportFormatsTest : public CStlDxfTest {
 protected:
  // Runs writer W over `model` as the document binding does (origin at
  // zero); the bytes, or nullopt when the export gave FALSE.
  template <class W>
  std::optional<std::string> Run(C3DObjManager& model, const std::string& title = "part") {
    static const float kOrigin[3] = {0, 0, 0};
    W writer;
    tagEXPORT_OPTION option;
    option.origin = kOrigin;
    option.title = title;
    option.appName = "Zelvane";
    CScopedMessageSink scope(&m_messages);
    auto bytes = ExportBytes(writer, model, option);
    if (!bytes) return std::nullopt;
    return AsText(*bytes);
  }

  // An object of one triangle or quadrilateral over `corners`, with its
  // face colour.
  C3DObject* AddFace(C3DObjManager& model, std::vector<TVECTOR> corners, COLORREF colour = 0x00FFFF00) {
    C3DObject* obj = NewObject(model, "face");
    std::vector<CVertex*> v;
    for (const TVECTOR& p : corners) v.push_back(obj->m_pVertices->AddNewVertex(p));
    obj->m_pFacets->AddFacet(v[0], v[1], v[2], v.size() == 4 ? v[3] : nullptr);
    obj->SetFaceColor(colour);
    return obj;
  }

  // A flat grid of `columns` x `rows` vertices carrying exactly `facets`
  // triangles (or quadrilaterals with `quads`), cell by cell, and `loose`
  // more vertices that no facet uses.
  C3DObject* AddFlatGrid(C3DObjManager& model, int columns, int rows, int facets, bool quads, int loose = 0) {
    C3DObject* obj = NewObject(model, "grid");
    CVertexPtrArray& v = *obj->m_pVertices;
    v.Reserve(columns * rows + loose);
    for (int j = 0; j < rows; ++j) {
      for (int i = 0; i < columns; ++i) v.AddNewVertex({static_cast<float>(i), static_cast<float>(j), 0});
    }
    for (int k = 0; k < loose; ++k) v.AddNewVertex({-1, static_cast<float>(k), 1});
    obj->m_pFacets->Reserve(facets);
    int made = 0;
    for (int j = 0; j + 1 < rows && made < facets; ++j) {
      for (int i = 0; i + 1 < columns && made < facets; ++i) {
        CVertex* a = v[j * columns + i];
        CVertex* b = v[j * columns + i + 1];
        CVertex* c = v[(j + 1) * columns + i + 1];
        CVertex* d = v[(j + 1) * columns + i];
        if (quads) {
          obj->m_pFacets->AddFacet(a, b, c, d);
          ++made;
          continue;
        }
        obj->m_pFacets->AddFacet(a, b, c, nullptr);
        if (++made < facets) {
          obj->m_pFacets->AddFacet(a, c, d, nullptr);
          ++made;
        }
      }
    }
    EXPECT_EQ(made, facets) << "grid too small";
    return obj;
  }
};
