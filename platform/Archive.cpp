/*
 * Implements the buffered archive: a loading archive reads the file ahead into m_buf and hands out
 * bytes from m_cur up to m_max, while a storing archive gathers bytes in m_buf until it is full or
 * flushed. m_bufPos is the file offset of m_buf[0], so GetPosition is m_bufPos + m_cur in both
 * modes, and each step that drops the buffer first moves m_bufPos past what it held. Scalars go
 * through WriteLE and ReadLE, strings carry the prefix from WriteStringLength, and counts and
 * lengths read from the file are checked against BytesLeft before they size anything.
 */
#include "Archive.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

CArchive::CArchive(CFile* file, UINT mode, size_t bufferSize)
    : m_file(file), m_loading((mode & load) != 0), m_buf(std::max<size_t>(bufferSize, 128)) {
  if (!m_file) AfxThrowArchiveException(CArchiveException::genericException);
  // The buffer starts at wherever the file already stands, so an archive can begin partway into a
  // file.
  m_bufPos = m_file->GetPosition();
  // The length is taken once; BytesLeft and Seek from the end keep using it even if the file
  // changes later.
  if (m_loading) m_length = m_file->GetLength();
}

CArchive::~CArchive() = default;

std::string CArchive::GetFileName() const { return m_file ? m_file->GetFilePath() : std::string(); }

void CArchive::RequireLoading() const {
  if (!m_loading) AfxThrowArchiveException(CArchiveException::writeOnly, GetFileName());
  if (!m_file) AfxThrowArchiveException(CArchiveException::genericException, GetFileName());
}

void CArchive::RequireStoring() const {
  if (m_loading) AfxThrowArchiveException(CArchiveException::readOnly, GetFileName());
  if (!m_file) AfxThrowArchiveException(CArchiveException::genericException, GetFileName());
}

void CArchive::FillBuffer() {
  // Moving on by m_max keeps m_bufPos at the offset of the new m_buf[0]; this holds because both
  // callers only refill once m_cur has reached m_max.
  m_bufPos += m_max;
  m_cur = 0;
  m_max = m_file->Read(m_buf.data(), m_buf.size());
}

size_t CArchive::Read(void* buffer, size_t count) {
  RequireLoading();
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  while (done < count) {
    if (m_cur == m_max) {
      size_t want = count - done;
      // When the rest of the request is at least a buffer long, the buffer is skipped: with 4096
      // bytes, a 10000-byte read on a drained buffer is one file Read into the caller's memory.
      if (want >= m_buf.size()) {
        // Large reads go straight to the caller's memory.
        m_bufPos += m_max;
        m_cur = m_max = 0;
        size_t n = m_file->Read(out + done, want);
        m_bufPos += n;
        done += n;
        // Only one direct read is made; a short count from it is returned as is, and ReadExact
        // turns it into end of file.
        break;
      }
      FillBuffer();
      // A refill of zero bytes is the end of the file, and the partial count is returned.
      if (m_max == 0) break;
    }
    size_t n = std::min(count - done, m_max - m_cur);
    std::memcpy(out + done, m_buf.data() + m_cur, n);
    m_cur += n;
    done += n;
  }
  return done;
}

void CArchive::ReadExact(void* buffer, size_t count) {
  if (Read(buffer, count) != count) ThrowEndOfFile();
}

void CArchive::Write(const void* buffer, size_t count) {
  RequireStoring();
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (count > 0) {
    if (m_cur == m_buf.size()) Flush();
    // Bytes bypass the buffer only when it is empty, so they never overtake bytes still waiting in
    // it.
    if (m_cur == 0 && count >= m_buf.size()) {
      m_file->Write(in, count);
      m_bufPos += count;
      return;
    }
    size_t n = std::min(count, m_buf.size() - m_cur);
    std::memcpy(m_buf.data() + m_cur, in, n);
    m_cur += n;
    in += n;
    count -= n;
  }
}

void CArchive::Flush() {
  if (!m_file) return;
  if (m_loading) {
    // Give back what was read ahead so that the file stands where we do.
    if (m_cur != m_max) m_file->Seek(static_cast<int64_t>(m_bufPos + m_cur), CFile::begin);
    // After the seek the file and m_bufPos both stand at the archive's position, so the next
    // refill reads from there.
    m_bufPos += m_cur;
    m_cur = m_max = 0;
    return;
  }
  if (m_cur > 0) {
    size_t n = m_cur;
    m_cur = 0;  // a failed write must not be retried from a destructor
    m_file->Write(m_buf.data(), n);
    m_bufPos += n;
  }
  // When storing, the file is flushed too, even if nothing was buffered.
  m_file->Flush();
}

void CArchive::Close() {
  if (!m_file) return;
  Flush();
  // With m_file cleared, later reads or writes throw and further Flush or Close calls do nothing.
  m_file = nullptr;
}

void CArchive::Abort() {
  // Buffered bytes of a storing archive are dropped, not written.
  m_file = nullptr;
  m_cur = m_max = 0;
}

uint64_t CArchive::GetPosition() const { return m_bufPos + m_cur; }

uint64_t CArchive::Seek(int64_t offset, CFile::SeekPosition from) {
  RequireLoading();
  // begin counts from 0, current from GetPosition, end from the length seen at construction:
  // Seek(-4, CFile::end) on a 100-byte file goes to 96.
  int64_t base = from == CFile::begin ? 0
                 : from == CFile::current ? static_cast<int64_t>(GetPosition())
                                          : static_cast<int64_t>(m_length);
  int64_t target = base + offset;
  if (target < 0) AfxThrowFileException(CFileException::badSeek, EINVAL, GetFileName());
  m_cur = m_max = 0;
  // The read-ahead is dropped, and the position becomes whatever the file's Seek returns.
  m_bufPos = m_file->Seek(target, CFile::begin);
  return m_bufPos;
}

uint64_t CArchive::BytesLeft() const {
  uint64_t pos = GetPosition();
  // A position past the recorded length gives 0 rather than wrapping round.
  return pos >= m_length ? 0 : m_length - pos;
}

bool CArchive::AtEnd() {
  RequireLoading();
  if (m_cur < m_max) return false;
  // With the buffer drained, only a read-ahead can tell; the bytes it reads stay buffered for the
  // next Read.
  FillBuffer();
  return m_max == 0;
}

void CArchive::ThrowBadFormat() const { AfxThrowArchiveException(CArchiveException::badFormat, GetFileName()); }

void CArchive::ThrowEndOfFile() const { AfxThrowArchiveException(CArchiveException::endOfFile, GetFileName()); }

void CArchive::CheckCount(uint64_t count, uint64_t itemBytes) const {
  uint64_t left = BytesLeft();
  // Dividing avoids overflow in count * itemBytes: 100 bytes left with 8-byte items allows at most
  // 12. An itemBytes of 0 lets any count through.
  if (itemBytes != 0 && count > left / itemBytes) ThrowBadFormat();
}

int32_t CArchive::ReadCount(uint64_t minimumItemBytes) {
  int32_t n = 0;
  *this >> n;
  if (n < 0) ThrowBadFormat();
  CheckCount(static_cast<uint64_t>(n), minimumItemBytes);
  return n;
}

// The float's bit pattern is written as a little-endian integer of the same size.
CArchive& CArchive::operator<<(float v) { return WriteLE(std::bit_cast<uint32_t>(v)); }
CArchive& CArchive::operator<<(double v) { return WriteLE(std::bit_cast<uint64_t>(v)); }

CArchive& CArchive::operator>>(float& v) {
  uint32_t u;
  ReadLE(u);
  v = std::bit_cast<float>(u);
  return *this;
}

CArchive& CArchive::operator>>(double& v) {
  uint64_t u;
  ReadLE(u);
  v = std::bit_cast<double>(u);
  return *this;
}

void CArchive::WriteStringLength(uint64_t length) {
  // Below 255 one byte; otherwise 0xFF then a 16-bit length below 0xFFFE; otherwise 0xFF, 0xFFFF
  // and a 32-bit length. 300 is written as FF 2C 01.
  if (length < 255) {
    WriteLE(static_cast<uint8_t>(length));
  } else if (length < 0xFFFE) {
    WriteLE(static_cast<uint8_t>(0xFF));
    WriteLE(static_cast<uint16_t>(length));
  } else {
    // Lengths beyond 32 bits have no encoding and throw.
    if (length > 0xFFFFFFFFu) AfxThrowArchiveException(CArchiveException::genericException, GetFileName());
    WriteLE(static_cast<uint8_t>(0xFF));
    WriteLE(static_cast<uint16_t>(0xFFFF));
    WriteLE(static_cast<uint32_t>(length));
  }
}

uint64_t CArchive::ReadStringLength() {
  uint8_t b;
  ReadLE(b);
  if (b < 0xFF) return b;
  uint16_t w;
  ReadLE(w);
  if (w < 0xFFFE) return w;
  // 0xFFFE would announce a wide-character string, which this system never
  // writes.
  if (w == 0xFFFE) ThrowBadFormat();
  uint32_t d;
  ReadLE(d);
  return d;
}

CArchive& CArchive::operator<<(const std::string& s) {
  WriteStringLength(s.size());
  Write(s.data(), s.size());
  return *this;
}

CArchive& CArchive::operator>>(std::string& s) {
  uint64_t n = ReadStringLength();
  // A length beyond the end of the file is a truncated or broken file; it is
  // refused before anything is allocated.
  if (n > BytesLeft()) ThrowEndOfFile();
  std::string tmp(static_cast<size_t>(n), '\0');
  ReadExact(tmp.data(), tmp.size());
  // s is assigned only after the whole string was read, so it is untouched when a read throws.
  s = std::move(tmp);
  return *this;
}
