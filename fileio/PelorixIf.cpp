#include "fileio/PelorixIf.h"

#include <vector>

#include "base/FileHelpers.h"
#include "platform/Messages.h"

namespace {

// The library's own messages (its start-up failure among them) are shown
// as the editor shows its own.
int32_t ShowPelorixMessage(const char* text, uint32_t type) {
  return GetMessageSink().Show(text != nullptr ? text : "", std::string(), type);
}

CPelorixIf* g_pPelorixIf = nullptr;

}  // namespace

CPelorixIf::CPelorixIf(const std::string& absolutePath) {
  if (!m_library.Load(absolutePath)) throw PELORIXIF_LOAD_FAILED;
  // On a throw the library member unloads it again.
  if (!m_library.ResolveAll({Sym("GetDLLVersion", GetDLLVersion), Sym("GetLatticeCopyright", GetLatticeCopyright),
                             Sym("WriteXVL", WriteXVL), Sym("WriteXVL_Double", WriteXVL_Double),
                             Sym("ReadXVL", ReadXVL), Sym("ReadXVL_Double", ReadXVL_Double),
                             Sym("PelorixInitInstance", m_initInstance), Sym("PelorixExitInstance", m_exitInstance)}))
    throw PELORIXIF_PROC_MISSING;
  if (m_initInstance(ShowPelorixMessage) != 1) {
    // A library that did not start is not ended either.
    m_exitInstance = nullptr;
    throw PELORIXIF_START_FAILED;
  }
}

CPelorixIf::~CPelorixIf() {
  if (m_exitInstance != nullptr) m_exitInstance();
  m_library.Unload();
}

std::string CPelorixIf::DefaultPath(const std::string& exePath) {
  return GetFolderPart(exePath) + "/" + kPelorixFileName;
}

std::string CPelorixIf::GetCopyright() const {
  const int32_t size = GetLatticeCopyright(nullptr, 0);
  if (size <= 0) return std::string();
  // One byte more than asked for, zeroed: the text ends even if the
  // library fills the whole buffer.
  std::vector<char> buffer(static_cast<size_t>(size) + 1, '\0');
  GetLatticeCopyright(buffer.data(), size);
  return std::string(buffer.data());
}

CPelorixIf* GetPelorixIf() { return g_pPelorixIf; }

void SetPelorixIf(CPelorixIf* binding) { g_pPelorixIf = binding; }
