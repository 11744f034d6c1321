// The archive, matrices, exchange and mesh-result records of a 3D object.
// Every count, corner count and vertex number read is checked before use:
// these records come back from undo files and from outside libraries.

#include <memory>
#include <new>
#include <vector>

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
    for (const CVertex* v : vertices) m_saved.push_back(v->index);
    vertices.Renumber();
  }
  ~CPositionNumbering() {
    for (int i = 0; i < m_vertices.GetSize(); ++i) m_vertices[i]->index = m_saved[static_cast<size_t>(i)];
  }
  CPositionNumbering(const CPositionNumbering&) = delete;
  CPositionNumbering& operator=(const CPositionNumbering&) = delete;

 private:
  CVertexPtrArray& m_vertices;
  std::vector<int32_t> m_saved;
};

CVertex* ReadVertexNumber(CArchive& ar, const CVertexPtrArray& vertices) {
  int32_t k = 0;
  ar >> k;
  if (k < 0 || k >= vertices.GetSize()) ar.ThrowBadFormat();
  return vertices[k];
}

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
  for (float f : m_matrix.m) ar << static_cast<double>(f);
  m_pVertices->Renumber();
  ar << static_cast<int32_t>(m_pVertices->GetSize());
  for (const CVertex* v : *m_pVertices) {
    ar << static_cast<double>(v->x) << static_cast<double>(v->y) << static_cast<double>(v->z) << v->index;
  }
  ar << static_cast<int32_t>(m_pFacets->GetSize());
  for (const CFacet* f : *m_pFacets) {
    ar << static_cast<int32_t>(f->count);
    for (int i = 0; i < f->count; ++i) ar << f->v[i]->index;
  }
}

void C3DObject::ReadObjectExchange(CArchive& ar, const tagPREFERENCE& preferences) {
  for (float& f : m_matrix.m) {
    double d = 0;
    ar >> d;
    f = static_cast<float>(d);
  }
  const int32_t n = ar.ReadCount(3 * 8 + 4);
  m_pVertices->Reserve(n);
  for (int32_t i = 0; i < n; ++i) {
    double x = 0, y = 0, z = 0;
    int32_t stored = 0;
    ar >> x >> y >> z >> stored;  // the stored number is the position anyway
    CVertex* v = m_pVertices->AddNewVertex({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    v->index = i;
  }
  // The shortest facet: a corner count and three numbers.
  const int32_t facets = ar.ReadCount(4 * 4);
  m_pFacets->Reserve(facets);
  for (int32_t i = 0; i < facets; ++i) {
    int32_t corners = 0;
    ar >> corners;
    if (corners != 3 && corners != 4) ar.ThrowBadFormat();
    CVertex* c[4] = {};
    for (int32_t k = 0; k < corners; ++k) c[k] = ReadVertexNumber(ar, *m_pVertices);
    CFacet* f = AppendNewFacet(*m_pFacets);
    for (int32_t k = 0; k < corners; ++k) f->SetVertex(k, c[k]);
  }
  SetFaceColor(preferences.faceColor);
  BuildRidges(nullptr);
}

void C3DObject::ReadMeshResult(CArchive& ar) {
  const int32_t n = ar.ReadCount(3 * 8);
  m_pVertices->Reserve(n);
  for (int32_t i = 0; i < n; ++i) {
    double x = 0, y = 0, z = 0;
    ar >> x >> y >> z;
    CVertex* v = m_pVertices->AddNewVertex({static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
    v->index = i;
  }
  const int32_t facets = ar.ReadCount(4 * 4);
  m_pFacets->Reserve(facets);
  for (int32_t i = 0; i < facets; ++i) {
    int32_t kind = 0;
    ar >> kind;
    CVertex* c[4] = {};
    for (int k = 0; k < (kind == 3 ? 3 : 4); ++k) c[k] = ReadVertexNumber(ar, *m_pVertices);
    CFacet* f = AppendNewFacet(*m_pFacets);
    f->SetVertices(c[0], c[1], c[2], c[3]);
  }
  BuildRidges(nullptr);
}
