#pragma once
// The editor application: the start-up in its fixed order (through the
// toolkit-free core), the settings in the user's configuration file, the
// single document on the document manager, and the application's own
// commands: New, Open, Preference, About and Help.

#include <wx/app.h>
#include <wx/docview.h>
#include <wx/fileconf.h>

#include <wx/timer.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "document/DocCore.h"
#include "editor/core/AppCore.h"
#include "editor/core/IdleHeapReturn.h"
#include "platform/ConfigProfileStore.h"

class CMainFrame;
class CZelvaneDoc;
class CZelvaneWxDoc;
class CZelvaneView;
class wxHtmlHelpController;

class CZelvaneApp : public wxApp, public IAppShell, public IRecentFileList {
 public:
  CZelvaneApp();
  ~CZelvaneApp() override;

  // Tests run the editor inside their own program: the folder of this
  // path then stands for the executable's (resources, Pelorix, packs).
  static std::string& ExePathOverride();

  bool OnInit() override;
  // 1 when the file named on the command line could not be opened.
  int OnRun() override;
  int OnExit() override;
  int FilterEvent(wxEvent& event) override;

  // Opens a file into the one document after asking to save the current
  // one; FALSE when the user cancelled or the file could not be read.
  BOOL OpenDocumentFile(const std::string& path);

  tagPREFERENCE& GetPreference() { return m_core.m_preference; }
  CZelvaneAppCore& GetCore() { return m_core; }
  CPelorixIf* GetPelorix() const { return m_core.m_pPelorixIf.get(); }
  CMainFrame* GetMainFrame() const { return m_frame; }
  CZelvaneWxDoc* GetWxDoc() const;
  CZelvaneDoc* GetZelvaneDoc() const;
  CZelvaneView* GetView() const;
  IProfileStore* GetProfile() { return m_store.get(); }
  const std::string& GetExePath() const { return m_exePath; }
  int GetRecentCount() const { return m_recentCount; }

  // A change of the model (or a document closed) has ended: once the
  // editor has then been left alone for a while, what malloc keeps free
  // goes back to the system.
  void ModelChangeEnded();
  // The idle hand-backs so far: `checks` when the editor was found idle
  // after a change, `returns` of them with enough free to hand back, and
  // how long the last and the longest took.
  struct tagHEAP_RETURNS {
    int checks = 0;
    int returns = 0;
    double lastMs = 0;
    double longestMs = 0;
    bool pending = false;  // one is yet to come, or runs
  };
  tagHEAP_RETURNS GetHeapReturns() const;

  // The commands, callable as the menus call them.
  void OnFileNew(wxCommandEvent& event);
  void OnFileOpen(wxCommandEvent& event);
  void OnFileSave(wxCommandEvent& event);
  void OnFileSaveAs(wxCommandEvent& event);
  void OnAppAbout(wxCommandEvent& event);
  void OnAppPreference(wxCommandEvent& event);
  void OnHelp(wxCommandEvent& event);
  void OnAppExit(wxCommandEvent& event);

  // IRecentFileList: the files opened and saved.
  void AddToRecentFileList(const std::string& path) override;

  // IAppShell
  void LoadRecentFiles(int count) override;
  bool CreateDocTemplate() override;
  void RegisterFileType() override;
  void UseLanguage(const std::string& code) override;
  bool ProcessShellCommand(const std::string& file) override;
  void ShowMainWindow() override;

 private:
  CZelvaneAppCore m_core;
  std::string m_exePath;
  std::unique_ptr<wxFileConfig> m_config;
  std::unique_ptr<CConfigProfileStore> m_store;
  wxDocManager* m_docManager = nullptr;
  wxDocTemplate* m_template = nullptr;
  CMainFrame* m_frame = nullptr;
  std::unique_ptr<wxHtmlHelpController> m_help;
  std::string m_pendingFile;
  bool m_startFailed = false;
  int m_recentCount = 10;

  void OnIdleHeapTimer(wxTimerEvent& event);
  void JoinHeapReturn();
  CIdleHeapReturn m_idleHeap;
  wxTimer m_idleHeapTimer;
  // The hand-back runs beside the user-interface thread: at scan scale it
  // takes longer than a frame.
  std::thread m_heapThread;
  std::atomic<bool> m_heapThreadDone{true};
  mutable std::mutex m_heapMutex;
  tagHEAP_RETURNS m_heapReturns;
};

wxDECLARE_APP(CZelvaneApp);
