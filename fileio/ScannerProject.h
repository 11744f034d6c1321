#pragma once
// Scanner project files (".qmj"): a header of fixed size, the project's scan
// data in the scanner data format right after it, and optionally, at an
// offset the header gives, a triangle mesh the scanner software built from
// them. Nothing is written in this format.

#include <cstdint>

#include "fileio/Import.h"

namespace ScannerProject {
constexpr size_t kIdentSize = 64;
constexpr const char* kIdent = "Corvantis Corporation Tolvarex Project";
constexpr const char* kMeshIdent = "Corvantis Corporation Tolvarex Polymesh";
// The scan data begin after the identification and six words.
constexpr int64_t kHeaderSize = 88;
}  // namespace ScannerProject

// The words of the project header after its identification.
struct tagQMJ_HEADER {
  int32_t words[6] = {};
  // Where the embedded mesh starts; 0 when there is none.
  int32_t MeshOffset() const { return words[4]; }
};

// Reads the project header at the reader's position and checks its
// identification; a wrong one throws the archive's bad-format exception.
tagQMJ_HEADER ReadScannerProjectHeader(CImportReader& reader, CArchive& ar);

// The embedded triangle mesh: objects of double coordinates in millimetres
// and triangles of vertex numbers, until the end of the file.
class CImportQMJ : public CImport {
 public:
  using CImport::CImport;

  void ReadHeader(CArchive& ar, tagIMPORT_OPTION& option, int* objectCount) override;
  C3DObject* ReadObject(CArchive& ar, tagIMPORT_OPTION& option, BOOL* stop) override;
  // The driver, then the new objects are named after the file. Triangles
  // left out for a repeated corner are told; FALSE, and the user told,
  // when the mesh holds no object.
  BOOL Import(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option) override;

  int32_t m_version = 0;
  // Triangles left out for fewer than three distinct corners.
  int64_t m_degenerate = 0;

 protected:
  // Triangles passed over are told, also when a failure ended the read.
  void TellLeftOut(const CArchive& ar) override;
};
