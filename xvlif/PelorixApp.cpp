/*
 * Holds the single application object that starts the kernel, registers its geometry, surface and
 * file modules, and tears them down again. InitInstance must run before any scene work. It
 * installs an optional message-box callback as the message sink, and any failed step shows a
 * message and undoes the earlier steps through ExitInstance. ExitInstance releases the modules,
 * shuts the kernel down, frees the modules and restores the previous sink. CSceneSession keeps a
 * scene current and open for editing for as long as it lives.
 */
#include <exception>

#include "xvlif/Pelorix.h"
#include "base/FileHelpers.h"

const char kKernelInitFailedText[] = "XVL Kernel Initialization failed.";
const char kXvl3LoadingFailedText[] = "XVL3 Library Loading failed.";

CPelorixApp theApp;

CPelorixApp::CPelorixApp() = default;
CPelorixApp::~CPelorixApp() {
  // Undoes a start that was never followed by ExitInstance.
  if (m_running) ExitInstance();
}

int CPelorixApp::CCallbackSink::Show(const std::string& text, const std::string&, UINT type) {
  return m_box(text.c_str(), type);
}

BOOL CPelorixApp::FailStart(const char* text) {
  AfxMessageBox(text, MB_OK);
  ExitInstance();
  return FALSE;
}

BOOL CPelorixApp::InitInstance(PFN_PelorixMessageBox messageBox) {
  // A second call while running keeps the existing modules and sink.
  if (m_running) return TRUE;
  if (messageBox && !m_sink) {
    m_sink = std::make_unique<CCallbackSink>(messageBox);
    m_previousSink = SetMessageSink(m_sink.get());
  }
  if (ltStartup() != 0) return FailStart(kKernelInitFailedText);
  m_geometry = std::make_unique<ltGeometryModule>();
  m_surface = std::make_unique<ltSurfaceModule>();
  if (ltRegisterModules(m_geometry.get(), m_surface.get()) != 0) return FailStart(kKernelInitFailedText);
  m_fileModule = std::make_unique<ltXv3FileModule>();
  if (ltRegisterFileModule(m_fileModule.get()) != 0) return FailStart(kXvl3LoadingFailedText);
  m_fileModule->SetCharacterSet("Shift-JIS");
  m_running = true;
  return TRUE;
}

int CPelorixApp::ExitInstance() {
  ltReleaseModules();
  ltShutdown();
  m_geometry.reset();
  m_surface.reset();
  m_fileModule.reset();
  m_running = false;
  if (m_sink) {
    SetMessageSink(m_previousSink);
    m_sink.reset();
  }
  return 0;
}

int CPelorixApp::GetDLLVersion() {
  if (dllVersion != 0) return dllVersion;
  // This library's own file, found from an address inside it.
  std::string path = GetModulePathOf(reinterpret_cast<const void*>(&CopyNoticeText));
  DWORD most = 0, least = 0;
  if (path.empty() || !GetFileVersion(path, most, least, nullptr)) return 0;
  // Packs the version as major*100 + minor*10 + build, so file version 2.3.4.x gives 2*100 + 3*10
  // + 4 = 234. The result is cached in dllVersion, and 0 means unknown.
  dllVersion = static_cast<int>(most >> 16) * 100 + static_cast<int>(most & 0xFFFF) * 10 + static_cast<int>(least >> 16);
  return dllVersion;
}

int32_t CopyNoticeText(const char* text, char* buffer, int32_t size) {
  const auto length = static_cast<int32_t>(std::char_traits<char>::length(text));
  // With no buffer, returns the size needed including the terminator.
  if (!buffer) return length + 1;
  if (size <= 0) return 0;
  // Returns the bytes copied, without the terminator. For example, "ab©" (4 bytes) into size 4
  // starts at n = 3, then backs off to 2 because byte 3 is a continuation byte, so "ab" is copied.
  int32_t n = std::min(length, size - 1);
  // Never end inside a character: back off over continuation bytes.
  while (n > 0 && n < length && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  std::char_traits<char>::copy(buffer, text, static_cast<size_t>(n));
  buffer[n] = '\0';
  return n;
}

CSceneSession::CSceneSession(std::unique_ptr<ltScene> scene) : m_scene(std::move(scene)) {
  ltSetCurrentScene(m_scene.get());
  m_scene->OpenEdit();
}

CSceneSession::~CSceneSession() {
  // Ends editing before clearing the current scene, the reverse of construction.
  m_scene->CloseEdit();
  ltSetCurrentScene(nullptr);
}
