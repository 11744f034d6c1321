// The binding of the outside mesh libraries, and the model's calls into
// them: Repolygonize, the test command, the cross lines of a plane and the
// cut by a plane.
//
// Every call follows one pattern: bind the library (all exports checked
// first), write the input file into our private temporary folder, call,
// and read the result completely into objects that are not yet in the
// model. Only then does the model change, so a missing, short or wrong
// result leaves the model as it was. Input and output files are removed on
// every path.

#include "document/OutsideLibraries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/FileHelpers.h"
#include "base/Preference.h"
#include "base/Progress.h"
#include "document/ObjManager.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"
#include "platform/TempFiles.h"

namespace {

// The cut library tells nothing of its progress, and a cut of a large
// model takes it a good part of a second: the call runs on a thread of its
// own while this one keeps the window of the running progress painted (on
// the calling thread when no thread can be had). What the library
// allocates then comes from another arena of the heap than the model's;
// the re-polygonization, whose library keeps the points between two calls
// and whose result is large, stays on the calling thread for that reason.
template <class Call>
int32_t CallKeepingPainted(Call call) {
  std::future<int32_t> result;
  try {
    result = std::async(std::launch::async, call);
  } catch (const std::system_error&) {
    return call();
  }
  while (result.wait_for(std::chrono::milliseconds(CProgress::kPollMs)) != std::future_status::ready)
    CProgress::KeepRunningAliveNow();
  return result.get();
}

std::mutex g_folderLock;
std::string g_folder;

std::string LibraryPath(const char* fileName) {
  std::string folder = GetOutsideLibraryFolder();
  if (folder.empty()) return {};
  if (folder.back() != '/') folder += '/';
  return folder + fileName;
}

// Shows a framework exception with its own message.
void Report(const CException& e) { e.ReportError(); }

// The result of a library read whole: nothing may follow the record.
void ExpectEnd(CArchive& ar) {
  if (!ar.AtEnd()) ar.ThrowBadFormat();
}

// Writes the selected objects as the merge-and-cut library's input.
void WriteObjectExchangeInput(const std::string& path, const CObjList& objects) {
  std::unique_ptr<CArchive> ar = CreateArchiveFile(path);
  int32_t count = 0;
  for (const C3DObject* o : objects) count += o->IsSelected() ? 1 : 0;
  *ar << count;
  for (C3DObject* o : objects)
    if (o->IsSelected()) o->WriteObjectExchange(*ar);
  CloseArchiveFile(std::move(ar));
}

// Reads the name the merge-and-cut library put into its buffer and checks
// it: the file must be one of its own in our folder. On success the guard
// owns the file.
BOOL TakeOutputName(const char (&buffer)[kOutsidePathSize], CTempFileGuard& output) {
  const void* end = std::memchr(buffer, '\0', kOutsidePathSize);
  const std::string path = end ? std::string(buffer) : std::string(buffer, kOutsidePathSize);
  if (end == nullptr || !IsOutsideResultPath(path, kOstrelOutputPrefix)) {
    // Not ours to open or to remove.
    CArchiveException(CArchiveException::badFormat, path).ReportError();
    return FALSE;
  }
  output.Reset(path);
  return TRUE;
}

// Reads the polygon-mesh library's result at `path` (our own file) into a
// new object; a failure is reported.
BOOL ReadMeshResultFile(const std::string& path, const tagPREFERENCE& prefs, CDetachedObjects& result) {
  try {
    if (!IsOutsideResultPath(path, kOutsideInputPrefix)) CFileException::ThrowErrno(ENOENT, path);
    std::unique_ptr<CArchive> ar = OpenArchiveFile(path, TRUE);
    result.Add(C3DObject::Create(prefs));
    result.GetAt(0)->ReadMeshResult(*ar);
    ExpectEnd(*ar);
    CloseArchiveFile(std::move(ar));
    return TRUE;
  } catch (const CException& e) {
    result.Clear();
    Report(e);
    return FALSE;
  }
}

}  // namespace

std::string GetOutsideLibraryFolder() {
  {
    std::lock_guard<std::mutex> g(g_folderLock);
    if (!g_folder.empty()) return g_folder;
  }
  return GetFolderPart(GetModulePath(nullptr));
}

void SetOutsideLibraryFolder(const std::string& folder) {
  std::lock_guard<std::mutex> g(g_folderLock);
  g_folder = folder;
}

void ShowRequiredFileMissing() {
  AfxMessageBox(FormatStringId(IDS_FILE_REQUIRED, {LoadString(AFX_IDS_APP_TITLE)}), MB_OK);
}

BOOL CDrunelIf::Bind() {
  if (!m_lib.Load(LibraryPath(kDrunelFileName)) ||
      !m_lib.ResolveAll({Sym("GetDLLVersion", GetDLLVersion), Sym("Load", Load), Sym("GetPolyMesh", GetPolyMesh),
                         Sym("Test", Test)})) {
    m_lib.Unload();
    ShowRequiredFileMissing();
    return FALSE;
  }
  GetDLLVersion();
  return TRUE;
}

BOOL COstrelIf::Bind(Use use) {
  const bool ok =
      m_lib.Load(LibraryPath(kOstrelFileName)) &&
      (use == crossLine ? m_lib.ResolveAll({Sym("GetDLLVersion", GetDLLVersion), Sym("GetCrossLine", GetCrossLine)})
                        : m_lib.ResolveAll({Sym("GetDLLVersion", GetDLLVersion), Sym("CutByPlane", CutByPlane)}));
  if (!ok) {
    m_lib.Unload();
    ShowRequiredFileMissing();
    return FALSE;
  }
  GetDLLVersion();
  return TRUE;
}

BOOL IsOutsideResultPath(const std::string& path, const char* prefix) {
  const std::string folder = GetPrivateTempFolder();
  const std::string name = GetFileNamePart(path);
  if (folder.empty() || path.empty() || path[0] != '/' || GetFolderPart(path) != folder) return FALSE;
  if (name.compare(0, std::strlen(prefix), prefix) != 0 || name == "." || name == "..") return FALSE;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return FALSE;
  return TRUE;
}

void CDetachedObjects::Add(C3DObject* object) {
  try {
    m_objects.push_back(object);
  } catch (...) {
    C3DObject::Delete(object);
    throw;
  }
}

std::vector<C3DObject*> CDetachedObjects::Take() {
  std::vector<C3DObject*> out;
  out.swap(m_objects);
  return out;
}

void CDetachedObjects::Clear() {
  for (C3DObject* o : m_objects) C3DObject::Delete(o);
  m_objects.clear();
}

// ---- the model's calls -------------------------------------------------------

BOOL C3DObjManager::Repolygonize(const CDrunelIf& drunel, const tagPOLYMESH_OPTION& option,
                                 const tagPREFERENCE& prefs) {
  if (!drunel.IsBound()) return FALSE;
  std::string path;
  if (!CreateTempFileName(path, kOutsideInputPrefix)) return FALSE;
  // The same name carries the points in and the surface back.
  CTempFileGuard file(path);
  CDetachedObjects result;
  try {
    std::unique_ptr<CArchive> ar = CreateArchiveFile(path);
    int32_t count = 0;
    for (const C3DObject* o : m_objects) count += o->IsSelected() ? 1 : 0;
    *ar << count;
    for (const C3DObject* o : m_objects) {
      if (!o->IsSelected()) continue;
      const TVECTOR& dir = o->m_direction;
      const int32_t hasDirection = IsBeyondTol(dir.x) || IsBeyondTol(dir.y) || IsBeyondTol(dir.z) ? 1 : 0;
      *ar << static_cast<int32_t>(o->m_pVertices->GetSize());
      for (const CVertex* v : *o->m_pVertices) {
        const TVECTOR w = o->LocalToWorld(v->GetPosition());
        const double angle = hasDirection ? v->GetNormalAngle(o->m_matrix, dir) : 0.0;
        WriteExchangePoint(*ar, w.x, w.y, w.z, hasDirection, angle);
      }
    }
    CloseArchiveFile(std::move(ar));
  } catch (const CException& e) {
    Report(e);
    return FALSE;
  }
  const int32_t loaded = drunel.Load(path.c_str());
  ::unlink(path.c_str());
  if (loaded == 0) return FALSE;
  if (drunel.GetPolyMesh(path.c_str(), &option) == 0) {
    // The points make no surface along the chosen axis: the user learns
    // why nothing changed.
    AfxMessageBox(IDS_NO_SURFACE_FROM_POINTS, MB_ICONWARNING);
    return FALSE;
  }

  if (!ReadMeshResultFile(path, prefs, result)) return FALSE;

  DeleteObjs(TRUE);
  C3DObject* mesh = result.Take()[0];
  AddObj(mesh);
  mesh->SetSelected(TRUE);
  mesh->m_name.shown = TRUE;
  mesh->m_name.name = "Polygon Mesh";
  m_current = GetObjCount() - 1;
  return TRUE;
}

BOOL C3DObjManager::RunTest(const CDrunelIf& drunel, int parameter, const tagPREFERENCE& prefs) {
  if (!drunel.IsBound()) return FALSE;
  std::string path;
  if (!CreateTempFileName(path, kOutsideInputPrefix)) return FALSE;
  CTempFileGuard file(path);
  if (drunel.Test(parameter, path.c_str()) == 0) return FALSE;
  CDetachedObjects result;
  if (!ReadMeshResultFile(path, prefs, result)) return FALSE;
  AddObj(result.Take()[0]);
  SelectObjAt(0, TRUE);
  m_current = 0;
  return TRUE;
}

BOOL C3DObjManager::GetCrossLines(const COstrelIf& ostrel, const TVECTOR& point, const TVECTOR& normal,
                                  std::vector<std::vector<TVECTOR>>& polylines) {
  polylines.clear();
  if (ostrel.GetCrossLine == nullptr) return FALSE;
  std::string path;
  if (!CreateTempFileName(path, kOutsideInputPrefix)) return FALSE;
  CTempFileGuard input(path), output;
  try {
    WriteObjectExchangeInput(path, m_objects);
  } catch (const CException& e) {
    Report(e);
    return FALSE;
  }
  char name[kOutsidePathSize] = {};
  const double p[3] = {point.x, point.y, point.z}, n[3] = {normal.x, normal.y, normal.z};
  const int32_t r = CallKeepingPainted([&] { return ostrel.GetCrossLine(path.c_str(), name, p, n); });
  input.Remove();
  if (r == 0 || !TakeOutputName(name, output)) return FALSE;

  std::vector<std::vector<TVECTOR>> lines;
  try {
    std::unique_ptr<CArchive> ar = OpenArchiveFile(output.Path(), TRUE);
    const int32_t count = ar->ReadCount(16 * 8 + 4 + 4);
    CExchangeMesh record;
    for (int32_t i = 0; i < count; ++i) {
      ReadObjectExchange(*ar, record);
      // A line needs two points.
      if (record.VertexCount() < 2) continue;
      std::vector<TVECTOR>& line = lines.emplace_back();
      line.reserve(static_cast<size_t>(record.VertexCount()));
      for (size_t k = 0; k + 2 < record.xyz.size(); k += 3) {
        const TVECTOR p{static_cast<float>(record.xyz[k]), static_cast<float>(record.xyz[k + 1]),
                        static_cast<float>(record.xyz[k + 2])};
        // A point that no float holds makes the result unreadable.
        if (!p.IsFinite()) ar->ThrowBadFormat();
        line.push_back(p);
      }
    }
    ExpectEnd(*ar);
    CloseArchiveFile(std::move(ar));
  } catch (const CException& e) {
    Report(e);
    return FALSE;
  }
  polylines.swap(lines);
  return TRUE;
}

int C3DObjManager::CutByPlane(const COstrelIf& ostrel, const TVECTOR& point, const TVECTOR& normal, BOOL fill,
                              const tagPREFERENCE& prefs, CDetachedObjects& pieces) {
  pieces.Clear();
  if (ostrel.CutByPlane == nullptr) return -1;
  std::string path;
  if (!CreateTempFileName(path, kOutsideInputPrefix)) return -1;
  CTempFileGuard input(path), output;
  try {
    WriteObjectExchangeInput(path, m_objects);
  } catch (const CException& e) {
    Report(e);
    return -1;
  }
  char name[kOutsidePathSize] = {};
  const double p[3] = {point.x, point.y, point.z}, n[3] = {normal.x, normal.y, normal.z};
  const int32_t r = CallKeepingPainted([&] { return ostrel.CutByPlane(path.c_str(), name, p, n, fill ? 1 : 0); });
  input.Remove();
  if (r == 0 || !TakeOutputName(name, output)) return -1;

  try {
    std::unique_ptr<CArchive> ar = OpenArchiveFile(output.Path(), TRUE);
    const int32_t count = ar->ReadCount(16 * 8 + 4 + 4);
    for (int32_t i = 0; i < count; ++i) {
      pieces.Add(C3DObject::Create(prefs));
      C3DObject* piece = pieces.GetAt(i);
      piece->ReadObjectExchange(*ar, prefs);
      char label[32];
      std::snprintf(label, sizeof label, "Cut-%d", static_cast<int>(i));
      piece->m_name.name = label;
    }
    ExpectEnd(*ar);
    CloseArchiveFile(std::move(ar));
  } catch (const CException& e) {
    pieces.Clear();
    Report(e);
    return -1;
  }
  return pieces.GetSize();
}

BOOL C3DObjManager::LoadCutResult(CDetachedObjects& pieces) {
  DeleteObjs(TRUE);
  std::vector<C3DObject*> all = pieces.Take();
  size_t i = 0;
  try {
    for (; i < all.size(); ++i) AddObj(all[i]);
  } catch (...) {
    for (; i < all.size(); ++i) C3DObject::Delete(all[i]);
    throw;
  }
  return TRUE;
}
