/*
 * Implements the shared reading layer. Byte, block and number reads all keep m_bytesRead as the
 * file position, and a one-byte push-back is filled by line-end handling and the number parsers.
 * Text lines remember where they started so UnreadLine can return there. BeginReading must run
 * before any read: it sets the position, cuts the end to the read limit and clears the push-back.
 * Seek and UnreadBytes keep the count in step with the archive.
 */
#include "ImportReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/StringTable.h"

namespace {

// Powers of ten from 1e-10 to 1e10, indexed by exponent + 10. ReadDoubleLine first steps any
// larger exponent into this range.
const double kPowers[21] = {1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,
                            1e1,   1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10};

}  // namespace

std::string CImportReader::CImportException::GetErrorMessage() const {
  // Message 0 gives the framework's text; otherwise %1 is the file name, or the unnamed-file text
  // when no name was given.
  if (m_messageId == 0) return CArchiveException::GetErrorMessage();
  return FormatStringId(m_messageId, {m_strFileName.empty() ? LoadString(IDS_FW_UNNAMED_FILE) : m_strFileName});
}

void CImportReader::BeginReading(CArchive& ar) {
  m_pushback = -1;
  m_bytesRead = static_cast<int64_t>(ar.GetPosition());
  m_fileLength = GetFileLength(ar);
  // A read limit shorter than the file moves every end check (PeekEnd, AtEnd, LineAt) to it; a
  // limit past the file's length is ignored.
  if (m_readLimit >= 0 && m_readLimit < m_fileLength) m_fileLength = m_readLimit;
  m_lineStart = -1;
}

int64_t CImportReader::GetFileLength(CArchive& ar) const {
  // An archive without a file has length 0, so PeekEnd reports the end at once.
  return ar.GetFile() ? static_cast<int64_t>(ar.GetFile()->GetLength()) : 0;
}

int CImportReader::GetByte(CArchive& ar) {
  if (m_pushback >= 0) {
    int b = m_pushback;
    m_pushback = -1;
    return b;
  }
  return GetRawByte(ar);
}

int CImportReader::GetRawByte(CArchive& ar) {
  uint8_t b;
  ar >> b;
  ++m_bytesRead;
  return b;
}

int CImportReader::PeekEnd(CArchive& ar) {
  // The end is reported only with no byte pushed back, so a pending push-back byte is still
  // returned at the end of the file.
  if (m_pushback < 0 && m_bytesRead >= m_fileLength) return -1;
  return GetByte(ar);
}

size_t CImportReader::Read(CArchive& ar, void* buffer, size_t length) {
  size_t n = ar.Read(buffer, length);
  m_bytesRead += static_cast<int64_t>(n);
  return n;
}

int32_t CImportReader::ReadInt32(CArchive& ar) {
  uint8_t b[4];
  ar.ReadExact(b, 4);
  m_bytesRead += 4;
  // Bytes 01 02 03 04 give 0x01020304 with kBigEndian and 0x04030201 with any other m_byteOrder.
  uint32_t v = m_byteOrder == kBigEndian
                   ? (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
                         (static_cast<uint32_t>(b[2]) << 8) | b[3]
                   : (static_cast<uint32_t>(b[3]) << 24) | (static_cast<uint32_t>(b[2]) << 16) |
                         (static_cast<uint32_t>(b[1]) << 8) | b[0];
  return static_cast<int32_t>(v);
}

double CImportReader::ReadDouble(CArchive& ar) {
  double d;
  ar >> d;
  // Doubles and floats use the archive's own operator, so m_byteOrder does not apply to them.
  m_bytesRead += 8;
  return d;
}

float CImportReader::ReadFloat(CArchive& ar) {
  float f;
  ar >> f;
  m_bytesRead += 4;
  return f;
}

void CImportReader::Seek(CArchive& ar, int64_t offset, CFile::SeekPosition origin) {
  // The count is taken from the archive's new position, and the push-back is dropped because that
  // byte was already counted.
  m_bytesRead = static_cast<int64_t>(ar.Seek(offset, origin));
  m_pushback = -1;
}

void CImportReader::UnreadBytes(CArchive& ar, int64_t n) {
  // The logical position is used, so a pending push-back byte counts as one of the n bytes given
  // back.
  Seek(ar, LogicalPosition() - n, CFile::begin);
}

void CImportReader::UnreadLine(CArchive& ar) {
  // Going back to where the line began works whatever ended it (CR LF, LF
  // alone or CR alone).
  if (m_lineStart >= 0) Seek(ar, m_lineStart, CFile::begin);
  m_lineStart = -1;
}

void CImportReader::SkipByteOrderMark(CArchive& ar) {
  const int64_t start = LogicalPosition();
  uint8_t mark[3] = {};
  // The mark is looked for only with no push-back and at least three bytes left; in every other
  // case the position goes back to where it started.
  if (m_pushback < 0 && m_fileLength - start >= 3 && Read(ar, mark, sizeof mark) == sizeof mark &&
      mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF)
    return;
  Seek(ar, start, CFile::begin);
}

void CImportReader::ConsumeLineEnd(CArchive& ar, int first) {
  // After a CR an LF belongs to the same line end; any other byte is kept.
  if (first != '\r') return;
  int next = PeekEnd(ar);
  if (next >= 0 && next != '\n') m_pushback = next;
}

int CImportReader::ReadLine(CArchive& ar, std::string& line) {
  line.clear();
  // The start is taken before leading blanks are dropped, so UnreadLine goes back to them too.
  m_lineStart = LogicalPosition();
  bool started = false;
  for (;;) {
    int c = PeekEnd(ar);
    if (c < 0) {
      // The end of the file throws only when nothing at all was read for this line; a last line
      // without a line end returns 0 with its text.
      if (!started && line.empty() && LogicalPosition() == m_lineStart) ar.ThrowEndOfFile();
      return 0;
    }
    // A 0 byte is no line end: it stays in the line, which it damages.
    if (c == '\n') return c;
    if (c == '\r') {
      // A CR ends the line whether or not text came before it, so that
      // files ending their lines with CR alone keep their empty lines.
      ConsumeLineEnd(ar, c);
      return c;
    }
    if (!started) {
      if (c <= 32) continue;
      started = true;
    }
    line.push_back(static_cast<char>(c));
  }
}

int CImportReader::ReadLineBuffer(CArchive& ar, char* buffer, size_t size) {
  int end = ReadLine(ar, m_lineScratch);
  if (size > 0) {
    // With size 8, a 20-character line copies 7 characters and a 0; with size 0 nothing is
    // written, but the line is still consumed.
    size_t n = std::min(m_lineScratch.size(), size - 1);
    std::memcpy(buffer, m_lineScratch.data(), n);
    buffer[n] = 0;
  }
  return end;
}

int CImportReader::SkipToNumber(CArchive& ar, bool& negative) {
  int c = GetByte(ar);
  while (c < 33) c = GetByte(ar);
  negative = false;
  if (c == '-' || c == '+') {
    negative = c == '-';
    c = PeekEnd(ar);
  }
  return c;
}

int CImportReader::ReadIntLine(CArchive& ar, bool* clean) {
  bool negative;
  int c = SkipToNumber(ar, negative);
  int32_t value = 0;
  bool digits = false;
  while (c >= '0' && c <= '9') {
    digits = true;
    // Digits past the limit are consumed but dropped: 134217727 takes one more digit (at most
    // 1342177279, still within int32), and nothing after that.
    if (value <= static_cast<int32_t>(kMantissaLimit)) value = value * 10 + (c - '0');
    c = PeekEnd(ar);
  }
  bool rest = false;  // something other than blanks after the number
  while (c >= 0 && c != '\r' && c != '\n') {
    rest = rest || c > 32;
    c = PeekEnd(ar);
  }
  // A CR's LF is not consumed here; the next SkipToNumber passes over it as a blank. m_lineEnd
  // keeps the first line end seen.
  if (c >= 0 && m_lineEnd == 0) m_lineEnd = c;
  if (clean != nullptr) *clean = digits && !rest;
  return negative ? -value : value;
}

double CImportReader::ReadDoubleLine(CArchive& ar, bool* clean) {
  bool negative;
  int c = SkipToNumber(ar, negative);
  uint32_t mantissa = 0;
  int exponent = 0;
  bool digits = false, exponentDigits = true;
  while (c >= '0' && c <= '9') {
    digits = true;
    // Integer digits past the limit raise the exponent instead: "123456789012" keeps mantissa
    // 1234567890 with exponent 2. Fraction digits past it are simply dropped.
    if (mantissa <= kMantissaLimit)
      mantissa = mantissa * 10 + static_cast<uint32_t>(c - '0');
    else
      ++exponent;
    c = PeekEnd(ar);
  }
  if (c == '.') {
    c = PeekEnd(ar);
    while (c >= '0' && c <= '9') {
      digits = true;
      if (mantissa <= kMantissaLimit) {
        mantissa = mantissa * 10 + static_cast<uint32_t>(c - '0');
        --exponent;
      }
      c = PeekEnd(ar);
    }
  }
  if (c == 'E' || c == 'e') {
    c = PeekEnd(ar);
    bool negExp = false;
    if (c == '-' || c == '+') {
      negExp = c == '-';
      c = PeekEnd(ar);
    }
    int e = 0;
    // An 'e' without digits makes the line unclean and adds 0 to the exponent.
    exponentDigits = c >= '0' && c <= '9';
    while (c >= '0' && c <= '9') {
      // The exponent stops growing at six digits, so e cannot overflow.
      if (e < 100000) e = e * 10 + (c - '0');
      c = PeekEnd(ar);
    }
    exponent += negExp ? -e : e;
  }
  double value = mantissa;
  // Once the value is 0 or infinite further steps change nothing, so a
  // crafted exponent cannot keep the loop busy.
  if (exponent < -10) {
    for (; exponent < -10 && value != 0.0; ++exponent) value *= 0.1;
    exponent = -10;
  } else if (exponent > 10) {
    for (; exponent > 10 && !std::isinf(value) && value != 0.0; --exponent) value *= 10.0;
    exponent = 10;
  }
  // For example, "2.5e-3" has mantissa 25 and exponent -1 - 3 = -4, giving 25 * kPowers[6] =
  // 0.0025.
  value *= kPowers[exponent + 10];

  // The rest of the line, up to LF; a CR alone ends it too.
  bool rest = false;  // something other than blanks after the number
  while (c >= 0 && c != '\n') {
    if (c == '\r') {
      // Unlike ReadIntLine, a CR here also takes the LF after it; any other following byte goes to
      // the push-back.
      int next = PeekEnd(ar);
      if (m_lineEnd == 0) m_lineEnd = '\r';
      if (next >= 0 && next != '\n') m_pushback = next;
      break;
    }
    rest = rest || c > 32;
    c = PeekEnd(ar);
  }
  if (c == '\n' && m_lineEnd == 0) m_lineEnd = '\n';
  if (clean != nullptr) *clean = digits && exponentDigits && !rest;
  return negative ? -value : value;
}

int64_t CImportReader::LineAt(CArchive& ar, int64_t position) {
  // The position and push-back are saved so the caller's read state comes back unchanged.
  const int64_t resume = m_bytesRead;
  const int pushback = m_pushback;
  SeekToBegin(ar);
  int64_t line = 1;
  bool cr = false;  // the byte before was a CR
  uint8_t buffer[4096];
  bool found = false;
  for (int64_t at = 0; !found && at < m_fileLength;) {
    const size_t n = Read(ar, buffer, static_cast<size_t>(std::min<int64_t>(sizeof buffer, m_fileLength - at)));
    if (n == 0) break;
    for (size_t i = 0; i < n; ++i, ++at) {
      // A CR ends a line by itself unless an LF follows, which ends it.
      if (cr && buffer[i] != '\n') ++line;
      if (at == position) {
        found = true;
        break;
      }
      if (buffer[i] == '\n') ++line;
      cr = buffer[i] == '\r';
    }
  }
  Seek(ar, resume, CFile::begin);
  m_pushback = pushback;
  return line;
}
