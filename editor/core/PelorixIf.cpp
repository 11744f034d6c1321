/*
 * Loads the XVL interface library with dlopen, binds its exports with dlsym, and starts it with a
 * message callback. The destructor calls the exit export and unloads the library. Any failure in
 * the constructor unloads the library again and throws one of the three error codes.
 */
#include "PelorixIf.h"

#include <dlfcn.h>

#include <vector>

#include "base/FileHelpers.h"
#include "platform/Messages.h"

namespace {

// The library's own messages (its start-up failure text among them) go to
// the editor's message boxes.
int32_t ShowPelorixMessage(const char* text, uint32_t type) {
  // Null text is shown as an empty string, and the caption is always empty.
  return GetMessageSink().Show(text ? text : "", std::string(), type);
}

template <typename F>
bool Resolve(void* handle, const char* name, F*& slot) {
  slot = reinterpret_cast<F*>(::dlsym(handle, name));
  return slot != nullptr;
}

}  // namespace

CPelorixIf::CPelorixIf(const std::string& absolutePath) {
  // Only a path starting with '/' is accepted, so dlopen opens that file and does not search the
  // library path.
  if (absolutePath.empty() || absolutePath[0] != '/') throw PELORIXIF_LOAD_FAILED;
  // RTLD_NOW makes an unresolved symbol fail the load here rather than later; RTLD_LOCAL keeps the
  // library's symbols out of later symbol lookups.
  m_hModule = ::dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m_hModule == nullptr) throw PELORIXIF_LOAD_FAILED;
  // Everything is resolved before anything is called.
  const bool all = Resolve(m_hModule, "GetDLLVersion", GetDLLVersion) &&
                   Resolve(m_hModule, "GetLatticeCopyright", GetLatticeCopyright) &&
                   Resolve(m_hModule, "WriteXVL", WriteXVL) && Resolve(m_hModule, "WriteXVL_Double", WriteXVL_Double) &&
                   Resolve(m_hModule, "ReadXVL", ReadXVL) && Resolve(m_hModule, "ReadXVL_Double", ReadXVL_Double) &&
                   Resolve(m_hModule, "PelorixInitInstance", m_initInstance) &&
                   Resolve(m_hModule, "PelorixExitInstance", m_exitInstance);
  if (!all) {
    ::dlclose(m_hModule);
    m_hModule = nullptr;
    throw PELORIXIF_PROC_MISSING;
  }
  // The start call must return exactly 1; any other value counts as a refusal.
  if (m_initInstance(ShowPelorixMessage) != 1) {
    ::dlclose(m_hModule);
    m_hModule = nullptr;
    throw PELORIXIF_START_FAILED;
  }
}

CPelorixIf::~CPelorixIf() {
  if (m_hModule == nullptr) return;
  m_exitInstance();
  ::dlclose(m_hModule);
}

std::string CPelorixIf::DefaultPath(const std::string& exePath) {
  return GetFolderPart(exePath) + "/libpelorix.so";
}

std::string CPelorixIf::GetCopyright() const {
  const int32_t size = GetLatticeCopyright(nullptr, 0);
  if (size <= 0) return std::string();
  // One extra zeroed byte keeps the string terminated even when the library fills all size bytes.
  std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
  GetLatticeCopyright(buffer.data(), size);
  return std::string(buffer.data());
}
