#pragma once
// Shared libraries loaded at run time, by absolute path only (never through
// the search path or the current folder). Symbols are resolved all at once:
// when any is missing none is handed out, so nothing is called on a library
// that is only partly usable.

#include <initializer_list>
#include <string>

class CDynamicLibrary {
 public:
  struct Symbol {
    const char* name;
    void** slot;
  };

  CDynamicLibrary() = default;
  ~CDynamicLibrary() { Unload(); }
  CDynamicLibrary(const CDynamicLibrary&) = delete;
  CDynamicLibrary& operator=(const CDynamicLibrary&) = delete;

  // FALSE (with the reason in `error`) when the path is not absolute or the
  // library does not load.
  bool Load(const std::string& absolutePath, std::string* error = nullptr);
  // Resolves every symbol; on any miss leaves every slot NULL and returns
  // FALSE with the first missing name in `error`.
  bool ResolveAll(std::initializer_list<Symbol> symbols, std::string* error = nullptr);
  void Unload();
  bool IsLoaded() const { return m_handle != nullptr; }
  void* Handle() const { return m_handle; }

 private:
  void* m_handle = nullptr;
};

// Resolves into a typed function pointer slot.
template <typename F>
CDynamicLibrary::Symbol Sym(const char* name, F*& slot) {
  return CDynamicLibrary::Symbol{name, reinterpret_cast<void**>(&slot)};
}
