// Opening and saving the document: the dispatch of File > Open by the
// file's extension, and Save in the native format.

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>

#include "base/FileHelpers.h"
#include "document/ZelvaneDoc.h"
#include "fileio/DocIO.h"
#include "fileio/FormatOptions.h"
#include "fileio/PelorixIf.h"
#include "fileio/ZelvaneFile.h"
#include "platform/Exceptions.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"
#include "platform/TempFiles.h"

namespace {

std::string RealPath(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// Hand-over files are ours to delete only where we put them: in our own
// temporary folder. A file of that name anywhere else is the user's.
bool IsInPrivateTempFolder(const std::string& path) {
  const std::string ours = RealPath(GetPrivateTempFolder());
  const std::string folder = GetFolderPart(path);
  const std::string theirs = RealPath(folder.empty() ? "." : folder);
  return !ours.empty() && ours == theirs;
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The native writer for Save: a document without any mesh is saved as
// such, where an export of nothing writes nothing.
class CExportDocument : public CExportZelvane {
 public:
  int CountItems(C3DObjManager* model, const tagEXPORT_OPTION& option) override {
    return std::max(1, CExportZelvane::CountItems(model, option));
  }
};

class CDocIOSaveIf : public CDocIO3DIf {
 public:
  using CDocIO3DIf::CDocIO3DIf;
  BOOL Write(CArchive& ar, const tagEXPORT_REQUEST& request) override {
    CExportDocument writer;
    return writer.Export(ar, m_model, MakeExportOption(request, 1, IDS_PLEASE_WAIT));
  }
};

// The upper-case extension of a path's file name, without its dot.
std::string ExtensionOf(const std::string& path) {
  const std::string name = GetFileNamePart(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : UpperCase(name.substr(dot + 1));
}

// The types OnOpenDocument reads; XVL only while the library is bound.
bool IsOpenableExtension(const std::string& extension) {
  for (const char* known : {"ZVX", "VMR", "QMJ", "QMX", "DXF", "STL", "Y3D"})
    if (extension == known) return true;
  return extension == "XV3" && GetPelorixIf() != nullptr;
}

}  // namespace

BOOL CZelvaneDoc::CheckOpenable(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    CFileException(CFileException::accessDenied, EISDIR, path).ReportError();
    return FALSE;
  }
  if (!IsOpenableExtension(ExtensionOf(path))) {
    AfxMessageBox(FormatStringId(IDS_UNKNOWN_FILE_TYPE_OF, {path}), MB_ICONWARNING);
    return FALSE;
  }
  return TRUE;
}

BOOL CZelvaneDoc::OnOpenDocument(const std::string& path) {
  DeleteContents();
  m_openedInPart = FALSE;
  const std::string name = GetFileNamePart(path);
  const std::string extension = ExtensionOf(path);
  const bool handOverQmx = strcasecmp(name.c_str(), "$TEMP$.QMX") == 0 && IsInPrivateTempFolder(path);
  const bool handOverY3d = strcasecmp(name.c_str(), "$TEMP$.Y3D") == 0 && IsInPrivateTempFolder(path);

  tagIMPORT_REQUEST request;
  request.foreColor = GetForeColor();
  request.faceColor = GetFaceColor();
  BOOL result = FALSE;
  if (!CallReportingErrors([&] {
    if (extension == "ZVX" || extension == "VMR") {
      request.backColor[0] = GetBackTop();
      request.backColor[1] = GetBackBottom();
      {
        CDocIO3DIf io(this);
        result = io.Import(path, request, FALSE);
      }
      if (result) SetBackColors(request.backColor[0], request.backColor[1]);
    } else if (extension == "QMJ") {
      CDocIOQmjIf io(this);
      result = io.Import(path, request, FALSE);
    } else if (extension == "QMX") {
      tagPREFERENCE& prefs = GetPreferences();
      tagQMX_OPTIONS options;
      options.excludeEmpty = prefs.excludeEmpty;
      options.triangulate = prefs.triangulate;
      if (GetFormatOptionDialogs().DoQmxOptions(options) == IDOK) {
        prefs.excludeEmpty = request.excludeEmpty = options.excludeEmpty;
        prefs.triangulate = request.triangulate = options.triangulate;
        {
          CDocIOQmxIf io(this);
          result = io.Import(path, request, FALSE);
        }
        if (handOverQmx) ::unlink(path.c_str());
      }
    } else if (extension == "DXF") {
      CDocIODxfIf io(this);
      result = io.Import(path, request, FALSE);
    } else if (extension == "STL") {
      CDocIOStlIf io(this);
      result = io.Import(path, request, FALSE);
    } else if (extension == "Y3D") {
      {
        CDocIOBin3DIf io(this);
        result = io.Import(path, request, FALSE);
      }
      if (handOverY3d) ::unlink(path.c_str());
    } else if (extension == "XV3" && GetPelorixIf() != nullptr) {
      tagPREFERENCE& prefs = GetPreferences();
      tagXVL_READ_OPTION options = prefs.xvlImport;
      if (GetFormatOptionDialogs().DoXvlImportOptions(options) == IDOK) {
        prefs.xvlImport = options;
        request.divide = options.divide;
        request.tessellate = options.tessellate;
        request.tolerance = options.tolerance;
        CDocIOXvl3If io(this, *GetPelorixIf());
        result = io.ImportXvl(path, request, FALSE);
      }
    } else {
      // Also an XVL file while the XVL library is not bound.
      AfxMessageBox(FormatStringId(IDS_UNKNOWN_FILE_TYPE_OF, {path}), MB_ICONWARNING);
    }
    m_openedInPart = request.readInPart;
  })) {
    result = FALSE;
  }

  if (!result) {
    // Nothing of a failed open stays, and no path that a Save could
    // overwrite with it.
    ClearPathName();
    DeleteContents();
    SetModifiedFlag(FALSE);
    m_openedInPart = FALSE;
    UpdateAllViews(nullptr, HINT_MODEL_CHANGED);
    return FALSE;
  }
  // What was read of a file that holds more differs from the file.
  SetModifiedFlag(m_openedInPart);
  return TRUE;
}

BOOL CZelvaneDoc::OnSaveDocument(const std::string& path) {
  const float origin[3] = {0, 0, 0};
  tagEXPORT_REQUEST request;
  request.origin = origin;
  request.title = GetTitleWithoutExtension();
  request.selectedOnly = FALSE;
  request.backColor[0] = GetBackTop();
  request.backColor[1] = GetBackBottom();
  BOOL result;
  {
    CDocIOSaveIf io(this);
    result = io.Export(path, request);
  }
  if (result) SetModifiedFlag(FALSE);
  return result;
}
