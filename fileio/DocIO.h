#pragma once
// The document's file binding. A caller builds one CDocIOIf subclass (one
// per format) on its stack for one import or export: the object shows the
// busy cursor and keeps the view from drawing while it lives, turns a path
// and a request record into an archive, and runs the format's reader or
// writer on it.
//
// Exports go through the safe save: the writer fills a new temporary file
// in the target's folder, which is flushed to the disk and then renamed
// over the target, taking the target's mode. On any failure the temporary
// file goes and the target stays as it was.
//
// Imports add to the model. With undo recording (the Import menu) the new
// objects come with one undo cell that removes them, the document is
// marked modified and the views hear HINT_OBJ_ADDED, whenever objects were
// added, also by an import that failed part of the way; the caller then
// fits the screens when the import succeeded.

#include <cstdint>
#include <memory>
#include <string>

#include "document/EditOperations.h"
#include "fileio/Export.h"
#include "fileio/Import.h"
#include "platform/Types.h"

class CArchive;
class C3DObjManager;
class CPelorixIf;
class CHourglass;
class CZelvaneDoc;

// What a caller asks of an import. The colours come first; the rest is
// read by the formats that need it.
struct tagIMPORT_REQUEST {
  COLORREF foreColor = 0;  // line colour of the new objects
  COLORREF faceColor = 0;  // face colour of the new objects
  // Native files: the background pair the file gave (filled in).
  COLORREF backColor[2] = {0, 0};
  // Whether the file was read only in part, which the user was told
  // (filled in).
  BOOL readInPart = FALSE;
  // Scanner data.
  BOOL excludeEmpty = FALSE;
  BOOL triangulate = FALSE;
  // XVL.
  int divide = 0;
  int tessellate = 0;
  double tolerance = 0;
};

// What a caller asks of an export.
struct tagEXPORT_REQUEST {
  const float* origin = nullptr;  // a point; callers pass (0, 0, 0)
  int32_t unused = 0;
  std::string title;  // the document's title without its extension
  BOOL selectedOnly = FALSE;
  // Per format.
  COLORREF backColor[2] = {0, 0};      // native
  int stlType = 0;                     // STL: 0 text, 1 binary
  int separator = 0;                   // point cloud, cut lines
  int contourFileType = 0;             // cut lines
  const float* bin3dOrigin = nullptr;  // BIN3D: the point the file's coordinates start from
  int formatFlag = 1;                  // XVL
  BOOL curved = FALSE;
  BOOL reduce = FALSE;
  int reducePercent = 0;
};

class CDocIOIf : public CDocIf {
 public:
  // Binds the document and its model; the busy cursor shows and the first
  // view stops drawing until the object goes.
  explicit CDocIOIf(CZelvaneDoc* doc);
  // Drawing on again, and the views repaint (HINT_OVERLAY).
  virtual ~CDocIOIf();
  // TRUE when an export of the selection would hold at least one facet.
  virtual BOOL CanExport();
  // The format's reader and writer on an open archive.
  virtual BOOL Read(CArchive& ar, tagIMPORT_REQUEST& request);
  virtual BOOL Write(CArchive& ar, const tagEXPORT_REQUEST& request);

  // Reads `path` into the model. Open errors of the file pass on as its
  // CFileException; reader errors are reported by the reader's driver and
  // give FALSE.
  BOOL Import(const std::string& path, tagIMPORT_REQUEST& request, BOOL recordUndo);
  // Writes `path` through the safe save. FALSE when nothing was written
  // (nothing to export, the user cancelled, or a failure, which has been
  // reported); the target is then as it was.
  BOOL Export(const std::string& path, const tagEXPORT_REQUEST& request);
  // Writes a raw block (a picture of the view) through the safe save.
  BOOL WriteBuffer(const std::string& path, const void* data, size_t length);

  // A loading archive on `path` (mode CArchive::load), or a storing one
  // that appends to it. Throws CFileException.
  static std::unique_ptr<CArchive> OpenArchive(const std::string& path, UINT mode);
  // A storing archive on a new temporary file in the folder of `target`,
  // whose path goes to `tempPath`. A target that exists but cannot be read
  // (in use, a folder) throws its CFileException before anything is made;
  // a folder where no temporary file can be made throws the
  // CFileException of the system's error, naming `target`.
  static std::unique_ptr<CArchive> OpenArchiveForSave(const std::string& target, std::string& tempPath);
  // Closes the archive and its file. A loading archive's file is left
  // alone, whatever happens. A storing archive's temporary file replaces
  // `target` (flushed to the disk first, then renamed over it with the
  // target's mode), or is deleted when no target is given. A failure
  // deletes the temporary file, leaves the target as it was and throws.
  static void CloseArchive(std::unique_ptr<CArchive> ar, const std::string* target);
  // The system's text for `err` in a box titled "Error".
  static void ShowSystemError(int err);

  // For tests: the rename that puts a saved file in place (nullptr: the
  // system's).
  using RenameFunction = int (*)(const char* from, const char* to);
  static RenameFunction SetRenameForTesting(RenameFunction rename);

 protected:
  // The reader's option with the request's colours and the caption.
  tagIMPORT_OPTION MakeImportOption(const tagIMPORT_REQUEST& request, UINT captionId) const;
  // The writer's option: the request's common fields, the scale, the
  // application's name and the caption (0: none).
  tagEXPORT_OPTION MakeExportOption(const tagEXPORT_REQUEST& request, int scale, UINT captionId) const;
  // The undo cell and the news of objects an import added.
  void AfterImport(int objectsBefore, BOOL recordUndo);

  CHourglass* m_pHourglass;
  // The file being read or written.
  std::string m_path;
};

// The native format.
class CDocIO3DIf : public CDocIOIf {
 public:
  using CDocIOIf::CDocIOIf;
  BOOL Read(CArchive& ar, tagIMPORT_REQUEST& request) override;
  BOOL Write(CArchive& ar, const tagEXPORT_REQUEST& request) override;
};

// Scanner data (read only).
class CDocIOQmxIf : public CDocIOIf {
 public:
  using CDocIOIf::CDocIOIf;
  BOOL Read(CArchive& ar, tagIMPORT_REQUEST& request) override;
};

// Scanner projects (read only): the scan data or the embedded mesh, as the
// project dialog chooses.
class CDocIOQmjIf : public CDocIOIf {
 public:
  using CDocIOIf::CDocIOIf;
  BOOL Read(CArchive& ar, tagIMPORT_REQUEST& request) override;
};

class CDocIODxfIf : public CDocIOIf {
 public:
  using CDocIOIf::CDocIOIf;
  BOOL Read(CArchive& ar, tagIMPORT_REQUEST& request) override;
  BOOL Write(CArchive& ar, const tagEXPORT_REQUEST& request) override;
};

class CDocIOStlIf : public CDocIOIf {
 public:
  using CDocIOIf::CDocIOIf;
  BOOL Read(CArchive& ar, tagIMPORT_REQUEST& request) override;
  BOOL Write(CArchive& ar, const tagEXPORT_REQUEST& request) override;
};

class CDocIOBin3DIf : public CDocIOIf {
 public:
  using CDocIOIf::CDocIOIf;
  BOOL Read(CArchive& ar, tagIMPORT_REQUEST& request) override;
  BOOL Write(CArchive& ar, const tagEXPORT_REQUEST& request) override;
};

// Point-cloud text.
class CDocIOPGIf : public CDocIOIf {
 public:
  using CDocIOIf::CDocIOIf;
  BOOL Read(CArchive& ar, tagIMPORT_REQUEST& request) override;
  BOOL Write(CArchive& ar, const tagEXPORT_REQUEST& request) override;
};

// The export-only formats.
class CDocIOVrmlIf : public CDocIOIf {
 public:
  using CDocIOIf::CDocIOIf;
  BOOL Write(CArchive& ar, const tagEXPORT_REQUEST& request) override;
};

class CDocIO3dmfIf : public CDocIOIf {
 public:
  using CDocIOIf::CDocIOIf;
  BOOL Write(CArchive& ar, const tagEXPORT_REQUEST& request) override;
};

class CDocIOObjIf : public CDocIOIf {
 public:
  using CDocIOIf::CDocIOIf;
  BOOL Write(CArchive& ar, const tagEXPORT_REQUEST& request) override;
};

class CDocIOLwoIf : public CDocIOIf {
 public:
  using CDocIOIf::CDocIOIf;
  BOOL Write(CArchive& ar, const tagEXPORT_REQUEST& request) override;
};

class CDocIO3dsIf : public CDocIOIf {
 public:
  using CDocIOIf::CDocIOIf;
  BOOL Write(CArchive& ar, const tagEXPORT_REQUEST& request) override;
};

// The cut lines of the last preview, as 2D or 3D DXF polylines or point
// text (the request's contourFileType and separator).
class CDocIOContourIf : public CDocIOIf {
 public:
  using CDocIOIf::CDocIOIf;
  BOOL Write(CArchive& ar, const tagEXPORT_REQUEST& request) override;
};

// The curved surfaces as IGES; the file names itself with the target path.
class CDocIOIgesIf : public CDocIOIf {
 public:
  using CDocIOIf::CDocIOIf;
  BOOL Write(CArchive& ar, const tagEXPORT_REQUEST& request) override;
  // The program's version as the file records it: "%d.%d.%d.%d".
  static std::string VersionText();
};

// XVL files, through the XVL interface library: the library reads and
// writes the file itself, so no archive is opened here and the archive
// slots do nothing.
class CDocIOXvl3If : public CDocIOIf {
 public:
  // `pelorix`: the bound library.
  CDocIOXvl3If(CZelvaneDoc* doc, const CPelorixIf& pelorix) : CDocIOIf(doc), m_pelorix(pelorix) {}
  BOOL Read(CArchive&, tagIMPORT_REQUEST&) override { return FALSE; }
  BOOL Write(CArchive&, const tagEXPORT_REQUEST&) override { return FALSE; }

  // Reads `path` into one new object, with the undo cell as Import makes
  // it. FALSE when the file could not be read (reported, nothing added).
  BOOL ImportXvl(const std::string& path, tagIMPORT_REQUEST& request, BOOL recordUndo);
  // Writes the request's choice of the model to `path`; the library
  // replaces the target only after a complete write. FALSE (reported) when
  // nothing was written.
  BOOL ExportXvl(const std::string& path, const tagEXPORT_REQUEST& request);

 private:
  const CPelorixIf& m_pelorix;
};
