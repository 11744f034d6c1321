#pragma once
// The run-time binding of Pelorix, the XVL interface library. The library is
// loaded by absolute path (the editor passes the file beside its executable,
// never the search path or the current folder). Its six conversion and
// information exports and its start and exit calls are all resolved before
// any of them is called; then the start call runs. A library that is
// missing, lacks an export or refuses to start is unloaded again and the
// constructor throws, with nothing left loaded.
//
// The application owns the binding for the whole run and registers it here
// (SetPelorixIf), so that the file layer offers XVL only while it exists.

#include <string>

#include "base/XvlExchange.h"
#include "platform/DynamicLibrary.h"

// The library's file name, looked for in the executable's folder.
inline constexpr char kPelorixFileName[] = "libpelorix.so";

class CPelorixIf {
 public:
  enum PELORIXIF_INIT_ERROR {
    PELORIXIF_LOAD_FAILED = 1,   // the library did not load
    PELORIXIF_PROC_MISSING = 2,  // an export is missing
    PELORIXIF_START_FAILED = 3,  // its start call refused (it has said why)
  };

  // Loads and binds the library at `absolutePath`; throws
  // PELORIXIF_INIT_ERROR.
  explicit CPelorixIf(const std::string& absolutePath);
  // Runs the library's exit call and unloads it.
  virtual ~CPelorixIf();
  CPelorixIf(const CPelorixIf&) = delete;
  CPelorixIf& operator=(const CPelorixIf&) = delete;

  // The library's file in the folder of `exePath`.
  static std::string DefaultPath(const std::string& exePath);
  // The kit's notice through GetLatticeCopyright ("" when it has none).
  std::string GetCopyright() const;
  void* GetModule() const { return m_library.Handle(); }

  PFN_GetDLLVersion GetDLLVersion = nullptr;
  PFN_GetLatticeCopyright GetLatticeCopyright = nullptr;
  PFN_WriteXVL WriteXVL = nullptr;
  PFN_WriteXVL WriteXVL_Double = nullptr;
  PFN_ReadXVL ReadXVL = nullptr;
  PFN_ReadXVL ReadXVL_Double = nullptr;

 private:
  CDynamicLibrary m_library;
  PFN_PelorixInitInstance m_initInstance = nullptr;
  PFN_PelorixExitInstance m_exitInstance = nullptr;
};

// The binding the application made (not owned), NULL while XVL is not
// available.
CPelorixIf* GetPelorixIf();
void SetPelorixIf(CPelorixIf* binding);
