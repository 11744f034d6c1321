#pragma once
// The run-time binding of the outside mesh libraries: the polygon-mesh
// library (libdrunel.so: Repolygonize and the test command) and the
// merge-and-cut library (libostrel.so: cross lines and cut by plane). A
// library is loaded by absolute path from the executable's folder only
// while its command runs; every export the command needs is resolved and
// checked before any of them is called.

#include <string>
#include <vector>

#include "base/OutsideExchange.h"
#include "platform/DynamicLibrary.h"
#include "platform/Types.h"

class C3DObject;

// The folder the libraries are loaded from: the executable's own, unless
// another one was set (tests; empty sets it back).
std::string GetOutsideLibraryFolder();
void SetOutsideLibraryFolder(const std::string& folder);

inline constexpr char kDrunelFileName[] = "libdrunel.so";
inline constexpr char kOstrelFileName[] = "libostrel.so";

// Shows that a library or one of its exports is missing (message 144 with
// the application's name).
void ShowRequiredFileMissing();

class CDrunelIf {
 public:
  // Loads the library and resolves its four exports; only when all are
  // there is GetDLLVersion called. Otherwise shows message 144 and returns
  // FALSE with nothing bound. The library stays loaded while this lives.
  BOOL Bind();
  bool IsBound() const { return Test != nullptr; }

  PFN_OutsideGetDLLVersion GetDLLVersion = nullptr;
  PFN_DrunelLoad Load = nullptr;
  PFN_DrunelGetPolyMesh GetPolyMesh = nullptr;
  PFN_DrunelTest Test = nullptr;

 private:
  CDynamicLibrary m_lib;
};

class COstrelIf {
 public:
  enum Use { crossLine, cut };
  // Loads the library and resolves GetDLLVersion and the export the use
  // needs; only when both are there is GetDLLVersion called. Otherwise
  // shows message 144 and returns FALSE with nothing bound.
  BOOL Bind(Use use);

  PFN_OutsideGetDLLVersion GetDLLVersion = nullptr;
  PFN_OstrelGetCrossLine GetCrossLine = nullptr;
  PFN_OstrelCutByPlane CutByPlane = nullptr;

 private:
  CDynamicLibrary m_lib;
};

// TRUE when `path` names a file that a library may hand back: an absolute
// path to a regular file (not a link) directly in our private temporary
// folder whose name carries the library's prefix.
BOOL IsOutsideResultPath(const std::string& path, const char* prefix);

// Objects read from a library's result that are not (yet) in the model;
// the holder deletes those it still has.
class CDetachedObjects {
 public:
  CDetachedObjects() = default;
  ~CDetachedObjects() { Clear(); }
  CDetachedObjects(const CDetachedObjects&) = delete;
  CDetachedObjects& operator=(const CDetachedObjects&) = delete;

  void Add(C3DObject* object);
  int GetSize() const { return static_cast<int>(m_objects.size()); }
  C3DObject* GetAt(int i) const { return m_objects[static_cast<size_t>(i)]; }
  // Hands every object over to the caller.
  std::vector<C3DObject*> Take();
  void Clear();

 private:
  std::vector<C3DObject*> m_objects;
};
