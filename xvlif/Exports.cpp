// The library's exports. Nothing else leaves the library (hidden visibility
// and a version script), and no exception crosses an export.
#include <type_traits>

#include "xvlif/Pelorix.h"
#include "platform/Module.h"

// extern "C" keeps the names unmangled, so the editor can look each one up by its plain name;
// default visibility lets these functions out past the library's hidden setting.
#define PELORIX_EXPORT extern "C" __attribute__((visibility("default")))

// The file version the editor reads: 1.1.0.0, that is 110.
ZV_DECLARE_VERSION_RECORD(1, 1, 0, 0, "Pelorix, the XVL interface library of Zelvane. (C) 2026 The Zelvane developers");

// Any exception becomes 0, the same value as a start that failed.
PELORIX_EXPORT int32_t PelorixInitInstance(PFN_PelorixMessageBox messageBox) {
  try {
    return theApp.InitInstance(messageBox);
  } catch (...) {
    return 0;
  }
}

// Exceptions are swallowed because there is no return value to report them through.
PELORIX_EXPORT void PelorixExitInstance(void) {
  try {
    theApp.ExitInstance();
  } catch (...) {
  }
}

// A thrown error and a version that cannot be read both give 0, so the caller cannot tell them
// apart.
PELORIX_EXPORT int32_t GetDLLVersion(void) {
  try {
    return theApp.GetDLLVersion();
  } catch (...) {
    return 0;
  }
}

// size is passed through unchanged, so a caller can first pass a NULL buffer to learn the length
// needed and then copy.
PELORIX_EXPORT int32_t GetLatticeCopyright(char* buffer, int32_t size) {
  return CopyNoticeText(ltNoticeText(), buffer, size);
}

PELORIX_EXPORT int32_t WriteXVL(const char* xvlPath, const char* exchangePath, const tagXVL_WRITE_OPTION* option) {
  try {
    return MeshFileToXvl(xvlPath, exchangePath, option, FALSE);
  } catch (...) {
    return 0;
  }
}

// Same as WriteXVL except that doubles is TRUE.
PELORIX_EXPORT int32_t WriteXVL_Double(const char* xvlPath, const char* exchangePath,
                                       const tagXVL_WRITE_OPTION* option) {
  try {
    return MeshFileToXvl(xvlPath, exchangePath, option, TRUE);
  } catch (...) {
    return 0;
  }
}

// The conversion returns 1 on success and 0 on failure; a thrown exception also gives 0.
PELORIX_EXPORT int32_t ReadXVL(const char* xvlPath, const char* exchangePath, const tagXVL_READ_OPTION* option) {
  try {
    return XvlToMeshFile(xvlPath, exchangePath, option, FALSE);
  } catch (...) {
    return 0;
  }
}

PELORIX_EXPORT int32_t ReadXVL_Double(const char* xvlPath, const char* exchangePath,
                                      const tagXVL_READ_OPTION* option) {
  try {
    return XvlToMeshFile(xvlPath, exchangePath, option, TRUE);
  } catch (...) {
    return 0;
  }
}

// The exports match the pointer types the editor binds them with.
static_assert(std::is_same_v<decltype(&GetDLLVersion), PFN_GetDLLVersion>);
static_assert(std::is_same_v<decltype(&GetLatticeCopyright), PFN_GetLatticeCopyright>);
static_assert(std::is_same_v<decltype(&WriteXVL), PFN_WriteXVL>);
// The _Double variants must have the plain variants' pointer types, so the editor can bind either
// one with the same type.
static_assert(std::is_same_v<decltype(&WriteXVL_Double), PFN_WriteXVL>);
static_assert(std::is_same_v<decltype(&ReadXVL), PFN_ReadXVL>);
static_assert(std::is_same_v<decltype(&ReadXVL_Double), PFN_ReadXVL>);
static_assert(std::is_same_v<decltype(&PelorixInitInstance), PFN_PelorixInitInstance>);
static_assert(std::is_same_v<decltype(&PelorixExitInstance), PFN_PelorixExitInstance>);
