#pragma once
// LightWave object files (".lwo", the LWOB form of IFF), export only:
// big-endian chunks; every exported object in one point list and one
// polygon list with the single surface "Surface0". Points are turned from
// millimetres to metres and from the model's right-handed Z-up axes to
// LightWave's left-handed Y-up axes.
//
// Polygon records number their corners with 16 bits: a model with more
// than 65,536 vertices, or more than 65,536 polygons, is refused with a
// message and nothing is written.

#include <string_view>

#include "fileio/ChunkBuffer.h"
#include "fileio/Export.h"

class CExportLWO : public CExportPolymesh {
 public:
  static constexpr int kMaxVertices = 65536;  // vertex numbers 0 to 65,535
  static constexpr int kMaxPolygons = 65536;

  CExportLWO() : m_file(CChunkBuffer::bigEndian) {}

  // Starts the FORM chunk in memory.
  BOOL WriteHeader(CArchive& ar, const tagEXPORT_OPTION& option) override;
  // FALSE (after message 171) for a model beyond the limits.
  BOOL WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) override;
  // Closes the FORM chunk and writes the whole file.
  BOOL WriteTrailer(CArchive& ar, const tagEXPORT_OPTION& option) override;
  void WriteVertex(CArchive& ar, CVertex* v, const tagEXPORT_OPTION& option) override;
  void WriteFacet(CArchive& ar, CFacet* f, intptr_t context, const tagEXPORT_OPTION& option) override;
  // The SURF chunk of the surface `name`.
  void WriteSurface(const char* name);

  // The point written for `p` (the world position less the origin): its
  // (x, z, y) in metres, up to the rounding of the two turns.
  static void PointValues(const TVECTOR& p, float out[3]);

 private:
  size_t OpenChunk(const char* tag);
  void CloseChunk(size_t sizeAt);
  void PutName(std::string_view name);

  CChunkBuffer m_file;
  size_t m_formSizeAt = 0;  // where the open FORM chunk's size goes
};
