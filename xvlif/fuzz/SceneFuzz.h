#pragma once
// What the fuzz target of the .xv3 scene reader runs on one input, shared
// with the library's own tests, which replay every input that ever broke
// it: the bytes as a scene file, read and tessellated into an exchange file
// as ReadXVL does.

#include <cstddef>
#include <cstdint>
#include <string>

// The library started, a memory file that holds each input under a path,
// and a private folder for the exchange file; all undone at the end.
class CSceneFuzzSession {
 public:
  CSceneFuzzSession();
  ~CSceneFuzzSession();
  CSceneFuzzSession(const CSceneFuzzSession&) = delete;
  CSceneFuzzSession& operator=(const CSceneFuzzSession&) = delete;

  // 1 when the input was read as a scene, 0 when it was refused.
  int Read(const uint8_t* data, size_t size);

 private:
  int m_input = -1;
  std::string m_inputPath, m_folder, m_exchangePath;
};
