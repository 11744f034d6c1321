#pragma once
// Point-cloud text files (".txt"): one point per line, three numbers
// separated by commas, blanks or tabs. Written from the vertices of the
// exported objects; read into one object of vertices without facets.

#include <string_view>

#include "fileio/Export.h"
#include "fileio/Import.h"

class CExportPG : public CExport {
 public:
  BOOL WriteHeader(CArchive& ar, const tagEXPORT_OPTION& option) override;
  // FALSE when the user cancelled, or when not a single line was written
  // (so that no empty file replaces the target).
  BOOL WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) override;
  BOOL WriteTrailer(CArchive& ar, const tagEXPORT_OPTION& option) override;
  int CountItems(C3DObjManager* model, const tagEXPORT_OPTION& option) override;

  // The line format of a separator option: 1 blanks, 2 tabs, else commas.
  static const char* LineFormat(int separator);
  // Writes the world position of `v` divided by the option's scale; FALSE
  // (nothing written) for a loose vertex of an object that has facets.
  BOOL WriteVertexLine(CArchive& ar, const C3DObject* object, const CVertex* v, const char* format,
                       const tagEXPORT_OPTION& option);
};

class CImportPG : public CImport {
 public:
  using CImport::CImport;

  // Reads every line to the end of the file into one object (a UTF-8
  // byte-order mark is passed over). A point with a coordinate that is no
  // finite number (nan, inf, 1e39) is passed over, and the user is told how
  // many were. A file without a point gives no object, and the user is
  // told that no line held one.
  C3DObject* ReadObject(CArchive& ar, tagIMPORT_OPTION& option, BOOL* stop) override;

  // The point of one line, tried as commas, blanks, then tabs; FALSE when
  // no pattern gives three numbers, or the third runs into a control byte.
  static BOOL ParsePoint(std::string_view line, TVECTOR& point);
};
