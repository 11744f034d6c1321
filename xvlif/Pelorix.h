#pragma once
// The XVL interface library behind its exports: the application object with
// the kernel's start-up and exit, and the two conversions between exchange
// files and scene files.

#include <memory>
#include <string>

#include "base/XvlExchange.h"
#include "xvlif/kernel/Kernel.h"
#include "platform/Messages.h"
#include "platform/Types.h"

// The texts shown when the library cannot start.
extern const char kKernelInitFailedText[];   // "XVL Kernel Initialization failed."
extern const char kXvl3LoadingFailedText[];  // "XVL3 Library Loading failed."

class CPelorixApp {
 public:
  CPelorixApp();
  ~CPelorixApp();

  // Starts the kernel and registers its modules; on failure shows one of the
  // two texts through `messageBox` (when given), undoes what was done and
  // returns FALSE. TRUE at once when already started.
  BOOL InitInstance(PFN_PelorixMessageBox messageBox);
  // Releases the modules and shuts the kernel down.
  int ExitInstance();
  bool IsRunning() const { return m_running; }

  // a x 100 + b x 10 + c of this library's file version a.b.c.d, cached;
  // 0 (and tried again next time) when it cannot be read.
  int GetDLLVersion();

  int dllVersion = 0;

 private:
  class CCallbackSink : public IMessageSink {
   public:
    explicit CCallbackSink(PFN_PelorixMessageBox box) : m_box(box) {}
    int Show(const std::string& text, const std::string& title, UINT type) override;

   private:
    PFN_PelorixMessageBox m_box;
  };

  BOOL FailStart(const char* text);

  bool m_running = false;
  std::unique_ptr<ltGeometryModule> m_geometry;
  std::unique_ptr<ltSurfaceModule> m_surface;
  std::unique_ptr<ltXv3FileModule> m_fileModule;
  std::unique_ptr<CCallbackSink> m_sink;
  IMessageSink* m_previousSink = nullptr;
};

// The one application object of the library.
extern CPelorixApp theApp;

// Copies `text` into `buffer` for GetLatticeCopyright: with a NULL buffer
// returns the size needed (length + 1); otherwise copies as much as fits in
// size - 1 bytes without cutting a UTF-8 character, terminates it, and
// returns the number of bytes copied.
int32_t CopyNoticeText(const char* text, char* buffer, int32_t size);

// The conversions: 1 on success, 0 on failure.
int MeshFileToXvl(const char* xvlPath, const char* exchangePath, const tagXVL_WRITE_OPTION* option, BOOL doubles);
int XvlToMeshFile(const char* xvlPath, const char* exchangePath, const tagXVL_READ_OPTION* option, BOOL doubles);

// A scene made current with its edit context open, for the length of one
// conversion; closing it discards the scene.
class CSceneSession {
 public:
  CSceneSession() : CSceneSession(ltCreateScene()) {}
  explicit CSceneSession(std::unique_ptr<ltScene> scene);
  ~CSceneSession();
  CSceneSession(const CSceneSession&) = delete;
  CSceneSession& operator=(const CSceneSession&) = delete;
  ltScene& Scene() { return *m_scene; }

 private:
  std::unique_ptr<ltScene> m_scene;
};
