#pragma once
// The base of every file reader: the reading driver with progress and
// cancel on top of the shared byte, line and number reading.
//
// A reader reads its header once and then one object at a time; the driver
// appends each object to the model. A reader throws CImportException
// (IMPORTEXC_BADFORMAT) when the content does not match its format; the
// driver reports that, like any other archive, file or memory failure, and
// keeps the objects appended before it. Once the objects are read, the
// driver tells the user what the read as a whole left out: how the records
// of a file ended early, and a read that added nothing, which is no
// success.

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
  // The reading driver: header, then objects appended to `model`, then
  // what the reader tells of the read as a whole (TellLeftOut) and how its
  // records ended (TellCountEnd). FALSE for an empty file, a failure (which
  // has been reported), a cancel, and a read that added nothing (the user
  // is told why); a file that holds as many records as its header counts,
  // none of them an object to add, is a file without objects and no
  // failure.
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
  // Whether the last Import kept less than the file holds and told the
  // user so: a document saved over the file would lose the rest.
  bool WasReadInPart() const { return m_readInPart; }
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
  // Tells the user why the file gave nothing to add, in text `textId`
  // whose %1 is the file.
  void TellNothing(const CArchive& ar, UINT textId);
  // Tells the user that the file gave nothing to add, naming it: that no
  // facet and no point could be read, or, after the reader told what it
  // left out (`leftOut`), that none could be kept.
  void TellNothingAdded(const CArchive& ar, bool leftOut);
  // Tells the faces of the file left out for a coordinate that is no finite
  // number and for fewer than three distinct corners, each count that is
  // not 0.
  void TellFacesLeftOut(const CArchive& ar, int64_t nonFinite, int64_t degenerate);
  // Tells the text line that ended the reading: after facets that were
  // kept, that the file was read up to it; otherwise that nothing was
  // added, and whether facets before it were left out (`leftOut`).
  void TellBadLine(const CArchive& ar, int64_t line, bool kept, bool leftOut);
  // Names the objects from `firstIndex` on: one object gets `name`, several
  // get `name` followed by "-0", "-1", ... in model order.
  static void NameNewObjects(C3DObjManager* model, int firstIndex, const std::string& name);

  // How the records of a file ended: as the file did, or, for a file whose
  // header counts them (or a reader of whole records), at the end of the
  // data before the count or within a record, at a record that gave
  // nothing or did not read (not counting the user's cancel), or with
  // bytes left after the counted records, which the writer never leaves.
  enum COUNT_END { COUNT_MET, COUNT_DATA_END, COUNT_BAD_RECORD, COUNT_MORE_DATA };

  // What the reader tells once the driver is done, also after a failure
  // but not after a cancel: what it left out of the file as a whole.
  virtual void TellLeftOut(const CArchive& ar);
  // Whether an object the driver appended counts as added: the scanner
  // data keep only objects with facets.
  virtual bool IsAdded(const C3DObject* object) const;
  // The text that tells a count end other than COUNT_MET, with objects
  // added (`added`) or none; 0 for none to tell. Its %1 is the file, %2 the
  // header's count, %3 the record where the reading stopped as CountEndRecord
  // names it, %4 the objects added, %5 what CountEndDetail gives.
  virtual UINT CountEndText(COUNT_END end, bool added) const;
  // The record that a count end names: the number (from 1) of the record
  // where the reading stopped.
  virtual std::string CountEndRecord() const;
  // A further figure of a count end that its text may give (where in the
  // file the reading stopped, say); empty by default.
  virtual std::string CountEndDetail() const;

  const tagPREFERENCE& m_prefs;

  COUNT_END m_countEnd = COUNT_MET;
  // Records read whole: the driver counts one for each object read; a
  // reader that passes over records of no object counts those itself.
  int m_recordsRead = 0;
  // The objects the header counts; -1 for a file that does not count them.
  int m_headerCount = -1;
  // A reader whose every record is an object of its own: a record that does
  // not read ends the reading with the records before it kept, as in a
  // file that counts its records.
  bool m_wholeRecords = false;
  // The last Import kept less than the file holds, and the user was told.
  bool m_readInPart = false;
  // The user has been told why the file gave nothing, and that the reader
  // left something out.
  bool m_toldNothing = false;
  bool m_toldLeftOut = false;

 private:
  // Gives a failure thrown without a file name the name of the file read.
  static void NameFile(CArchiveException& e, const CArchive& ar);
  // The driver with its progress: header and objects; the failures are
  // reported, a cancel removes the objects appended.
  BOOL ReadFile(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option);
  // The loop of the driver; returns normally or throws.
  void ReadObjects(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option, int count);
  // Tells how the records ended, when not as the file did, and marks the
  // read as in part.
  void TellCountEnd(const CArchive& ar, int added);

  // Progress positions are file bytes shifted right by this much, so that
  // files over 2 GiB fit the progress's int range.
  int m_progressShift = 0;
  bool m_cancelled = false;
};
