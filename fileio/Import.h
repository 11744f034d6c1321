#pragma once
// The base of every file reader: the reading driver with progress and
// cancel on top of the shared byte, line and number reading.
//
// A reader reads its header once and then one object at a time; the driver
// appends each object to the model. A reader throws CImportException
// (IMPORTEXC_BADFORMAT) when the content does not match its format; the
// driver reports that, like any other archive, file or memory failure, and
// keeps the objects appended before it.

#include <cstdint>
#include <string>

#include "fileio/ImportReader.h"
#include "platform/Types.h"

class CFaceSoup;

class C3DObject;
class C3DObjManager;
class CProgress;
class CVertex;
struct tagPREFERENCE;

// What the document binding hands a reader.
struct tagIMPORT_OPTION {
  COLORREF foreColor = 0;
  COLORREF faceColor = 0;
  std::string caption;  // progress text

  // Native files: the background pair found in the file.
  int32_t unused = 0;
  COLORREF backColor[2] = {0, 0};
  // Scanner data.
  BOOL excludeEmpty = FALSE;
  BOOL triangulate = FALSE;
  // XVL.
  int divide = 0;
  int tessellate = 0;
  double tolerance = 0;
};

class CImport : public CImportReader {
 public:
  // `preferences` give the default colours of the objects a reader makes.
  explicit CImport(const tagPREFERENCE& preferences);
  ~CImport() override;

  // Reads the file header. `objectCount` receives how many objects follow;
  // -1 (the default) reads objects until the end of the data.
  virtual void ReadHeader(CArchive& ar, tagIMPORT_OPTION& option, int* objectCount);
  // Reads one object; NULL ends the import. Setting *stop ends it after
  // this object.
  virtual C3DObject* ReadObject(CArchive& ar, tagIMPORT_OPTION& option, BOOL* stop) = 0;
  // The reading driver: header, then objects appended to `model`. FALSE
  // for an empty file and for a failure (which has been reported).
  virtual BOOL Import(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option);

  // Shows `bytes` of the file as done; FALSE when the user cancelled.
  BOOL ReportProgress(int64_t bytes);
  // The same for a reader that reports once per block of its work: the
  // user's cancel is looked for every CProgress::kPollMs whether or not
  // the position moved.
  BOOL ReportBlockProgress(int64_t bytes);
  // Whether the user cancelled the last Import (which then gave FALSE and
  // left the model as it was).
  bool WasCancelled() const { return m_cancelled; }
  // Keeps the progress alive during long work that reads no bytes, whose
  // position therefore stays; FALSE when the user cancelled.
  BOOL KeepProgressAlive();

  CProgress* m_pProgress = nullptr;

  // The name of the object read from the file at `path`: the file name
  // without its folder, cut before its last "." (a name without a dot is
  // taken whole).
  static std::string ObjectNameFromPath(const std::string& path);

 protected:
  // A new empty object with the preferences' default colours.
  C3DObject* NewObject() const;
  // The object of the faces read into `soup`, in the option's colours;
  // none when the soup holds no face (a file or block that gives none adds
  // no object). The user's cancel while the faces move in is thrown.
  C3DObject* ObjectFromSoup(CFaceSoup& soup, BOOL keepUnusedVertices, const tagIMPORT_OPTION& option);
  // Throws bad format unless `count` (negative too) items of `itemBytes`
  // each fit in what is left of the file; a count from the file is checked
  // before anything is sized from it.
  void CheckCountOrBadFormat(int64_t count, int64_t itemBytes) const;
  // Bytes between the reading position and the end of the file.
  int64_t BytesLeft() const;
  // A string in the framework's archive encoding (length prefix, then the
  // bytes); a length beyond the end of the file is the end of the file
  // (it was cut within the string, or its length is damaged).
  std::string ReadCString(CArchive& ar);
  // The file read, as the user's messages name it: its path, or "an
  // unnamed file" for an archive without one.
  static std::string FileForUser(const CArchive& ar);
  // Tells the user that the file gave nothing to add, naming it: that no
  // facet and no point could be read, or, after the reader told what it
  // left out (`leftOut`), that none could be kept.
  static void TellNothingAdded(const CArchive& ar, bool leftOut);
  // Tells the faces left out for a coordinate that is no finite number and
  // for fewer than three distinct corners, each count that is not 0.
  static void TellFacesLeftOut(int64_t nonFinite, int64_t degenerate);
  // Tells the text line that ended the reading: after some facet, that the
  // file was read up to it; before any, that nothing was added.
  static void TellBadLine(const CArchive& ar, int64_t line, bool somethingRead);
  // Names the objects from `firstIndex` on: one object gets `name`, several
  // get `name` followed by "-0", "-1", ... in model order.
  static void NameNewObjects(C3DObjManager* model, int firstIndex, const std::string& name);

  const tagPREFERENCE& m_prefs;

  // How the objects of a file whose header counts them ended: with the
  // count, at the end of the data before it or within a record, or at a
  // record that gave nothing or did not read (not counting the user's
  // cancel); and the records read whole.
  enum COUNT_END { COUNT_MET, COUNT_DATA_END, COUNT_BAD_RECORD };
  COUNT_END m_countEnd = COUNT_MET;
  int m_recordsRead = 0;

 private:
  // Gives a failure thrown without a file name the name of the file read.
  static void NameFile(CArchiveException& e, const CArchive& ar);
  // The loop of the driver; returns normally or throws.
  void ReadObjects(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option, int count);

  // Progress positions are file bytes shifted right by this much, so that
  // files over 2 GiB fit the progress's int range.
  int m_progressShift = 0;
  bool m_cancelled = false;
};
