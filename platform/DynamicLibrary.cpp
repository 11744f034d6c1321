/*
 * Wraps dlopen, dlsym and dlclose around one handle: Load drops any library held before,
 * ResolveAll writes the caller's slots only once every name is found, and Unload runs again from
 * the destructor.
 */
#include "DynamicLibrary.h"

#include <dlfcn.h>

#include <vector>

bool CDynamicLibrary::Load(const std::string& absolutePath, std::string* error) {
  Unload();
  // Relative paths are refused before dlopen could search for them.
  if (absolutePath.empty() || absolutePath[0] != '/') {
    if (error) *error = "not an absolute path: " + absolutePath;
    return false;
  }
  // RTLD_NOW binds the library's own references at load, so a missing one fails here rather than
  // at a later call; RTLD_LOCAL keeps its symbols out of libraries loaded afterwards.
  m_handle = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!m_handle) {
    if (error) {
      const char* e = ::dlerror();
      *error = e ? e : "cannot load " + absolutePath;
    }
    return false;
  }
  return true;
}

bool CDynamicLibrary::ResolveAll(std::initializer_list<Symbol> symbols, std::string* error) {
  std::vector<void*> found;
  found.reserve(symbols.size());
  for (const Symbol& s : symbols) {
    void* p = m_handle ? ::dlsym(m_handle, s.name) : nullptr;
    if (!p) {
      // Every slot is set to null, including ones the caller filled earlier.
      for (const Symbol& t : symbols) *t.slot = nullptr;
      if (error) *error = std::string("missing symbol ") + s.name;
      return false;
    }
    found.push_back(p);
  }
  size_t i = 0;
  for (const Symbol& s : symbols) *s.slot = found[i++];
  return true;
}

void CDynamicLibrary::Unload() {
  if (m_handle) ::dlclose(m_handle);
  m_handle = nullptr;
}
