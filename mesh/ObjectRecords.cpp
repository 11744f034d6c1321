// The archive, matrices, exchange and mesh-result records of a 3D object.
// Every count, corner count and vertex number read is checked before use:
// these records come back from undo files and from outside libraries.

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "base/Pieces.h"
#include "base/OutsideExchange.h"
#include "base/Preference.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"

namespace {

void SerializeMatrix(CArchive& ar, tagTMATRIX& m) {
  if (ar.IsStoring()) {
    for (float f : m.m) ar << f;
  } else {
    for (float& f : m.m) ar >> f;
  }
}

void SerializeFloats(CArchive& ar, float* values, int n) {
  for (int i = 0; i < n; ++i) {
    if (ar.IsStoring()) {
      ar << values[i];
    } else {
      ar >> values[i];
    }
  }
}

// Numbers the vertices by position while the facets are written, and puts
// the previous numbers back afterwards, whatever happens.
class CPositionNumbering {
 public:
  explicit CPositionNumbering(CVertexPtrArray& vertices) : m_vertices(vertices) {
    m_saved.reserve(static_cast<size_t>(vertices.GetSize()));
    ForEachKeepingAlive(vertices, [&](const CVertex* v) { m_saved.push_back(v->index); });
    vertices.Renumber();
  }
  ~CPositionNumbering() {
    ForEachKeepingAlive(m_vertices.GetSize(), [&](int i) { m_vertices[i]->index = m_saved[static_cast<size_t>(i)]; });
  }
  CPositionNumbering(const CPositionNumbering&) = delete;
  CPositionNumbering& operator=(const CPositionNumbering&) = delete;

 private:
  CVertexPtrArray& m_vertices;
  std::vector<int32_t> m_saved;
};

// A new pool facet, already in the array so that the owner's clean-up
// finds it whatever happens next.
CFacet* AppendNewFacet(CFacetPtrArray& facets) {
  CFacet* f = CFacet::New();
  try {
    facets.Add(f);
  } catch (...) {
    CFacet::Delete(f);
    throw;
  }
  return f;
}

// A facet of the distinct corners among the `n` numbered in `c`: a corner
// named twice goes, and with fewer than three left there is no facet, so
// that no facet a library hands back keeps a vertex twice.
void AppendDistinctFacet(CFacetPtrArray& facets, CVertex* const* vertices, const int32_t* c, int n) {
  CVertex* v[4] = {};
  int count = 0;
  for (int k = 0; k < n; ++k) {
    CVertex* corner = vertices[c[k]];
    if (std::find(v, v + count, corner) == v + count) v[count++] = corner;
  }
  if (count < 3) return;
  AppendNewFacet(facets)->SetVertices(v[0], v[1], v[2], v[3]);
}

// A position a library hands back; one that no float holds makes the
// record unreadable.
TVECTOR ResultPosition(CArchive& ar, double x, double y, double z) {
  const TVECTOR p{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
  if (!p.IsFinite()) ar.ThrowBadFormat();
  return p;
}

}  // namespace

void C3DObject::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    m_pVertices->Serialize(ar);
    {
      CPositionNumbering numbering(*m_pVertices);
      m_pFacets->Serialize(ar, *m_pVertices);
    }
  } else {
    DeleteMesh();
    AllocateMesh();
    m_pVertices->Serialize(ar);
    m_pFacets->Serialize(ar, *m_pVertices);
  }
  if (ar.IsStoring()) {
    ar << m_bSelected;
  } else {
    ar >> m_bSelected;
  }
  SerializeMatrices(ar);
  if (ar.IsStoring()) {
    ar << m_foreColor << m_faceColor;
  } else {
    ar >> m_foreColor >> m_faceColor;
  }
  tagGLVIEW_MATERIAL none{};
  tagGLVIEW_MATERIAL& material = m_pMaterial != nullptr ? *m_pMaterial : none;
  for (float* rgba : {material.color, material.diffuse, material.specular, material.ambient, material.emission}) {
    SerializeFloats(ar, rgba, 4);
  }
  SerializeFloats(ar, &material.shininess, 1);
  if (ar.IsStoring()) {
    ar << m_bDimmed << m_direction.x << m_direction.y << m_direction.z << m_directionIndex;
    ar << m_name.shown << m_name.name << m_name.group << m_name.groupNumber;
  } else {
    ar >> m_bDimmed >> m_direction.x >> m_direction.y >> m_direction.z >> m_directionIndex;
    ar >> m_name.shown >> m_name.name >> m_name.group >> m_name.groupNumber;
  }
  m_box.Serialize(ar);
}

void C3DObject::SerializeMatrices(CArchive& ar) {
  SerializeMatrix(ar, m_matrix);
  SerializeMatrix(ar, m_localAxes);
  SerializeMatrix(ar, m_savedMatrix);
}

void C3DObject::WriteObjectExchange(CArchive& ar) {
  double m[16];
  for (int i = 0; i < 16; ++i) m[i] = m_matrix.m[i];
  WriteExchangeMatrix(ar, m);
  // Numbered by position for the record only: the object's own numbers
  // stay as they are.
  CPositionNumbering numbering(*m_pVertices);
  ar << static_cast<int32_t>(m_pVertices->GetSize());
  ForEachKeepingAlive(*m_pVertices, [&](const CVertex* v) { WriteExchangeVertex(ar, v->x, v->y, v->z, v->index); });
  ar << static_cast<int32_t>(m_pFacets->GetSize());
  ForEachKeepingAlive(*m_pFacets, [&](const CFacet* f) {
    int32_t c[4];
    for (int i = 0; i < f->count; ++i) c[i] = f->v[i]->index;
    WriteExchangeFacet(ar, f->count, c);
  });
}

void C3DObject::ReadObjectExchange(CArchive& ar, const tagPREFERENCE& preferences) {
  double m[16];
  ReadExchangeMatrix(ar, m);
  for (int i = 0; i < 16; ++i) {
    m_matrix.m[i] = static_cast<float>(m[i]);
    if (!std::isfinite(m_matrix.m[i])) ar.ThrowBadFormat();
  }
  const int32_t n = ar.ReadCount(kExchangeVertexBytes);
  m_pVertices->Reserve(n);
  ForEachKeepingAlive(n, [&](int32_t i) {
    double x = 0, y = 0, z = 0;
    ReadExchangeVertex(ar, x, y, z);
    m_pVertices->AddNewVertex(ResultPosition(ar, x, y, z))->index = i;
  });
  const int32_t facets = ar.ReadCount(kExchangeMinFacetBytes);
  m_pFacets->Reserve(facets);
  ForEachKeepingAlive(facets, [&](int32_t) {
    int32_t c[4];
    const int corners = ReadExchangeFacet(ar, n, c);
    AppendDistinctFacet(*m_pFacets, m_pVertices->GetData(), c, corners);
  });
  SetFaceColor(preferences.faceColor);
  BuildRidges(nullptr);
}

void C3DObject::ReadMeshResult(CArchive& ar) {
  const int32_t n = ar.ReadCount(kResultVertexBytes);
  m_pVertices->Reserve(n);
  ForEachKeepingAlive(n, [&](int32_t i) {
    double x = 0, y = 0, z = 0;
    ar >> x >> y >> z;
    m_pVertices->AddNewVertex(ResultPosition(ar, x, y, z))->index = i;
  });
  const int32_t facets = ar.ReadCount(kResultMinFacetBytes);
  m_pFacets->Reserve(facets);
  ForEachKeepingAlive(facets, [&](int32_t) {
    int32_t c[4];
    const int corners = ReadResultFacet(ar, n, c);
    AppendDistinctFacet(*m_pFacets, m_pVertices->GetData(), c, corners);
  });
  BuildRidges(nullptr);
}
