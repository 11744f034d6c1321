#pragma once
// The editor's own document file (".zvx"): a header with the background
// colours, then per object its placement, name, colours and mesh with
// coordinates as doubles. Written at version 190; read at every version
// down to 0, including the files of the earlier product.

#include <cstdint>

#include "fileio/Export.h"
#include "fileio/Import.h"

namespace ZelvaneFile {
constexpr size_t kIdentSize = 32;
constexpr const char* kIdent = "Zelvane Data File";
constexpr const char* kEarlierIdent = "Vexmor Data File";
constexpr uint32_t kMagic = 0x49494949;
constexpr uint32_t kVersion = 190;
constexpr uint32_t kObjectTag = 0x4D415420;
constexpr uint32_t kVertexTag = 0x56455254;
constexpr uint32_t kFacetTag = 0x46414345;
}  // namespace ZelvaneFile

class CExportZelvane : public CExportPolymesh {
 public:
  BOOL WriteHeader(CArchive& ar, const tagEXPORT_OPTION& option) override;
  BOOL WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) override;
  BOOL WriteTrailer(CArchive& ar, const tagEXPORT_OPTION& option) override;
  void WriteVertex(CArchive& ar, CVertex* v, const tagEXPORT_OPTION& option) override;
  void WriteFacet(CArchive& ar, CFacet* f, intptr_t context, const tagEXPORT_OPTION& option) override;

 private:
  // One object record; FALSE when the user cancelled.
  BOOL WriteObject(CArchive& ar, C3DObject* object, const tagEXPORT_OPTION& option);
};

class CImportZelvane : public CImport {
 public:
  using CImport::CImport;

  void ReadHeader(CArchive& ar, tagIMPORT_OPTION& option, int* objectCount) override;
  C3DObject* ReadObject(CArchive& ar, tagIMPORT_OPTION& option, BOOL* stop) override;
  // The import driver, then names for the objects of files older than
  // version 190 (taken from the file's name), also for those kept from a
  // read that failed part of the way. A file that holds fewer whole
  // records than it counts (or more), or a damaged one, keeps the whole
  // records before the damage, and the user is told which record is
  // damaged (by its number and, where it has a name that can be shown, its
  // name, a long one shortened) and, for one that does not begin as a
  // record, where; bytes after the last record that are no record cost no
  // record, and the user is told how many there are. Facets left out for a
  // repeated corner are told with the record that held them. Each is a
  // read in part (WasReadInPart). Records dropped as empty just before the
  // damage are taken as part of it where their own tags are out of place.
  // FALSE when that left nothing to add.
  BOOL ImportFile(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option);

  uint32_t GetVersion() const { return m_version; }

 protected:
  void TellLeftOut(const CArchive& ar) override;
  UINT CountEndText(COUNT_END end, bool added) const override;
  std::string CountEndRecord() const override;
  std::string CountEndDetail() const override;

 private:
  void ReadNameAndColours(CArchive& ar, C3DObject* object);
  // A count of a record's items: negative is a bad format, more than the
  // rest of the file holds is the end of the file.
  void CheckCountOrBadFormatOrEndOfFile(const CArchive& ar, int32_t count, int64_t itemBytes) const;
  // The name of a record whose tag is damaged, read past its placement;
  // empty where it cannot be read or shown.
  std::string NameAfterTag(CArchive& ar);
  // Whether the record just read, of `vertices` vertices, ends where the
  // writer ended it: the file ends there, or a record's tag follows (after
  // the last counted record too: then the count lost records), or other
  // bytes follow that are no part of it. They are its part when its own
  // tags are out of place or when they continue its facets, as they do
  // after a count that reads short. Bytes after the last record are noted
  // (FileState::trailingBytes).
  bool EndsAsWritten(CArchive& ar, int32_t vertices);
  // Whether the next four bytes are a record's tag (at most one byte of it
  // changed); nothing is consumed.
  bool RecordTagFollows(CArchive& ar);
  // Whether the next bytes, after the trailing fields read, hold a facet
  // of `vertices` vertices as the writer writes one.
  bool ContinuesFacets(CArchive& ar, int32_t vertices);
  // Whether a count end is told at the run of empty records before it.
  bool IsToldAtEmptyRun(COUNT_END end) const;
  // A record as messages name it: its number, and its name (shortened)
  // where it has one to show.
  static std::string NamedRecord(int number, const std::string& name);
  // FALSE when the user cancelled.
  BOOL ReadVertices(CArchive& ar, C3DObject* object);
  BOOL ReadFacets(CArchive& ar, C3DObject* object);
  void ReadTrailingFields(CArchive& ar, C3DObject* object, const tagIMPORT_OPTION& option);

  uint32_t m_version = 0;
  // What is known of the file read so far; begun anew with each file.
  struct FileState {
    // Facets left out for fewer than three distinct corners, the first
    // record with such facets (from 1), its name, and how many records
    // held them.
    int64_t degenerate = 0;
    int degenerateRecord = 0;
    std::string degenerateName;
    int degenerateRecords = 0;
    // Bytes after the last counted record that are no record.
    int64_t trailingBytes = 0;
    // The first of the records dropped as empty, with their own tags out
    // of place, since the last object (from 1; 0 for none), and its name.
    int emptyRun = 0;
    std::string emptyRunName;
  };
  // What is known of the record being read (or the last one); begun anew
  // with each record.
  struct RecordState {
    // A record is being read (the end of the file within it is told as
    // that record's), and the name read of it, where it has one to show.
    bool inRecord = false;
    std::string name;
    // Where it begins, and whether it did not begin with the record's tag.
    int64_t start = 0;
    bool badStart = false;
    // Whether its vertex and facet tags were in place (they are not
    // checked, but tell which record a damage belongs to), and the trailing
    // fields of an older version's record as read.
    bool tagsInPlace = true;
    int32_t trailingWords[3] = {};
    int trailingCount = 0;
  };
  FileState m_file;
  RecordState m_record;
};
