#pragma once
// BIN3D files (".Y3D"): a binary polygon mesh with int32 coordinates in
// units of 1 / scale (micrometres from the binding), in blocks of a vertex
// list and a facet list. Written as one block of every exported object;
// read block by block, one object each, in either byte order.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fileio/Export.h"
#include "fileio/Import.h"
#include "platform/Exceptions.h"

namespace Bin3DFile {
constexpr size_t kHeaderSize = 128;
constexpr const char* kIdent = "BIN3D CORVANTIS CORPORATION";
constexpr uint32_t kLittleEndianMark = 0x49494949;
constexpr int32_t kFormatWord = 256;
}  // namespace Bin3DFile

// A coordinate that does not fit the file's integers.
class CBin3DRangeException : public CException {
 public:
  std::string GetErrorMessage() const override;
};

class CExportBin3D : public CExportPolymesh {
 public:
  BOOL WriteHeader(CArchive& ar, const tagEXPORT_OPTION& option) override;
  // Tells the user how many facets the file's whole units collapse (their
  // corners on fewer than three distinct points), which a reader leaves out.
  BOOL WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) override;
  BOOL WriteTrailer(CArchive& ar, const tagEXPORT_OPTION& option) override;
  // Throws CBin3DRangeException for a coordinate beyond the int32 range.
  void WriteVertex(CArchive& ar, CVertex* v, const tagEXPORT_OPTION& option) override;
  void WriteFacet(CArchive& ar, CFacet* f, intptr_t context, const tagEXPORT_OPTION& option) override;

  // The facets of the last body that the file's units collapsed.
  int64_t m_collapsed = 0;

 private:
  // The file coordinates written for each vertex number.
  std::vector<std::array<int32_t, 3>> m_written;
};

class CImportBin3D : public CImport {
 public:
  // A block that does not read (damaged, or the file cut within it) ends
  // the reading with the objects of the blocks before it kept.
  explicit CImportBin3D(const tagPREFERENCE& preferences);

  // Refuses a unit that is no number or that takes a coordinate of the
  // file beyond the float range.
  void ReadHeader(CArchive& ar, tagIMPORT_OPTION& option, int* objectCount) override;
  C3DObject* ReadObject(CArchive& ar, tagIMPORT_OPTION& option, BOOL* stop) override;
  // The driver, then the names "Untitled" (one object) or "Untitled-0",
  // "Untitled-1", ..., also for the objects kept from a read that ended at
  // a block that does not read, which the user is told (which block, how
  // many objects were read; a read in part). A block that gives no facet
  // adds no object. The user is told how many facets were left out for
  // fewer than three distinct corners, and when the file gave nothing at
  // all (FALSE).
  BOOL Import(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option) override;

  // The header as read.
  uint8_t m_header[Bin3DFile::kHeaderSize] = {};
  uint32_t m_byteOrderMark = 0;
  int32_t m_formatWord = 0;
  double m_unit = 0;
  int32_t m_word80 = 0;
  uint8_t m_reserved[48] = {};
  // Facets of the file left out for fewer than three distinct corners.
  int64_t m_degenerate = 0;

 protected:
  void TellLeftOut(const CArchive& ar) override;
  UINT CountEndText(COUNT_END end, bool added) const override;

 private:
  // One block as an object; none when it gives no facet.
  C3DObject* ReadBlock(CArchive& ar, const tagIMPORT_OPTION& option);
};
