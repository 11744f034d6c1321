#pragma once
// Byte streams under the scene file: a file that replaces its target only
// once it is complete, and reading of plain or gzip-compressed files. Both
// report failures as ltErrIO (ltErrFormat for damaged compressed data).

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Kernel.h"

// Writes into a new temporary file in the target's folder; Commit makes it
// the target (flushed to disk, the target's permissions kept, renamed over
// it). Without Commit the temporary file is removed and the target stays.
class CSafeOutputFile {
 public:
  CSafeOutputFile(const std::string& target, bool compress);
  ~CSafeOutputFile();
  CSafeOutputFile(const CSafeOutputFile&) = delete;
  CSafeOutputFile& operator=(const CSafeOutputFile&) = delete;

  // FALSE after a failure (the reason is kept for Commit to report).
  bool Write(const void* data, size_t size);
  void Commit();
  // Throws ltErrIO with the reason when a write has failed.
  void CheckFailure() const;
  // For tests: fail once this many more bytes are written.
  void FailAfter(size_t bytes) { m_failAfter = bytes; }

 private:
  bool WriteRaw(const void* data, size_t size);
  bool Deflate(int flush);
  void Fail(const std::string& what, int err);

  std::string m_target;
  std::string m_tempPath;
  int m_fd = -1;
  bool m_compress;
  bool m_deflating = false;
  z_stream m_zs{};
  std::vector<unsigned char> m_zbuf;
  std::string m_error;
  size_t m_failAfter = SIZE_MAX;
  bool m_committed = false;
};

// Reads a file, inflating it when it starts with the gzip signature.
class CSceneInput {
 public:
  explicit CSceneInput(const std::string& path);
  ~CSceneInput();
  CSceneInput(const CSceneInput&) = delete;
  CSceneInput& operator=(const CSceneInput&) = delete;

  // Bytes read into `buffer`, 0 at the end, -1 on failure (see Error).
  int Read(char* buffer, int size);
  const std::string& Error() const { return m_error; }

 private:
  int ReadPlain(char* buffer, int size);
  int ReadCompressed(char* buffer, int size);
  bool Refill();

  std::string m_path;
  int m_fd = -1;
  bool m_compressed = false;
  bool m_inflating = false;
  bool m_streamEnded = false;
  bool m_eof = false;
  z_stream m_zs{};
  std::vector<unsigned char> m_in;
  std::string m_error;
};
