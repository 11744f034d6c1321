#pragma once
// Wavefront OBJ (".obj"), export only: every exported object in one vertex
// list and one face list with 1-based vertex numbers, turned from the
// model's Z-up axes to Y-up. Lines end with CR LF.

#include <string>

#include "fileio/Export.h"

class CExportOBJ : public CExportPolymesh {
 public:
  // The title as a comment line.
  BOOL WriteHeader(CArchive& ar, const tagEXPORT_OPTION& option) override;
  BOOL WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) override;
  BOOL WriteTrailer(CArchive& ar, const tagEXPORT_OPTION& option) override;
  void WriteVertex(CArchive& ar, CVertex* v, const tagEXPORT_OPTION& option) override;
  void WriteFacet(CArchive& ar, CFacet* f, intptr_t context, const tagEXPORT_OPTION& option) override;

  // The three values of a "v" line for `p` (the world position less the
  // origin): x, then z and -y up to the rounding of the quarter turn about X.
  static void VertexValues(const TVECTOR& p, double out[3]);

 private:
  std::string m_line;  // reused text of one line
};
