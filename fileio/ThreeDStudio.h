#pragma once
// 3D Studio files (".3ds"), export only: a little-endian chunk tree whose
// lengths include the 6-byte chunk header. Every exported object goes into
// one named mesh object with the one material "mat1"; quadrilaterals become
// two triangles.
//
// The vertex count, the vertex numbers and the triangle count are 16-bit
// fields: a model with more than 65,535 vertices or triangles is refused
// with a message and nothing is written.

#include <cstdint>
#include <string>

#include "fileio/ChunkBuffer.h"
#include "fileio/Export.h"

class CExport3DS : public CExportPolymesh {
 public:
  static constexpr int kMaxVertices = 65535;
  static constexpr int kMaxTriangles = 65535;
  static constexpr size_t kMaxObjectName = 10;  // bytes before the terminator

  CExport3DS() : m_file(CChunkBuffer::littleEndian) {}

  // Starts the main chunk in memory.
  BOOL WriteHeader(CArchive& ar, const tagEXPORT_OPTION& option) override;
  // FALSE (after message 171) for a model beyond the limits.
  BOOL WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) override;
  // The keyframer chunk; closes the main chunk and writes the whole file.
  BOOL WriteTrailer(CArchive& ar, const tagEXPORT_OPTION& option) override;
  void WriteVertex(CArchive& ar, CVertex* v, const tagEXPORT_OPTION& option) override;
  // One face record for a triangle, two for a quadrilateral.
  void WriteFacet(CArchive& ar, CFacet* f, intptr_t context, const tagEXPORT_OPTION& option) override;

  // The object's name: the title, or "Obj_000001" without one, cut to 10
  // bytes (never inside a character).
  static std::string ObjectName(const std::string& title);

 private:
  size_t OpenChunk(uint16_t id);
  void CloseChunk(size_t start);
  void PutChunkHeader(uint16_t id, uint32_t length);
  void PutColour(uint16_t id, COLORREF colour);
  void PutPercentage(uint16_t id, uint16_t value);
  void WriteMaterial();

  CChunkBuffer m_file;
  size_t m_mainStart = 0;  // where the open main chunk starts
};
