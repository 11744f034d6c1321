#pragma once
// XVL files, read and written by the XVL interface library. The editor
// hands the library a mesh in a temporary exchange file ("zel" in the
// private temporary folder) and takes the library's tessellation back the
// same way (base/XvlExchange.h has both layouts). The exchange file is
// removed on every path, whatever the library did with it.
//
// Both operations report their own failures: one box that names the XVL
// file, with the cause when one is known. They never throw.

#include <string>

#include "base/XvlExchange.h"
#include "fileio/Export.h"
#include "fileio/Import.h"

class CExportXvl3 : public CExport {
 public:
  // `writeXvl` is the bound WriteXVL of the library.
  explicit CExportXvl3(PFN_WriteXVL writeXvl) : m_writeXvl(writeXvl) {}

  // The archive driver has nothing to do: the library writes the file.
  BOOL WriteHeader(CArchive&, const tagEXPORT_OPTION&) override { return TRUE; }
  BOOL WriteBody(CArchive&, C3DObjManager*, const tagEXPORT_OPTION&) override { return TRUE; }
  BOOL WriteTrailer(CArchive&, const tagEXPORT_OPTION&) override { return TRUE; }
  int CountItems(C3DObjManager*, const tagEXPORT_OPTION&) override { return 0; }

  // Writes `xvlPath` from the model: every object, or with `selectedOnly`
  // the selected ones, and of a selected object with a selected area only
  // its selected vertices and facets. Positions are world positions. The
  // material colour is that of the first such object. TRUE when the library
  // wrote the file.
  BOOL ExportThroughDll(const std::string& xvlPath, C3DObjManager* model, const tagEXPORT_OPTION& option);

  // What goes into the exchange file: the chosen vertices in model order,
  // and for each chosen facet its corners' numbers in that list.
  static void CollectMesh(C3DObjManager* model, BOOL selectedOnly, CXvlExchangeMesh& mesh);

 private:
  PFN_WriteXVL m_writeXvl;
};

class CImportXvl3 : public CImport {
 public:
  // `readXvl` is the bound ReadXVL of the library.
  CImportXvl3(const tagPREFERENCE& preferences, PFN_ReadXVL readXvl) : CImport(preferences), m_readXvl(readXvl) {}

  C3DObject* ReadObject(CArchive&, tagIMPORT_OPTION&, BOOL*) override { return nullptr; }

  // Reads `xvlPath` with the option's tessellation into one new object with
  // the option's colours, appended to the model and named after the file.
  // Faces of more than four corners are split into a fan of triangles
  // from their first corner; faces of fewer than three are dropped. TRUE
  // when the library read the file; a file without bodies then adds
  // nothing. On a failure nothing is added.
  BOOL ImportThroughDll(const std::string& xvlPath, C3DObjManager* model, const tagIMPORT_OPTION& option);

 private:
  PFN_ReadXVL m_readXvl;
};
