#include "fileio/Xvl3.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>

#include "base/FileHelpers.h"
#include "document/ObjManager.h"
#include "mesh/3DObject.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

namespace {

constexpr char kExchangePrefix[] = "zel";

// The exchange file of one operation, removed when the operation ends
// (the library removes it after an export; then there is nothing left to
// do). A removal that fails is reported and otherwise ignored.
class CExchangeFile {
 public:
  CExchangeFile() = default;
  ~CExchangeFile() {
    if (!path.empty() && ::unlink(path.c_str()) != 0 && errno != ENOENT) ShowSystemError(errno);
  }
  CExchangeFile(const CExchangeFile&) = delete;
  CExchangeFile& operator=(const CExchangeFile&) = delete;

  std::string path;
};

// One box: what failed, naming the XVL file, then why when known.
void ReportFailure(UINT textId, const std::string& xvlPath, const CException* cause) {
  std::string text = FormatStringId(textId, {xvlPath});
  if (cause != nullptr) text += "\n" + cause->GetErrorMessage();
  AfxMessageBox(text, MB_OK | MB_ICONWARNING);
}

// Runs `step`; FALSE after reporting any failure it throws.
template <class F>
BOOL RunReported(UINT textId, const std::string& xvlPath, F step) {
  try {
    if (step()) return TRUE;
    ReportFailure(textId, xvlPath, nullptr);
  } catch (const CException& e) {
    ReportFailure(textId, xvlPath, &e);
  } catch (const std::bad_alloc&) {
    const CMemoryException e;
    ReportFailure(textId, xvlPath, &e);
  }
  return FALSE;
}

// The object whose material an export carries: the first one written.
const C3DObject* MaterialSource(C3DObjManager* model, BOOL selectedOnly) {
  for (const C3DObject* object : model->GetObjList()) {
    if (!selectedOnly || object->IsSelected()) return object;
  }
  return nullptr;
}

// Corners of one returned face as facets: a triangle or a quad as it is, a
// larger face as a fan of triangles from its first corner. A facet that
// cannot be made (no area) is left out.
void AddFaceFacets(CFacetPtrArray& facets, CVertex* const* corners, size_t n) {
  auto add = [&](CVertex* a, CVertex* b, CVertex* c, CVertex* d) {
    try {
      facets.AddFacet(a, b, c, d);
    } catch (const CFacetCreationException&) {
    }
  };
  if (n < 3) return;
  if (n <= 4) {
    add(corners[0], corners[1], corners[2], n == 4 ? corners[3] : nullptr);
    return;
  }
  for (size_t i = 1; i + 1 < n; ++i) add(corners[0], corners[i], corners[i + 1], nullptr);
}

}  // namespace

void CExportXvl3::CollectMesh(C3DObjManager* model, BOOL selectedOnly, CXvlExchangeMesh& mesh) {
  mesh = CXvlExchangeMesh();
  // Numbers across the objects, in model order; the vertices' own index
  // fields stay as they are.
  CVertexNumbering numbers;
  size_t vertexCount = 0, faceWords = 0;
  for (const C3DObject* object : model->GetObjList()) {
    if (selectedOnly && !object->IsSelected()) continue;
    vertexCount += static_cast<size_t>(object->m_pVertices->GetSize());
    faceWords += static_cast<size_t>(object->m_pFacets->GetSize()) * 5;
  }
  numbers.Reserve(vertexCount);
  mesh.coords.reserve(vertexCount * 3);
  mesh.faceWords.reserve(faceWords);

  for (const C3DObject* object : model->GetObjList()) {
    if (selectedOnly && !object->IsSelected()) continue;
    const bool areaOnly = selectedOnly && object->HasSelectedArea();
    for (const CVertex* v : *object->m_pVertices) {
      if (areaOnly && !v->IsSelected()) continue;
      numbers.Add(v);
      const TVECTOR p = WorldPosition(object, v);
      mesh.AddVertex(p.x, p.y, p.z);
    }
    for (const CFacet* f : *object->m_pFacets) {
      if (areaOnly && !f->IsSelected()) continue;
      int32_t corners[4];
      bool complete = true;
      for (int i = 0; i < f->GetCount(); ++i) {
        corners[i] = numbers.Find(f->GetVertex(i));
        complete = complete && corners[i] >= 0;
      }
      // A corner outside the object's vertex list cannot be numbered.
      if (!complete) continue;
      mesh.faceWords.insert(mesh.faceWords.end(), corners, corners + f->GetCount());
      mesh.faceWords.push_back(kXvlFaceEnd);
    }
  }
}

BOOL CExportXvl3::ExportThroughDll(const std::string& xvlPath, C3DObjManager* model, const tagEXPORT_OPTION& option) {
  CExchangeFile exchange;
  return RunReported(IDS_XVL_EXPORT_FAILED, xvlPath, [&]() -> BOOL {
    if (m_writeXvl == nullptr) return FALSE;
    CXvlExchangeMesh mesh;
    CollectMesh(model, option.selectedOnly, mesh);
    if (!CreateTempFileName(exchange.path, kExchangePrefix)) return FALSE;
    std::unique_ptr<CArchive> ar = CreateArchiveFile(exchange.path);
    WriteXvlMeshExchange(*ar, mesh, false);
    CloseArchiveFile(std::move(ar));
    mesh = CXvlExchangeMesh();

    // The diffuse colour of the first written object's material.
    tagGLVIEW_MATERIAL material;
    const C3DObject* source = MaterialSource(model, option.selectedOnly);
    const bool hasMaterial = source != nullptr && source->GetMaterial(material);
    tagXVL_WRITE_OPTION xvlOption{};
    xvlOption.curved = option.curved;
    xvlOption.formatFlag = option.formatFlag;
    xvlOption.rgb = hasMaterial ? material.diffuse : nullptr;
    xvlOption.reduce = option.reduce;
    xvlOption.reducePercent = option.reducePercent;
    return m_writeXvl(xvlPath.c_str(), exchange.path.c_str(), &xvlOption) != 0;
  });
}

BOOL CImportXvl3::ImportThroughDll(const std::string& xvlPath, C3DObjManager* model, const tagIMPORT_OPTION& option) {
  CExchangeFile exchange;
  return RunReported(IDS_XVL_IMPORT_FAILED, xvlPath, [&]() -> BOOL {
    if (m_readXvl == nullptr) return FALSE;
    const int before = model->GetObjCount();
    if (!CreateTempFileName(exchange.path, kExchangePrefix)) return FALSE;
    const tagXVL_READ_OPTION xvlOption{option.divide, option.tessellate, option.tolerance};
    if (m_readXvl(xvlPath.c_str(), exchange.path.c_str(), &xvlOption) == 0) return FALSE;

    // Counts and corner numbers are checked by the reader before use.
    CXvlExchangeMesh mesh;
    {
      std::unique_ptr<CArchive> ar = OpenArchiveFile(exchange.path, TRUE);
      ReadXvlTessellationExchange(*ar, mesh, false);
      CloseArchiveFile(std::move(ar));
    }
    // A file without bodies adds no empty object.
    if (mesh.VertexCount() == 0) return TRUE;

    std::unique_ptr<C3DObject> object(C3DObject::Create(m_prefs));
    CVertexPtrArray& vertices = *object->m_pVertices;
    vertices.Reserve(mesh.VertexCount());
    for (int32_t i = 0; i < mesh.VertexCount(); ++i) {
      const double* c = &mesh.coords[static_cast<size_t>(i) * 3];
      CVertex* v =
          vertices.AddNewVertex({static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])});
      v->index = i;
    }
    object->m_pFacets->Reserve(mesh.FaceCount());
    std::vector<CVertex*> corners;
    for (int32_t w : mesh.faceWords) {
      if (w != kXvlFaceEnd) {
        corners.push_back(vertices[w]);
        continue;
      }
      AddFaceFacets(*object->m_pFacets, corners.data(), corners.size());
      corners.clear();
    }
    object->SetForeColor(option.foreColor);
    object->SetFaceColor(option.faceColor);
    model->AddObj(object.get());
    object.release();
    NameNewObjects(model, before, ObjectNameFromPath(xvlPath));
    return TRUE;
  });
}
