/*
 * Connects document import and export to files: Import or Export opens an archive, and each
 * format's Read or Write runs on it. Import opens a loading archive and runs the format's reader.
 * It always closes the archive without removing the file, then records one undo cell for any
 * objects added, even when the reader threw. Export goes through SafeSave: OpenArchiveForSave
 * follows a linked target, checks that it can be read and makes a locked temporary file beside it,
 * and the writer fills that file. CloseArchive then flushes it, gives it the target's mode and
 * owner and renames it over the target, or deletes it when nothing was written or a step failed.
 */
#include "fileio/DocIO.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>

#include "base/FileHelpers.h"
#include "document/CutPlane.h"
#include "document/ObjManager.h"
#include "document/UndoMgr.h"
#include "document/ZelvaneDoc.h"
#include "fileio/Bin3DFile.h"
#include "fileio/Dxf.h"
#include "fileio/FormatOptions.h"
#include "fileio/Iges.h"
#include "fileio/Lwo.h"
#include "fileio/Obj.h"
#include "fileio/PelorixIf.h"
#include "fileio/PointCloudFile.h"
#include "fileio/ScannerFile.h"
#include "fileio/ScannerProject.h"
#include "fileio/Stl.h"
#include "fileio/ThreeDStudio.h"
#include "fileio/Vrml3dmf.h"
#include "fileio/Xvl3.h"
#include "fileio/ZelvaneFile.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/Module.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"
#include "platform/TempFiles.h"

namespace {

// The rename CloseArchive uses; nullptr means the system's rename.
CDocIOIf::RenameFunction g_rename = nullptr;

// An archive that owns the file it runs on.
struct CFileHolder {
  std::unique_ptr<CFile> m_ownedFile;
};

// CFileHolder is the first base, so the owned file exists before the CArchive constructor takes
// its pointer and is destroyed only after the archive.
class COwningArchive : private CFileHolder, public CArchive {
 public:
  COwningArchive(std::unique_ptr<CFile> file, UINT mode)
      : CFileHolder{std::move(file)}, CArchive(m_ownedFile.get(), mode) {}
  CFile* File() const { return m_ownedFile.get(); }
};

// The temporary file of a save, opened for writing where it was made and
// never through a link put in its place.
class CTempSaveFile : public CFile {
 public:
  // The file must already exist: there is no O_CREAT, so only the file that OpenArchiveForSave
  // made is opened.
  BOOL OpenTemp(const std::string& path, CFileException* error) {
    m_strFileName = path;
    // O_NOFOLLOW makes the open fail when a symbolic link has been put at the path.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    int err = 0;
    if (fd < 0) {
      err = errno;
    } else if (::fstat(fd, &st) != 0) {
      err = errno;
    } else if (!S_ISREG(st.st_mode)) {
      err = EINVAL;
    } else if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Nobody reads the file while it is written.
      err = errno;
    }
    // On any failure the descriptor is closed and m_fd is left untouched; it is set only on
    // success.
    if (err != 0) {
      if (fd >= 0) ::close(fd);
      *error = CFileException(CFileException::ErrnoToCause(err), err, path);
      return FALSE;
    }
    m_fd = fd;
    return TRUE;
  }
};

// The file a save replaces: a link is followed to the file it names, so
// that the link stays and the file behind it gets the new content.
std::string ResolveTarget(const std::string& target) {
  struct stat st {};
  // A path that is no link, or that lstat cannot read, is used as given.
  if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
  char resolved[PATH_MAX];
  // realpath resolves every link in the chain. For example, "model.stl" linking to "/data/m.stl"
  // gives "/data/m.stl", so the rename replaces that file and the link itself stays.
  if (::realpath(target.c_str(), resolved) == nullptr) return target;
  return resolved;
}

std::string FolderOf(const std::string& path) {
  const std::string folder = GetFolderPart(path);
  // A bare name such as "model.stl" has no folder part and gives ".", the current folder.
  if (folder.empty()) return path.compare(0, 1, "/") == 0 ? "/" : ".";
  return folder;
}

// The mode a newly created file gets from this process.
mode_t NewFileMode() {
  mode_t mask = 022;
  std::ifstream status("/proc/self/status");
  std::string line;
  bool found = false;
  while (std::getline(status, line)) {
    // The value after "Umask:" is octal, so strtoul uses base 8.
    if (line.compare(0, 6, "Umask:") == 0) {
      mask = static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
      found = true;
      break;
    }
  }
  if (!found) {
    // Without /proc the mask can only be read by setting it, so it is set to 022 and at once put
    // back.
    mask = ::umask(022);
    ::umask(mask);
  }
  // For example, a mask of 022 gives 0666 & ~022 = 0644.
  return 0666 & ~mask;
}

// Gives the saved file the mode (and, where allowed, the owner) of the
// file it replaces. Failures leave the safe default of the new file.
void TakeOverMode(int fd, const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    // Changing the owner fails for a process that does not own the target and lacks the privilege
    // to do so.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Not ours to give away: the group alone, where that is allowed.
      (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    }
    (void)::fchmod(fd, st.st_mode & 07777);
  } else {
    (void)::fchmod(fd, NewFileMode());
  }
}

// Flushes the folder itself so that the rename survives a crash; any failure is ignored.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// A target that exists but cannot be read stops the save: it is in use
// or it is no file.
void ProbeTarget(const std::string& target) {
  CFile probe;
  CFileException e;
  if (probe.Open(target, CFile::modeRead | CFile::shareDenyNone, &e)) {
    probe.Close();
  } else if (e.m_cause != CFileException::none && e.m_cause != CFileException::fileNotFound) {
    throw e;
  }
}

}  // namespace

// --- The binding object -------------------------------------------------------------

CDocIOIf::CDocIOIf(CZelvaneDoc* doc) : CDocIf(doc), m_pHourglass(new CHourglass(doc)) {
  // Stays off until the destructor turns it back on.
  m_doc->EnableViewDraw(FALSE);
}

CDocIOIf::~CDocIOIf() {
  delete m_pHourglass;
  m_doc->EnableViewDraw(TRUE);
  m_doc->UpdateAllViews(nullptr, HINT_OVERLAY);
}

BOOL CDocIOIf::CanExport() {
  int facets = 0;
  const BOOL area = m_model->IsAnyAreaSelected();
  for (const C3DObject* object : m_model->GetObjList()) {
    if (!object->IsSelected()) continue;
    // Without an area selection every facet of a selected object counts; with one, only its
    // selected facets count.
    if (!area) {
      facets += object->m_pFacets->GetSize();
      continue;
    }
    for (const CFacet* f : *object->m_pFacets) facets += f->IsSelected() ? 1 : 0;
  }
  return facets > 0 ? TRUE : FALSE;
}

// The base binding reads and writes nothing and answers TRUE.
BOOL CDocIOIf::Read(CArchive&, tagIMPORT_REQUEST&) { return TRUE; }

BOOL CDocIOIf::Write(CArchive&, const tagEXPORT_REQUEST&) { return TRUE; }

tagIMPORT_OPTION CDocIOIf::MakeImportOption(const tagIMPORT_REQUEST& request, UINT captionId) const {
  tagIMPORT_OPTION option;
  option.foreColor = request.foreColor;
  option.faceColor = request.faceColor;
  option.caption = LoadString(captionId);
  option.backColor[0] = request.backColor[0];
  option.backColor[1] = request.backColor[1];
  option.excludeEmpty = request.excludeEmpty;
  option.triangulate = request.triangulate;
  option.divide = request.divide;
  option.tessellate = request.tessellate;
  option.tolerance = request.tolerance;
  return option;
}

tagEXPORT_OPTION CDocIOIf::MakeExportOption(const tagEXPORT_REQUEST& request, int scale, UINT captionId) const {
  tagEXPORT_OPTION option;
  option.origin = request.origin;
  option.title = request.title;
  option.selectedOnly = request.selectedOnly;
  option.scale = scale;
  option.appName = LoadString(AFX_IDS_APP_TITLE);
  if (captionId != 0) option.caption = LoadString(captionId);
  option.backColor[0] = request.backColor[0];
  option.backColor[1] = request.backColor[1];
  option.stlType = request.stlType;
  option.separator = request.separator;
  option.contourFileType = request.contourFileType;
  option.bin3dOrigin = request.bin3dOrigin;
  option.formatFlag = request.formatFlag;
  option.curved = request.curved;
  option.reduce = request.reduce;
  option.reducePercent = request.reducePercent;
  return option;
}

// --- Import ------------------------------------------------------------------------------

void CDocIOIf::AfterImport(int objectsBefore, BOOL recordUndo) {
  const int objectsAfter = m_model->GetObjCount();
  // Nothing is recorded when undo is off or no object was added.
  if (!recordUndo || objectsAfter <= objectsBefore) return;
  // One cell that deletes the new objects again; whatever the reader kept
  // of a failed import is covered too.
  auto cell = std::make_unique<CUndoStackCell>(UNDO_INSDELOBJ);
  // The cell lists every index from the old count up to the new one; going from 3 to 5 objects
  // gives 3 and 4.
  for (int i = objectsBefore; i < objectsAfter; ++i) cell->InsDelObj().del.Add(i);
  m_doc->GetUndoMgr().Push(std::move(cell));
  m_doc->SetModifiedFlag(TRUE);
  m_doc->UpdateAllViews(nullptr, HINT_OBJ_ADDED);
}

BOOL CDocIOIf::Import(const std::string& path, tagIMPORT_REQUEST& request, BOOL recordUndo) {
  m_path = path;
  const int before = m_model->GetObjCount();
  std::unique_ptr<CArchive> ar = OpenArchive(path, CArchive::load);
  // Every reader gives up on a file of no bytes without a word; the user
  // is told why nothing was read.
  if (ar->GetFile() != nullptr && ar->GetFile()->GetLength() == 0) {
    CloseArchive(std::move(ar), nullptr);
    AfxMessageBox(FormatStringId(IDS_FILE_EMPTY, {path}), MB_ICONWARNING);
    return FALSE;
  }
  BOOL result = FALSE;
  try {
    try {
      result = Read(*ar, request);
    } catch (CArchiveException& e) {
      // What is read outside a reader's driver (a project's header) names
      // the file too.
      if (e.m_strFileName.empty()) e.m_strFileName = path;
      throw;
    }
  } catch (...) {
    CloseArchive(std::move(ar), nullptr);
    try {
      // Objects a failed reader already added still get their undo cell, so the user can remove
      // them.
      AfterImport(before, recordUndo);
    } catch (...) {
      // The read's own failure is the one to report.
    }
    // The archive was closed above, so this rethrows the read's own exception to the caller.
    throw;
  }
  CloseArchive(std::move(ar), nullptr);
  AfterImport(before, recordUndo);
  return result;
}

// --- Export through the safe save ----------------------------------------------------

namespace {

// Writes `path` through the safe save with `write`, which answers whether
// it wrote anything. FALSE when nothing was written (nothing to write, the
// user cancelled, or a failure, which has been reported); the target is
// then as it was.
template <class F>
BOOL SafeSave(const std::string& path, F write) {
  BOOL written = FALSE;
  // The lambda's own failures reach CallReportingErrors, which answers done.
  const bool done = CallReportingErrors([&] {
    std::string temp;
    try {
      std::unique_ptr<CArchive> ar = CDocIOIf::OpenArchiveForSave(path, temp);
      // With no archive, written stays FALSE and nothing is made.
      if (!ar) return;
      try {
        written = write(*ar);
      } catch (...) {
        // With no target given, the temporary file is deleted and the target is not touched.
        CDocIOIf::CloseArchive(std::move(ar), nullptr);
        throw;
      }
      // When the writer answered FALSE, the temporary file is deleted in the same way.
      CDocIOIf::CloseArchive(std::move(ar), written ? &path : nullptr);
    } catch (CFileException& e) {
      // The user chose the target and never sees the temporary file: a
      // failure on it is told as a failure on the target.
      if (!temp.empty() && e.m_strFileName == temp) e.m_strFileName = path;
      throw;
    } catch (CArchiveException& e) {
      if (!temp.empty() && e.m_strFileName == temp) e.m_strFileName = path;
      throw;
    }
  });
  return done && written;
}

}  // namespace

BOOL CDocIOIf::Export(const std::string& path, const tagEXPORT_REQUEST& request) {
  m_path = path;
  // Export sets m_path to the target before Write runs, so a writer that reads m_path (IGES) sees
  // the target's path, not the temporary one.
  return SafeSave(path, [&](CArchive& ar) { return Write(ar, request); });
}

BOOL CDocIOIf::WriteBuffer(const std::string& path, const void* data, size_t length) {
  m_path = path;
  return SafeSave(path, [&](CArchive& ar) {
    ar.Write(data, length);
    // A raw block always counts as written, even when length is 0.
    return TRUE;
  });
}

std::unique_ptr<CArchive> CDocIOIf::OpenArchive(const std::string& path, UINT mode) {
  auto file = std::make_unique<CFile>();
  CFileException e;
  if ((mode & CArchive::load) != 0) {
    // A failed open throws its CFileException as filled in by Open.
    if (!file->Open(path, CFile::modeRead | CFile::shareDenyRead, &e)) throw e;
    return std::make_unique<COwningArchive>(std::move(file), CArchive::load);
  }
  if (!file->Open(path, CFile::modeWrite | CFile::shareDenyRead, &e)) throw e;
  // A storing archive appends: writing begins after the file's present content.
  file->SeekToEnd();
  return std::make_unique<COwningArchive>(std::move(file), CArchive::store);
}

std::unique_ptr<CArchive> CDocIOIf::OpenArchiveForSave(const std::string& target, std::string& tempPath) {
  // The target is resolved first, so the checks, the folder and the rename all apply to the file
  // behind a link.
  const std::string resolved = ResolveTarget(target);
  // The check runs before any temporary file exists, so a refusal leaves nothing behind.
  ProbeTarget(resolved);
  // The temporary file sits in the same folder as the real target, so the final rename stays
  // within one file system.
  tempPath = CreateUniqueTempFile(FolderOf(resolved), "ZVX");
  if (tempPath.empty()) {
    // A folder that takes no new file (read-only, full, no access) fails
    // the save of the target, which is what the user is told about.
    CFileException::ThrowErrno(errno, target);
  }
  // Until Release, the guard removes the temporary file if OpenTemp fails or an allocation throws.
  CTempFileGuard guard(tempPath);
  auto file = std::make_unique<CTempSaveFile>();
  CFileException e;
  if (!file->OpenTemp(tempPath, &e)) throw e;
  auto ar = std::make_unique<COwningArchive>(std::move(file), CArchive::store);
  // From here on CloseArchive is responsible for the temporary file.
  guard.Release();
  return ar;
}

void CDocIOIf::CloseArchive(std::unique_ptr<CArchive> ar, const std::string* target) {
  if (!ar) return;
  CFile* file = ar->GetFile();
  // For a loading archive both Abort calls skip any flush, and the file read is never removed.
  if (ar->IsLoading()) {
    // Reading never removes the file read, whatever goes wrong here.
    ar->Abort();
    if (file != nullptr) file->Abort();
    return;
  }
  const std::string temp = file != nullptr ? file->GetFilePath() : std::string();
  // Any exit before Release, whether an early return or a throw, deletes the temporary file.
  CTempFileGuard guard(temp);
  if (target == nullptr) {
    ar->Abort();
    if (file != nullptr) file->Abort();
    return;  // the guard removes the temporary file
  }
  const std::string resolved = ResolveTarget(*target);
  try {
    // The steps run in a fixed order: closing the archive flushes its buffer, Sync puts the bytes
    // on the disk, and only then are the mode and owner set and the file closed. A rename before
    // this could leave a target holding half its content.
    ar->Close();
    file->Sync();
    TakeOverMode(file->GetHandle(), resolved);
    file->Close();
  } catch (...) {
    // The exception passes on and the guard deletes the temporary file; the target is unchanged.
    file->Abort();
    throw;
  }
  // Checked again because the target could have become unreadable while the file was written.
  ProbeTarget(resolved);
  const RenameFunction rename = g_rename != nullptr ? g_rename : &::rename;
  // A failed rename is reported on the target, not on the temporary file.
  if (rename(temp.c_str(), resolved.c_str()) != 0) CFileException::ThrowErrno(errno, *target);
  // After the rename the temporary path holds the target, so the guard must not delete it.
  guard.Release();
  SyncFolder(FolderOf(resolved));
}

void CDocIOIf::ShowSystemError(int err) { ::ShowSystemError(err); }

CDocIOIf::RenameFunction CDocIOIf::SetRenameForTesting(RenameFunction rename) {
  // The previous function is returned, so a test can put it back.
  RenameFunction previous = g_rename;
  g_rename = rename;
  return previous;
}

// --- The formats ------------------------------------------------------------------------

BOOL CDocIO3DIf::Read(CArchive& ar, tagIMPORT_REQUEST& request) {
  tagIMPORT_OPTION option = MakeImportOption(request, IDS_PLEASE_WAIT);
  CDrawDisabler noDraw(m_doc);
  CImportZelvane reader(m_doc->GetPreferences());
  const BOOL result = reader.ImportFile(ar, m_model, option);
  // The file's background pair goes back to the caller through the request.
  request.backColor[0] = option.backColor[0];
  request.backColor[1] = option.backColor[1];
  request.readInPart = reader.WasReadInPart() ? TRUE : FALSE;
  return result;
}

BOOL CDocIO3DIf::Write(CArchive& ar, const tagEXPORT_REQUEST& request) {
  CExportZelvane writer;
  return writer.Export(ar, m_model, MakeExportOption(request, 1, IDS_PLEASE_WAIT));
}

BOOL CDocIOQmxIf::Read(CArchive& ar, tagIMPORT_REQUEST& request) {
  tagIMPORT_OPTION option = MakeImportOption(request, IDS_LOADING_TOLVAREX);
  CImportQMX reader(m_doc->GetPreferences());
  return reader.ImportFile(ar, m_model, option);
}

BOOL CDocIOQmjIf::Read(CArchive& ar, tagIMPORT_REQUEST& request) {
  CImportReader header;
  header.BeginReading(ar);
  const tagQMJ_HEADER project = ReadScannerProjectHeader(header, ar);
  // 0 means the project holds no embedded mesh, so only the scan-data options are offered.
  const int32_t meshOffset = project.MeshOffset();

  tagPREFERENCE& prefs = m_doc->GetPreferences();
  tagQMJ_OPTIONS choice;
  choice.choice = tagQMJ_OPTIONS::SCAN_DATA;
  choice.excludeEmpty = prefs.excludeEmpty;
  choice.triangulate = prefs.triangulate;
  if (meshOffset == 0) {
    tagQMX_OPTIONS options;
    options.triangulate = prefs.triangulate;
    options.excludeEmpty = prefs.excludeEmpty;
    // Cancelling either dialog ends the import with FALSE before anything is read.
    if (GetFormatOptionDialogs().DoQmxOptions(options) != IDOK) return FALSE;
    choice.excludeEmpty = options.excludeEmpty;
    choice.triangulate = options.triangulate;
  } else {
    choice.meshAvailable = TRUE;
    if (GetFormatOptionDialogs().DoQmjOptions(choice) != IDOK) return FALSE;
  }

  if (choice.choice == tagQMJ_OPTIONS::POLYGON_MESH) {
    tagIMPORT_OPTION option = MakeImportOption(request, IDS_LOADING_TOLVAREX);
    CImportQMJ reader(prefs);
    // The mesh is read from its offset within the same archive.
    reader.Seek(ar, meshOffset, CFile::begin);
    return reader.Import(ar, m_model, option);
  }

  // The choices are written back to the document's preferences and to the request, and the option
  // is built from them.
  prefs.excludeEmpty = choice.excludeEmpty;
  prefs.triangulate = choice.triangulate;
  request.excludeEmpty = choice.excludeEmpty;
  request.triangulate = choice.triangulate;
  tagIMPORT_OPTION option = MakeImportOption(request, IDS_LOADING_TOLVAREX);
  CImportQMX reader(prefs);
  // The scan data end where the embedded mesh begins.
  if (meshOffset > ScannerProject::kHeaderSize) reader.SetReadLimit(meshOffset);
  return reader.ImportFile(ar, m_model, option);
}

BOOL CDocIODxfIf::Read(CArchive& ar, tagIMPORT_REQUEST& request) {
  tagIMPORT_OPTION option = MakeImportOption(request, IDS_LOADING_DXF);
  CImportDXF reader(m_doc->GetPreferences());
  return reader.Import(ar, m_model, option);
}

BOOL CDocIODxfIf::Write(CArchive& ar, const tagEXPORT_REQUEST& request) {
  tagEXPORT_OPTION option = MakeExportOption(request, 1, IDS_EXPORTING_DXF);
  option.headerText = FormatStringId(IDS_DXF_CREATED_BY, {option.appName}) + "\r\n";
  CExportDXF writer;
  return writer.Export(ar, m_model, option);
}

BOOL CDocIOStlIf::Read(CArchive& ar, tagIMPORT_REQUEST& request) {
  tagIMPORT_OPTION option = MakeImportOption(request, IDS_LOADING_STL);
  CImportSTL reader(m_doc->GetPreferences());
  return reader.Import(ar, m_model, option);
}

BOOL CDocIOStlIf::Write(CArchive& ar, const tagEXPORT_REQUEST& request) {
  CExportSTL writer;
  return writer.Export(ar, m_model, MakeExportOption(request, 1, IDS_EXPORTING_STL));
}

BOOL CDocIOBin3DIf::Read(CArchive& ar, tagIMPORT_REQUEST& request) {
  tagIMPORT_OPTION option = MakeImportOption(request, IDS_LOADING);
  CImportBin3D reader(m_doc->GetPreferences());
  const BOOL result = reader.Import(ar, m_model, option);
  request.readInPart = reader.WasReadInPart() ? TRUE : FALSE;
  return result;
}

BOOL CDocIOBin3DIf::Write(CArchive& ar, const tagEXPORT_REQUEST& request) {
  // Scale 1000, and caption 0, so no caption is set.
  tagEXPORT_OPTION option = MakeExportOption(request, 1000, 0);
  // The writer keeps its own copy of the point.
  float origin[3] = {0, 0, 0};
  // With no point given, the file's coordinates start from (0, 0, 0).
  if (request.bin3dOrigin != nullptr) std::copy(request.bin3dOrigin, request.bin3dOrigin + 3, origin);
  // The local array lives until Export returns, which is as long as the option is used here.
  option.bin3dOrigin = origin;
  CExportBin3D writer;
  return writer.Export(ar, m_model, option);
}

BOOL CDocIOPGIf::Read(CArchive& ar, tagIMPORT_REQUEST& request) {
  tagIMPORT_OPTION option = MakeImportOption(request, IDS_LOADING);
  CImportPG reader(m_doc->GetPreferences());
  return reader.Import(ar, m_model, option);
}

BOOL CDocIOPGIf::Write(CArchive& ar, const tagEXPORT_REQUEST& request) {
  CExportPG writer;
  return writer.Export(ar, m_model, MakeExportOption(request, 1, IDS_EXPORTING_POINT_CLOUD));
}

BOOL CDocIOVrmlIf::Write(CArchive& ar, const tagEXPORT_REQUEST& request) {
  tagEXPORT_OPTION option = MakeExportOption(request, 1, IDS_EXPORTING_VRML);
  option.headerText = FormatStringId(IDS_VRML_CREATED_BY, {option.appName}) + "\r\n";
  CExportVRML writer;
  return writer.Export(ar, m_model, option);
}

BOOL CDocIO3dmfIf::Write(CArchive& ar, const tagEXPORT_REQUEST& request) {
  CExport3DMF writer;
  return writer.Export(ar, m_model, MakeExportOption(request, 1, IDS_EXPORTING_3DMF));
}

BOOL CDocIOObjIf::Write(CArchive& ar, const tagEXPORT_REQUEST& request) {
  CExportOBJ writer;
  return writer.Export(ar, m_model, MakeExportOption(request, 1000000, 0));
}

BOOL CDocIOLwoIf::Write(CArchive& ar, const tagEXPORT_REQUEST& request) {
  CExportLWO writer;
  return writer.Export(ar, m_model, MakeExportOption(request, 1000000, 0));
}

BOOL CDocIO3dsIf::Write(CArchive& ar, const tagEXPORT_REQUEST& request) {
  CExport3DS writer;
  return writer.Export(ar, m_model, MakeExportOption(request, 1000000, 0));
}

BOOL CDocIOIgesIf::Write(CArchive& ar, const tagEXPORT_REQUEST&) {
  // The request is not used; the file records the application's title, the version and the target
  // path.
  return WriteIges(ar, m_model, LoadString(AFX_IDS_APP_TITLE), VersionText(), m_path);
}

std::string CDocIOIgesIf::VersionText() {
  const CVersionRecord& v = GetBuildVersion();
  return FormatC("%d.%d.%d.%d", v.major, v.minor, v.patch, v.build);
}

BOOL CDocIOContourIf::Write(CArchive& ar, const tagEXPORT_REQUEST& request) {
  const CContours* contours = m_model->GetContours();
  // Answering FALSE with no cut lines makes SafeSave delete the temporary file and leave the
  // target unchanged.
  if (contours == nullptr || contours->IsEmpty()) return FALSE;
  return contours->Write(ar, request.contourFileType, request.separator);
}

BOOL CDocIOXvl3If::ImportXvl(const std::string& path, tagIMPORT_REQUEST& request, BOOL recordUndo) {
  m_path = path;
  const int before = m_model->GetObjCount();
  CImportXvl3 reader(m_doc->GetPreferences(), m_pelorix.ReadXVL);
  // The library opens the path itself; there is no archive and no empty-file check here.
  const BOOL result = reader.ImportThroughDll(path, m_model, MakeImportOption(request, IDS_LOADING));
  // Runs after the library returns, whatever it answered, as Import does.
  AfterImport(before, recordUndo);
  return result;
}

BOOL CDocIOXvl3If::ExportXvl(const std::string& path, const tagEXPORT_REQUEST& request) {
  m_path = path;
  CExportXvl3 writer(m_pelorix.WriteXVL);
  // The path goes straight to the library; this export does not use SafeSave.
  return writer.ExportThroughDll(path, m_model, MakeExportOption(request, 1000000, 0));
}
