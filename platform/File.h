#pragma once
// Files under the archive: a file on disk (CFile) and a growable file in
// memory (CMemFile). Positions and lengths are 64-bit.

#include <cstdint>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "Types.h"

class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  // Opens or throws CFileException.
  CFile(const std::string& path, UINT openFlags);
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Opens the file; on failure fills `error` (when given) and returns FALSE.
  // Sharing modes are kept between the files of this system with advisory
  // locks: an exclusive or deny-read/-write open excludes every other open.
  virtual BOOL Open(const std::string& path, UINT openFlags, CFileException* error = nullptr);

  virtual size_t Read(void* buffer, size_t count);
  virtual void Write(const void* buffer, size_t count);
  virtual uint64_t Seek(int64_t offset, SeekPosition from);
  uint64_t SeekToEnd() { return Seek(0, end); }
  void SeekToBegin() { Seek(0, begin); }
  virtual uint64_t GetPosition() const;
  virtual uint64_t GetLength() const;
  virtual void SetLength(uint64_t length);
  virtual void Flush();
  // Forces the written data to the disk (used before a file replaces another).
  virtual void Sync();
  virtual void Close();
  // Closes without reporting errors.
  virtual void Abort();
  virtual bool IsOpen() const { return m_fd >= 0; }

  const std::string& GetFilePath() const { return m_strFileName; }
  int GetHandle() const { return m_fd; }

 protected:
  int m_fd = -1;
  std::string m_strFileName;
};

class CMemFile : public CFile {
 public:
  explicit CMemFile(size_t growBytes = 1024);
  // A read-only view is not needed: the memory file owns a copy.
  explicit CMemFile(std::vector<uint8_t> data);
  ~CMemFile() override = default;

  BOOL Open(const std::string&, UINT, CFileException* error = nullptr) override;
  size_t Read(void* buffer, size_t count) override;
  void Write(const void* buffer, size_t count) override;
  uint64_t Seek(int64_t offset, SeekPosition from) override;
  uint64_t GetPosition() const override { return m_position; }
  uint64_t GetLength() const override { return m_data.size(); }
  void SetLength(uint64_t length) override;
  void Flush() override {}
  void Sync() override {}
  void Close() override { m_closed = true; }
  void Abort() override { m_closed = true; }
  bool IsOpen() const override { return !m_closed; }

  const std::vector<uint8_t>& Data() const { return m_data; }
  std::vector<uint8_t> Detach();
  void Attach(std::vector<uint8_t> data);

 private:
  std::vector<uint8_t> m_data;
  uint64_t m_position = 0;
  bool m_closed = false;
};
