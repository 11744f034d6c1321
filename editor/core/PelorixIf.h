#pragma once
// The run-time binding of Pelorix, the XVL interface library. The library
// is loaded by absolute path from the executable's own folder (never
// through the search path). Its six conversion and information exports and
// its start and exit calls are all resolved before any of them is called;
// then the start call runs. A library that is missing, lacks an export or
// refuses to start is unloaded again and the binding is not made.

#include <string>

#include "xvlif/XvlExchange.h"

class CPelorixIf {
 public:
  enum PELORIXIF_INIT_ERROR {
    PELORIXIF_LOAD_FAILED = 1,  // the library did not load
    PELORIXIF_PROC_MISSING = 2,  // an export is missing
    PELORIXIF_START_FAILED = 3,  // its start call refused
  };

  // Loads and binds the library at `absolutePath`; throws
  // PELORIXIF_INIT_ERROR, with nothing left loaded.
  explicit CPelorixIf(const std::string& absolutePath);
  // Ends the library (its exit call) and unloads it.
  virtual ~CPelorixIf();
  CPelorixIf(const CPelorixIf&) = delete;
  CPelorixIf& operator=(const CPelorixIf&) = delete;

  // The library's file beside the executable.
  static std::string DefaultPath(const std::string& exePath);
  // The kit's notice ("" when it has none), through GetLatticeCopyright.
  std::string GetCopyright() const;

  void* m_hModule = nullptr;
  PFN_GetDLLVersion GetDLLVersion = nullptr;
  PFN_GetLatticeCopyright GetLatticeCopyright = nullptr;
  PFN_WriteXVL WriteXVL = nullptr;
  PFN_WriteXVL WriteXVL_Double = nullptr;
  PFN_ReadXVL ReadXVL = nullptr;
  PFN_ReadXVL ReadXVL_Double = nullptr;

 private:
  PFN_PelorixInitInstance m_initInstance = nullptr;
  PFN_PelorixExitInstance m_exitInstance = nullptr;
};
