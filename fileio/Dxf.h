#pragma once
// DXF, the drawing-exchange text format: facets are written as 3DFACE
// entities; 3DFACE and SOLID entities of the ENTITIES section and of the
// first block are read back as faces. Everything else in a DXF file (layers,
// colours, other blocks, inserts, lines, polylines, header and tables) is
// passed over; the faces passed over (in later blocks, in polyface and
// polygon meshes) are counted for the user.

#include <cstdint>
#include <string>

#include "fileio/Export.h"
#include "fileio/Import.h"

class CFaceSoup;

enum DXFTYPE {
  DXF_TEXT = 1,
  DXF_REAL = 2,
  DXF_INTEGER = 3,
  DXF_BINARY = 4,
  DXF_COMMENT = 5,
  DXF_OTHER = -99,
};

// The value type of a group code.
DXFTYPE GetDxfGroupType(int code);

// One group of a DXF file: a code line and its value line.
struct tagDXF_GROUP {
  static constexpr size_t kTextSize = 256;

  int code = -1;
  int type = DXF_OTHER;
  char text[kTextSize] = {};  // every type but real and integer, at most 255 characters
  float real = 0;
  int integer = 0;

  bool Is(int c, const char* value) const;
};

class CExportDXF : public CExportPolygon {
 public:
  BOOL WriteHeader(CArchive& ar, const tagEXPORT_OPTION& option) override;
  BOOL WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) override;
  BOOL WriteTrailer(CArchive& ar, const tagEXPORT_OPTION& option) override;
  // One 3DFACE; a triangle repeats its third corner as the fourth.
  void WritePolygon(CArchive& ar, const C3DObject* object, CFacet* f, const tagEXPORT_OPTION& option) override;

 private:
  std::string m_text;  // reused text of one entity
};

class CImportDXF : public CImport {
 public:
  using CImport::CImport;

  // One value line: blanks before the value are dropped (an empty line
  // stays empty), control characters inside it too; only the first 255
  // characters of a longer line are kept, the rest of it is passed over.
  int ReadLine(CArchive& ar, std::string& line) override;
  int ReadLineBuffer(CArchive& ar, char* buffer, size_t size) override;
  // Reads the whole file into one object and ends the import.
  C3DObject* ReadObject(CArchive& ar, tagIMPORT_OPTION& option, BOOL* stop) override;
  // The driver, then the new object is named after the file; FALSE when
  // the file gave none (the user was told why, naming the file).
  BOOL Import(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option) override;

  // The next group (the given-back one first); FALSE at the group 0 "EOF",
  // and from there on. The end of the file, and a line that cannot be read
  // (a code that is no integer, a real value that is no number), end the
  // reading the same way; the reader keeps which. Throws CImportException
  // (cancelled) when the user cancels.
  BOOL ReadGroup(CArchive& ar, tagDXF_GROUP& group);
  // Gives one group back to ReadGroup.
  void UngetGroup(const tagDXF_GROUP& group);

 private:
  BOOL ReadBlocks(CArchive& ar);
  BOOL ReadEntities(CArchive& ar);
  // A 3DFACE or SOLID of the corners given before the next entity or the
  // end of the file; FALSE when the file ends. A SOLID's corners are turned
  // from its object coordinates (its extrusion direction) into the world's.
  BOOL ReadFace(CArchive& ar, bool solid);
  // The world points of four corners given in the object coordinates of
  // `extrusion` (NULL: the world's), by the arbitrary-axis rule of DXF;
  // false when one is no finite float.
  static bool ToWorld(const double xyz[4][3], const double* extrusion, TVECTOR points[4]);
  // Passes over a POLYLINE, adding the faces of a mesh to `faces`; FALSE
  // when the file ends.
  BOOL SkipPolyline(CArchive& ar, int64_t& faces);
  // Ends the reading as the group 0 "EOF" does; `endGroup` FALSE: the file
  // ended before it (or a line could not be read). Returns FALSE.
  BOOL EndReading(BOOL endGroup);

  CFaceSoup* m_pSoup = nullptr;  // the faces of the running ReadObject
  int64_t m_facesSeen = 0;       // 3DFACE and SOLID entities met
  int64_t m_blockFaces = 0;      // faces of the blocks after the first, which are not read
  int64_t m_meshFaces = 0;       // faces of polyface and polygon meshes elsewhere, which are not read
  int64_t m_degenerate = 0;      // faces passed over for fewer than three distinct corners
  int64_t m_nonFinite = 0;       // those passed over for a corner that is no finite number
  int64_t m_badLine = 0;         // the line that ended the reading (0: none)
  BOOL m_endedEarly = FALSE;     // the file ended before its group 0 "EOF"
  BOOL m_bPushed = FALSE;
  tagDXF_GROUP m_pushed;
};
