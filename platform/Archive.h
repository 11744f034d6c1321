#pragma once
// The buffered binary archive over a CFile: little-endian scalars, and
// strings in the framework's length-prefixed encoding. An archive either
// loads or stores. Stored data reaches the file on Flush or Close; an
// archive destroyed without Close drops what it had not flushed.

#include <cstdint>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "File.h"
#include "Types.h"

class CArchive {
 public:
  enum Mode : UINT { store = 0, load = 1 };
  static constexpr size_t kDefaultBufferSize = 4096;

  CArchive(CFile* file, UINT mode, size_t bufferSize = kDefaultBufferSize);
  virtual ~CArchive();
  CArchive(const CArchive&) = delete;
  CArchive& operator=(const CArchive&) = delete;

  bool IsLoading() const { return m_loading; }
  bool IsStoring() const { return !m_loading; }
  CFile* GetFile() const { return m_file; }
  // The file's name for messages (empty for a memory file).
  std::string GetFileName() const;

  // Reads up to `count` bytes; fewer only at the end of the file.
  size_t Read(void* buffer, size_t count);
  // Reads exactly `count` bytes or throws the end-of-file archive exception.
  void ReadExact(void* buffer, size_t count);
  void Write(const void* buffer, size_t count);

  // Stores buffered bytes into the file.
  void Flush();
  // Flushes (when storing) and detaches from the file; the file stays open.
  void Close();
  // Detaches without writing anything more.
  void Abort();

  // Position in the file of the next byte read or written.
  uint64_t GetPosition() const;
  // Loading: moves the read position in the file (the read-ahead buffer is
  // dropped); returns the new position.
  uint64_t Seek(int64_t offset, CFile::SeekPosition from);
  // Loading: bytes between the current position and the end of the file.
  uint64_t BytesLeft() const;
  // Loading: TRUE when no byte is left to read.
  bool AtEnd();
  bool IsBufferEmpty() const { return m_cur == m_max; }

  // Throws the bad-format archive exception naming this archive's file.
  [[noreturn]] void ThrowBadFormat() const;
  [[noreturn]] void ThrowEndOfFile() const;
  // Throws bad format unless `count` items of `itemBytes` each can still be
  // read; used before any allocation sized from the file.
  void CheckCount(uint64_t count, uint64_t itemBytes) const;
  // Loading: reads a 32-bit count and throws bad format unless it is
  // non-negative and that many items of at least `minimumItemBytes` each
  // can still be read.
  int32_t ReadCount(uint64_t minimumItemBytes);

  CArchive& operator<<(int8_t v) { return WriteLE(v); }
  CArchive& operator<<(uint8_t v) { return WriteLE(v); }
  CArchive& operator<<(int16_t v) { return WriteLE(v); }
  CArchive& operator<<(uint16_t v) { return WriteLE(v); }
  CArchive& operator<<(int32_t v) { return WriteLE(v); }
  CArchive& operator<<(uint32_t v) { return WriteLE(v); }
  CArchive& operator<<(int64_t v) { return WriteLE(v); }
  CArchive& operator<<(uint64_t v) { return WriteLE(v); }
  CArchive& operator<<(float v);
  CArchive& operator<<(double v);
  CArchive& operator<<(const std::string& s);
  CArchive& operator<<(const char* s) { return *this << std::string(s); }

  CArchive& operator>>(int8_t& v) { return ReadLE(v); }
  CArchive& operator>>(uint8_t& v) { return ReadLE(v); }
  CArchive& operator>>(int16_t& v) { return ReadLE(v); }
  CArchive& operator>>(uint16_t& v) { return ReadLE(v); }
  CArchive& operator>>(int32_t& v) { return ReadLE(v); }
  CArchive& operator>>(uint32_t& v) { return ReadLE(v); }
  CArchive& operator>>(int64_t& v) { return ReadLE(v); }
  CArchive& operator>>(uint64_t& v) { return ReadLE(v); }
  CArchive& operator>>(float& v);
  CArchive& operator>>(double& v);
  CArchive& operator>>(std::string& s);

  // The framework's string length prefix on its own.
  void WriteStringLength(uint64_t length);
  uint64_t ReadStringLength();

 private:
  template <typename T>
  CArchive& WriteLE(T v) {
    uint8_t b[sizeof(T)];
    auto u = static_cast<std::make_unsigned_t<T>>(v);
    for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<uint8_t>(u >> (8 * i));
    Write(b, sizeof(T));
    return *this;
  }
  template <typename T>
  CArchive& ReadLE(T& v) {
    uint8_t b[sizeof(T)];
    ReadExact(b, sizeof(T));
    std::make_unsigned_t<T> u = 0;
    for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<std::make_unsigned_t<T>>(static_cast<std::make_unsigned_t<T>>(b[i]) << (8 * i));
    v = static_cast<T>(u);
    return *this;
  }
  void FillBuffer();
  void RequireLoading() const;
  void RequireStoring() const;

  CFile* m_file;
  bool m_loading;
  std::vector<uint8_t> m_buf;
  size_t m_cur = 0;       // next byte in the buffer
  size_t m_max = 0;       // loading: valid bytes in the buffer
  uint64_t m_bufPos = 0;  // file position of m_buf[0]
  uint64_t m_length = 0;  // loading: file length at construction
};
