/*
 * Hands the finished buffer to the archive in one write.
 */
#include "fileio/ChunkBuffer.h"

#include "platform/Archive.h"

void CChunkBuffer::WriteTo(CArchive& ar) const { ar.Write(m_bytes.data(), m_bytes.size()); }
