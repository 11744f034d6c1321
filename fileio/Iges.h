#pragma once
// IGES 5.2 export of the curved surfaces: one rational B-spline surface
// (entity 128, form 0) per curved-surface object, in the fixed 80-column
// ASCII form with CR LF line ends and the sections Start, Global,
// Directory Entry, Parameter Data and Terminate. The polygon meshes are
// not written.
//
// The directory lines need the parameter lines' positions and counts, so
// the directory and the parameter data are composed in memory and written
// in file order: the archive is only ever appended to.

#include <ctime>
#include <string>

#include "fileio/Export.h"

class CNurbsObject;

class CExportIGES : public CExport {
 public:
  // The curved surfaces that have control nets.
  int CountItems(C3DObjManager* model, const tagEXPORT_OPTION& option) override;
  // The Start and Global sections.
  BOOL WriteHeader(CArchive& ar, const tagEXPORT_OPTION& option) override;
  // Directory entries and parameter data of every surface.
  BOOL WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) override;
  // The Terminate line.
  BOOL WriteTrailer(CArchive& ar, const tagEXPORT_OPTION& option) override;

  // The moment written into the file; the time of the export when unset.
  void SetTime(std::time_t t) { m_fixedTime = t; m_hasFixedTime = true; }

 private:
  std::time_t m_fixedTime = 0;
  bool m_hasFixedTime = false;
  int m_startLines = 0;
  int m_globalLines = 0;
  int m_directoryLines = 0;
  int m_parameterLines = 0;
};

// Writes the curved surfaces of the model; FALSE (nothing written) when
// there is none. Write errors raise the archive's exceptions.
BOOL WriteIges(CArchive& ar, C3DObjManager* model, const std::string& appName, const std::string& versionText,
               const std::string& targetPath);

// The Start and Global sections for the moment `when`; the line counts of
// both go to the outputs.
void WriteIgesHeader(CArchive& ar, const std::string& appName, const std::string& versionText,
                     const std::string& targetPath, const std::tm& when, int& startLines, int& globalLines);

// Appends the parameter lines of `surface` (number `index` from 0) to
// `parameters` and its two directory lines to `directory`, counting both
// on; FALSE (nothing appended) when the surface has no control nets.
BOOL WriteIgesSurface(const CNurbsObject& surface, int index, std::string& directory, std::string& parameters,
                      int& directoryCount, int& parameterCount);

// Pads `line` (at most 63 characters) to 64 columns, adds the directory
// pointer, "P" and the next parameter sequence number, appends it with CR
// LF to `out` and empties `line`.
void WriteIgesParameterLine(std::string& out, std::string& line, int directoryPointer, int& parameterCount);

// Pads `line` with blanks to `width` columns.
void PadIgesLine(std::string& line, size_t width);

// "%dH" and the text: an IGES string (nothing for an empty text).
// Control characters, which would break the line structure, are written
// as '?'.
std::string IgesHollerith(const std::string& text);
