/*
 * Reads and writes CZelvaneDoc files, choosing the format by extension without regard to case.
 * Opening empties the document and fills the import options from the document's colors. It then
 * runs the reader with drawing disabled, an hourglass and a progress display. Errors raised as
 * exceptions are reported, and the document is left empty. Saving writes a unique temporary file
 * in the target's folder, flushes it to disk and copies the target's mode onto it. It then renames
 * the temporary file over the target, and the guard deletes it on every path that does not
 * succeed.
 */
#include "DocFiles.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "base/FileHelpers.h"
#include "base/Progress.h"
#include "document/ZelvaneDoc.h"
#include "fileio/Stl.h"
#include "fileio/ZelvaneFile.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"
#include "platform/TempFiles.h"

namespace {

// Looks only at the final name, so the dot is kept. For example, "x.tar.gz" gives ".gz", while
// "dir.v1/file" gives "" because the folder's dot is not part of the name.
std::string Extension(const std::string& path) {
  const std::string name = GetFileNamePart(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// Every object is written: a document without mesh is saved as such.
class CExportDocument : public CExportZelvane {
 public:
  int CountItems(C3DObjManager* model, const tagEXPORT_OPTION& option) override {
    // A floor of one means that a model with no items still counts as one.
    return std::max(1, CExportZelvane::CountItems(model, option));
  }
};

}  // namespace

// For example, "dir/part.stl" gives "dir/part.zvx", "a.zvx" stays the same, and "notes" becomes
// "notes.zvx".
std::string NativePathFor(const std::string& path) {
  const std::string ext = Extension(path);
  return path.substr(0, path.size() - ext.size()) + ".zvx";
}

BOOL OpenDocumentFile(CZelvaneDoc& doc, const std::string& path) {
  doc.DeleteContents();
  const std::string ext = Extension(path);
  tagIMPORT_OPTION option;
  option.foreColor = doc.GetForeColor();
  option.faceColor = doc.GetFaceColor();
  option.backColor[0] = doc.GetBackTop();
  option.backColor[1] = doc.GetBackBottom();
  BOOL result = FALSE;
  try {
    CDrawDisabler noDraw(&doc);
    CHourglass busy(&doc);
    CProgress progress;
    // .zvx and .vmr are both read by the native importer. The file's background colors are applied
    // only when the import succeeds.
    if (strcasecmp(ext.c_str(), ".zvx") == 0 || strcasecmp(ext.c_str(), ".vmr") == 0) {
      option.caption = LoadString(IDS_LOADING);
      std::unique_ptr<CArchive> ar = OpenArchiveFile(path, TRUE);
      CImportZelvane reader(doc.GetPreferences());
      reader.m_pProgress = &progress;
      result = reader.ImportFile(*ar, doc.GetModel(), option);
      ar->Close();
      if (result) doc.SetBackColors(option.backColor[0], option.backColor[1]);
    } else if (strcasecmp(ext.c_str(), ".stl") == 0) {
      option.caption = LoadString(IDS_LOADING_STL);
      std::unique_ptr<CArchive> ar = OpenArchiveFile(path, TRUE);
      CImportSTL reader(doc.GetPreferences());
      reader.m_pProgress = &progress;
      result = reader.Import(*ar, doc.GetModel(), option);
      ar->Close();
    } else {
      // An unknown extension is warned about, and result stays FALSE.
      AfxMessageBox(LoadString(IDS_UNKNOWN_FILE_TYPE), MB_ICONWARNING);
    }
  } catch (const CException& e) {
    e.ReportError();
    result = FALSE;
  } catch (const std::bad_alloc&) {
    CMemoryException().ReportError();
    result = FALSE;
  }
  // A partial import is discarded. The flag is cleared in every case, so neither a freshly read
  // document nor an emptied one counts as modified.
  if (!result) doc.DeleteContents();
  doc.SetModifiedFlag(FALSE);
  return result;
}

BOOL SaveDocumentFile(CZelvaneDoc& doc, const std::string& path, const std::string& title) {
  std::string folder = GetFolderPart(path);
  // A bare file name puts the temporary file in the working directory, on the same file system as
  // the target, so the rename stays within one file system.
  if (folder.empty()) folder = ".";
  const std::string temp = CreateUniqueTempFile(folder, "ZVX");
  if (temp.empty()) {
    ShowSystemError(errno);
    return FALSE;
  }
  // The guard removes the temporary file on every path until Release is called.
  CTempFileGuard guard(temp);
  BOOL result = FALSE;
  try {
    CDrawDisabler noDraw(&doc);
    CHourglass busy(&doc);
    CProgress progress;
    const float origin[3] = {0, 0, 0};
    tagEXPORT_OPTION option;
    option.origin = origin;
    option.title = title;
    option.caption = LoadString(IDS_PLEASE_WAIT);
    option.backColor[0] = doc.GetBackTop();
    option.backColor[1] = doc.GetBackBottom();
    std::unique_ptr<CArchive> ar = CreateArchiveFile(temp);
    CExportDocument writer;
    writer.m_pProgress = &progress;
    result = writer.Export(*ar, doc.GetModel(), option);
    CloseArchiveFile(std::move(ar));
    if (result) {
      // On the disk before it takes the target's name, with the target's
      // mode when there is one.
      struct stat st {};
      // The file is reopened to flush it to disk. A failure here sets FALSE with no message, and
      // the guard deletes the file.
      const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0 || ::fsync(fd) != 0) result = FALSE;
      if (fd >= 0) ::close(fd);
      // The mode is copied only when the target already exists. A new file keeps the temporary
      // file's mode.
      if (result && ::stat(path.c_str(), &st) == 0) ::chmod(temp.c_str(), st.st_mode & 07777);
      // rename replaces the target in one step. On failure the old target stays as it was.
      if (result && ::rename(temp.c_str(), path.c_str()) != 0) {
        ShowSystemError(errno);
        result = FALSE;
      }
      if (result) guard.Release();
    }
  } catch (const CException& e) {
    e.ReportError();
    result = FALSE;
  } catch (const std::bad_alloc&) {
    CMemoryException().ReportError();
    result = FALSE;
  }
  // The flag is cleared only when the target has been replaced.
  if (result) doc.SetModifiedFlag(FALSE);
  return result;
}
