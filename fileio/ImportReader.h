#pragma once
// The byte, line and number reading that every file reader shares: one
// byte of push-back, a selectable byte order for 32-bit integers, text
// lines, and the two one-number-per-line parsers. Positions are 64-bit.
//
// Readers derive their import classes from this; the import driver and the
// object-reading slots sit on top of it.

#include <cstdint>
#include <string>

#include "platform/Archive.h"
#include "platform/Exceptions.h"

class CImportReader {
 public:
  // The failure of a reader: cancelled by the user, or content that does
  // not match the format. It is thrown without the file's name, which the
  // import driver gives it before the report.
  class CImportException : public CArchiveException {
   public:
    enum IMPORT_EXCEPTION_CODE { IMPORTEXC_CANCELLED = 0, IMPORTEXC_BADFORMAT = 1 };
    // `messageId`: a text of the string table that says more than the
    // framework's own text of the cause, its %1 the file (0: the
    // framework's text).
    explicit CImportException(int code, UINT messageId = 0)
        : CArchiveException(code == IMPORTEXC_CANCELLED ? CArchiveException::none : CArchiveException::badFormat),
          m_code(code),
          m_messageId(messageId) {}
    std::string GetErrorMessage() const override;
    int m_code;
    UINT m_messageId;
  };
  [[noreturn]] static void ThrowBadFormat(UINT messageId = 0) {
    throw CImportException(CImportException::IMPORTEXC_BADFORMAT, messageId);
  }
  [[noreturn]] static void ThrowCancelled() { throw CImportException(CImportException::IMPORTEXC_CANCELLED); }

  static constexpr int kBigEndian = 2;
  // Beyond this a number's mantissa takes no more digits.
  static constexpr uint32_t kMantissaLimit = 134217727;

  CImportReader() = default;
  virtual ~CImportReader() = default;

  // Starts reading `ar` from its current position.
  void BeginReading(CArchive& ar);
  // Reading ends at `end` (a file position) rather than at the end of the
  // file, for data embedded before other data; -1: the end of the file.
  void SetReadLimit(int64_t end) { m_readLimit = end; }

  // The next byte (the pushed-back one first), 0..255.
  int GetByte(CArchive& ar);
  // The next byte of the file, ignoring the push-back.
  int GetRawByte(CArchive& ar);
  // Block read; returns what was read.
  size_t Read(CArchive& ar, void* buffer, size_t length);
  int32_t ReadInt32(CArchive& ar);
  double ReadDouble(CArchive& ar);
  float ReadFloat(CArchive& ar);
  // Gives back the last n bytes read.
  void UnreadBytes(CArchive& ar, int64_t n);
  // Gives back the last line read by ReadLine, whatever ended it.
  void UnreadLine(CArchive& ar);
  void Seek(CArchive& ar, int64_t offset, CFile::SeekPosition origin);
  void SeekToBegin(CArchive& ar) { Seek(ar, 0, CFile::begin); }
  int64_t GetFileLength(CArchive& ar) const;
  // True once every byte of the file has been consumed.
  bool AtEnd() const { return m_pushback < 0 && m_bytesRead >= m_fileLength; }

  // One text line: leading bytes up to the blank are dropped, later ones
  // kept (a 0 byte too: it ends no line); LF or CR (with an LF after it)
  // end the line. Returns the byte that ended it (0 at the end of the
  // file).
  virtual int ReadLine(CArchive& ar, std::string& line);
  // The same into a buffer of `size` bytes (at most size - 1 characters and
  // a terminating 0; the rest of a longer line is dropped).
  virtual int ReadLineBuffer(CArchive& ar, char* buffer, size_t size);
  // One integer on a line. `clean`, when given, tells whether the line
  // held the number and blanks only.
  int ReadIntLine(CArchive& ar, bool* clean = nullptr);
  // One decimal number on a line; `clean` as above.
  double ReadDoubleLine(CArchive& ar, bool* clean = nullptr);
  // The number (from 1) of the line that holds the byte at `position`; a CR
  // LF, an LF or a CR alone ends a line. Reads the file from its start up to
  // there and leaves the reading position as it was.
  int64_t LineAt(CArchive& ar, int64_t position);

  int m_pushback = -1;
  int64_t m_bytesRead = 0;
  int64_t m_fileLength = 0;
  int m_lineEnd = 0;
  int m_byteOrder = 0;

 protected:
  // GetByte, or -1 at the end of the file.
  int PeekEnd(CArchive& ar);
  // Passes over a UTF-8 byte-order mark at the reading position, which is
  // no part of a text file's first line.
  void SkipByteOrderMark(CArchive& ar);
  // Position of the next byte GetByte returns.
  int64_t LogicalPosition() const { return m_bytesRead - (m_pushback >= 0 ? 1 : 0); }

 private:
  void ConsumeLineEnd(CArchive& ar, int first);
  // Skips to the first byte above the blank and takes a sign; returns the
  // byte after it.
  int SkipToNumber(CArchive& ar, bool& negative);

  int64_t m_lineStart = -1;
  int64_t m_readLimit = -1;
  std::string m_lineScratch;  // ReadLineBuffer's line, kept to spare an allocation per line
};

using CImportException = CImportReader::CImportException;
