/*
 * Runs each fuzz input through the scene reader. The bytes go into an in-memory file reached
 * through a /proc/self/fd path, and XvlToMeshFile writes its exchange file into a private
 * temporary folder. The library starts with the session and stops at its end, when the folder and
 * file are removed.
 */
#include "xvlif/fuzz/SceneFuzz.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "xvlif/Pelorix.h"

CSceneFuzzSession::CSceneFuzzSession() {
  if (!theApp.InitInstance(nullptr)) std::abort();
  m_input = memfd_create("zv_fuzz_scene", MFD_CLOEXEC);
  if (m_input < 0) std::abort();
  m_inputPath = "/proc/self/fd/" + std::to_string(m_input);
  std::string tmpl = (std::filesystem::temp_directory_path() / "zv_fuzz_scene_XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) std::abort();
  m_folder = tmpl;
  m_exchangePath = m_folder + "/exchange.bin";
}

CSceneFuzzSession::~CSceneFuzzSession() {
  std::error_code ec;
  std::filesystem::remove_all(m_folder, ec);
  close(m_input);
  theApp.ExitInstance();
}

int CSceneFuzzSession::Read(const uint8_t* data, size_t size) {
  if (ftruncate(m_input, 0) != 0 || pwrite(m_input, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
  const tagXVL_READ_OPTION option{1, 1, 0};
  return XvlToMeshFile(m_inputPath.c_str(), m_exchangePath.c_str(), &option, FALSE);
}
