#pragma once
// STL, the triangle soup of stereolithography: written as text or binary
// (the option's stlType), read in both forms, told apart by the length.
// Quadrilaterals are written as two triangles; only triangles are read.

#include <array>
#include <cstdint>
#include <string>

#include "fileio/Export.h"
#include "fileio/Import.h"

class CFaceSoup;
class CStlTextLines;

class CExportSTL : public CExportPolygon {
 public:
  enum { STL_TEXT = 0, STL_BINARY = 1 };
  // Binary header and record sizes.
  static constexpr size_t kHeaderSize = 80;
  static constexpr size_t kRecordSize = 50;

  // The writer's record buffers, reused for every triangle of one body.
  class CBinFacetSaveBuf {
   public:
    virtual ~CBinFacetSaveBuf() = default;
    static constexpr int normalSize = 12;
    static constexpr int cornersSize = 36;
    static constexpr int attributeSize = 2;
    std::array<uint8_t, normalSize> normal{};
    std::array<uint8_t, cornersSize> corners{};
    std::array<uint8_t, attributeSize> attribute{};  // always zero
  };

  // Triangles: one per triangle facet, two per quadrilateral.
  int CountItems(C3DObjManager* model, const tagEXPORT_OPTION& option) override;
  // The progress steps once per triangle written.
  int ItemsOf(const CFacet* f) const override;
  BOOL WriteHeader(CArchive& ar, const tagEXPORT_OPTION& option) override;
  BOOL WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) override;
  BOOL WriteTrailer(CArchive& ar, const tagEXPORT_OPTION& option) override;
  void WritePolygon(CArchive& ar, const C3DObject* object, CFacet* f, const tagEXPORT_OPTION& option) override;

  void WriteTextFacet(CArchive& ar, const C3DObject* object, const CFacet* f, const tagEXPORT_OPTION& option);
  void WriteBinaryFacet(CArchive& ar, const C3DObject* object, const CFacet* f, const tagEXPORT_OPTION& option);

 private:
  // One triangle of the current facet.
  void WriteTextTriangle(CArchive& ar, const TVECTOR& normal, const TVECTOR* corners, const int* order);
  void WriteBinaryTriangle(CArchive& ar, const TVECTOR* corners, const int* order);

  CBinFacetSaveBuf m_buf;  // the record buffers, reused for every triangle
  std::string m_text;                  // reused text of one triangle
};

class CImportSTL : public CImport {
 public:
  using CImport::CImport;

  // Reads the whole file into one object and ends the import. A file of
  // 84 + 50 N bytes (N the count at byte 80) is binary; any other is text,
  // unless it is no text and holds K >= 1 whole records after the count:
  // then the smaller of N and K triangles are read (K for a count of 0)
  // and the user is told whether the count or the length was off. A file
  // that gives no facet gives no object, and the user is told why.
  C3DObject* ReadObject(CArchive& ar, tagIMPORT_OPTION& option, BOOL* stop) override;
  // The driver, then the new object is named after the file; FALSE when
  // the file gave none (the user was told why, naming the file).
  BOOL Import(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option) override;

  // FALSE when the user cancelled. The reading begins at the first solid
  // line ("solid" alone or with a name) or at a facet that comes before
  // one. The end of the file ends it with what was read (and, inside a
  // solid, the user is told); so does a line that cannot be read, whose
  // number is kept for the user.
  BOOL ReadText(CArchive& ar, CFaceSoup& soup);
  // Reads `count` records after the count word. Triangles with a corner
  // that is no finite number, or with fewer than three distinct corners,
  // are counted and passed over.
  BOOL ReadBinary(CArchive& ar, CFaceSoup& soup, uint32_t count);
  // One "facet normal" block (or a loop whose "facet normal" line is
  // damaged), made into at most one face; FALSE for a malformed vertex
  // line. Its loop may begin at its first "vertex" line, and three corners
  // make the facet at its end even without "endloop"; a facet that ends
  // with fewer is left out and counted. A corner line beyond the third
  // ends it and begins the next facet (the lines between may be damaged);
  // when those corners make no facet, they are counted. A facet whose
  // corners are fewer than three distinct points is left out and counted.
  // The corners of a facet that is not made are not kept.
  BOOL ReadTextFacet(CStlTextLines& lines, CFaceSoup& soup);

  // The reader's own decimal reader, in single precision throughout: the
  // position after the number, or NULL when the text ends before a number,
  // holds no number there (a decimal comma, a word, a control byte), the
  // number runs into something other than a blank or a tab, or it is not
  // finite.
  static const char* ParseFloat(const char* text, float& value);

  // What the last ReadObject passed over: the line that ended the text
  // reading (0: none), the binary triangles with non-finite corners,
  // whether the text ended inside a solid, and the text facets left out
  // for want of a corner line (with the first line of the first of them).
  int64_t m_badLine = 0;
  int64_t m_nonFinite = 0;
  // Triangles left out for fewer than three distinct corners.
  int64_t m_degenerate = 0;
  BOOL m_endedEarly = FALSE;
  int64_t m_leftOut = 0;
  int64_t m_firstLeftOut = 0;
  // Corner lines beyond a facet's third that made no facet of their own,
  // and the first of them.
  int64_t m_surplus = 0;
  int64_t m_firstSurplus = 0;

 private:
  // Reads lines up to the next solid line, or up to the first line of a
  // facet ("facet normal", or a loop line when that one is damaged), which
  // it gives back; FALSE at the end of the file.
  BOOL FindSolid(CStlTextLines& lines);
  // The next line, counted, and its undoing.
  int NextLine(CStlTextLines& lines);
  void GiveLineBack(CStlTextLines& lines);
  // ReadTextFacet's reading of the lines.
  BOOL ReadTextFacetLines(CStlTextLines& lines, CFaceSoup& soup);
  // Whether the file holds bytes that no text file has; the user's cancel
  // is thrown.
  bool HoldsBinaryBytes(CArchive& ar);

  int64_t m_line = 0;         // lines read so far
  int64_t m_facetLines = 0;   // facets met ("facet normal" lines, and loops without one)
  int64_t m_facetStart = 0;   // the first line of the facet being read
  bool m_afterSurplus = false;  // the next facet begins with the corners beyond another's third
};
