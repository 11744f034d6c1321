#pragma once
// Two export-only text formats that share a fixed-point coordinate text:
// VRML 1.0 (".wrl", lines end with CR LF) and the text form of 3DMF
// (".3dmf", lines end with CR). Each writes every exported object into one
// vertex list and one face list with 0-based vertex numbers; VRML groups
// the faces by colour under Material nodes.

#include <cstdint>
#include <string>

#include "fileio/Export.h"

// A coordinate in thousandths, as both formats print it: value x 1000 /
// scale rounded half away from zero (+0.5, or -0.5 below zero, then cut
// toward zero). `roundProduct` rounds the product to single
// precision before the 0.5 is added (the writers do so for x and y, not for
// z). Throws CExportRangeException for a value that is not a number or is
// too large to print.
int64_t ThousandthsOf(float value, int scale, bool roundProduct);
// n thousandths as "%d.%03d" ("-%d.%03d" below zero).
void AppendThousandths(std::string& out, int64_t n);

class CExportVRML : public CExportPolymesh {
 public:
  BOOL WriteHeader(CArchive& ar, const tagEXPORT_OPTION& option) override;
  // FALSE when the user cancelled; the closing lines are then not written.
  BOOL WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) override;
  BOOL WriteTrailer(CArchive& ar, const tagEXPORT_OPTION& option) override;
  void WriteVertex(CArchive& ar, CVertex* v, const tagEXPORT_OPTION& option) override;
  // `context` points at the face group state (a CFaceGroup).
  void WriteFacet(CArchive& ar, CFacet* f, intptr_t context, const tagEXPORT_OPTION& option) override;

  // The colour of the open face group, kept across objects.
  struct CFaceGroup {
    bool open = false;
    COLORREF colour = 0;
  };

 private:
  std::string m_line;  // reused text of one line
};

class CExport3DMF : public CExportPolymesh {
 public:
  BOOL WriteHeader(CArchive& ar, const tagEXPORT_OPTION& option) override;
  // FALSE when the user cancelled; the closing lines are then not written.
  BOOL WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) override;
  BOOL WriteTrailer(CArchive& ar, const tagEXPORT_OPTION& option) override;
  void WriteVertex(CArchive& ar, CVertex* v, const tagEXPORT_OPTION& option) override;
  void WriteFacet(CArchive& ar, CFacet* f, intptr_t context, const tagEXPORT_OPTION& option) override;

 private:
  std::string m_line;  // reused text of one line
};
