#include "App.h"

#include <wx/bookctrl.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/filehistory.h>
#include <wx/filename.h>
#include <wx/html/helpctrl.h>
#include <wx/html/helpfrm.h>
#include <wx/intl.h>
#include <wx/translation.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/wfstream.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>

#include "DialogSupport.h"
#include "DocAdapter.h"
#include "MainFrame.h"
#include "PrefDialogs.h"
#include "ProgressUI.h"
#include "ScreenFonts.h"
#include "Splash.h"
#include "ViewCommands.h"
#include "WindowFrame.h"
#include "WxSupport.h"
#include "ZelvaneView.h"
#include "base/FileHelpers.h"
#include "base/FreeHeap.h"
#include "base/Progress.h"
#include "document/OutsideLibraries.h"
#include "editor/res/DesktopFiles.h"
#include "editor/res/Resources.h"
#include "platform/AssertHandler.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

namespace {

// Messages of the core as message boxes.
class CBoxMessageSink : public IMessageSink {
 public:
  int Show(const std::string& text, const std::string& title, UINT type) override {
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    const std::unique_ptr<wxMessageDialog> box = CreateMessageDialog(parent, text, title, type);
    const int r = box->ShowModal();
    switch (r) {
      case wxID_YES: return IDYES;
      case wxID_NO: return IDNO;
      case wxID_CANCEL: return IDCANCEL;
      default: return IDOK;
    }
  }
};
CBoxMessageSink g_boxSink;

// The help book's window opens centred on the main window and whole on
// the work area of its screen, frame and all, wherever the window manager
// would have put it.
class CHelpFrame : public wxHtmlHelpFrame {
 public:
  explicit CHelpFrame(wxHtmlHelpData* data) : wxHtmlHelpFrame(data), m_frame(this) {}

  bool Show(bool show = true) override {
    if (show && !IsShown()) {
      Place();
      Layout();
      LayOutPages(this);
    }
    return wxHtmlHelpFrame::Show(show);
  }

 private:
  // The pages of the help window's notebook (contents, index, search) are
  // made at a few pixels and sized only when the toolkit first sizes the
  // notebook; when the window is first shown, the toolkit sizes their
  // lists at that (no room for their scroll bars) and complains. Each is
  // laid out at the notebook's page size before then, once the window's
  // panes have their sizes.
  static void LayOutPages(wxWindow* window) {
    if (auto* book = dynamic_cast<wxBookCtrlBase*>(window)) {
      const wxSize page = book->GetClientSize() - book->CalcSizeFromPage(wxSize(0, 0));
      if (page.x > 0 && page.y > 0)
        for (size_t i = 0; i < book->GetPageCount(); ++i) book->GetPage(i)->SetSize(page);
    }
    for (wxWindow* child : window->GetChildren())
      if (!child->IsTopLevel()) LayOutPages(child);
  }

  void Place() {
    wxWindow* parent = GetParent();
    const int display = wxDisplay::GetFromWindow(parent != nullptr ? parent : this);
    const wxRect area = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    wxSize size = GetSize();
    size.DecTo(area.GetSize());
    wxRect r = wxRect(size).CentreIn(parent != nullptr ? parent->GetScreenRect() : area);
    r.x = std::clamp(r.x, area.x, area.GetRight() + 1 - r.width);
    r.y = std::clamp(r.y, area.y, area.GetBottom() + 1 - r.height);
    m_frame.Restore(r);
  }

  CWindowFrame m_frame;
};

class CHelpController : public wxHtmlHelpController {
 public:
  using wxHtmlHelpController::wxHtmlHelpController;

 protected:
  // The toolkit's own steps, with the frame above.
  wxHtmlHelpFrame* CreateHelpFrame(wxHtmlHelpData* data) override {
    auto* frame = new CHelpFrame(data);
    frame->SetController(this);
    frame->SetTitleFormat(m_titleFormat);
    frame->Create(GetParentWindow(), wxID_ANY, wxEmptyString, m_FrameStyle, m_Config, m_ConfigRoot);
    frame->SetShouldPreventAppExit(m_shouldPreventAppExit);
    m_helpFrame = frame;
    return frame;
  }
};

std::string ConfigHome() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return home != nullptr ? std::string(home) + "/.config" : std::string();
}

std::string MachineConfigDir() {
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  std::string first = dirs != nullptr ? std::string(dirs).substr(0, std::string(dirs).find(':')) : std::string();
  return !first.empty() && first[0] == '/' ? first : std::string("/etc/xdg");
}

// The settings file of a program of the maker, read only: it is parsed
// from a stream and never written back.
std::unique_ptr<IProfileStore> OpenReadOnlySettings(const std::string& program, bool machine) {
  const std::string dir = machine ? MachineConfigDir() : ConfigHome();
  if (dir.empty()) return nullptr;
  const wxString path = Wx(dir + "/" + CZelvaneAppCore::kRegistryKey + "/" + program + ".conf");
  if (!wxFileName::FileExists(path)) return nullptr;
  wxFileInputStream in(path);
  if (!in.IsOk()) return nullptr;
  auto config = std::make_shared<wxFileConfig>(in);
  class CStore : public CConfigProfileStore {
   public:
    explicit CStore(std::shared_ptr<wxFileConfig> c) : CConfigProfileStore(c.get()), m_config(std::move(c)) {}
    std::shared_ptr<wxFileConfig> m_config;
  };
  return std::make_unique<CStore>(config);
}

}  // namespace

// The document manager with ten recent files, numbered from the first
// recent-file command.
class CZelvaneDocManager : public wxDocManager {
 public:
  explicit CZelvaneDocManager(CZelvaneApp* app) : wxDocManager(0, false), m_app(app) {}
  wxFileHistory* OnCreateFileHistory() override {
    return new wxFileHistory(static_cast<size_t>(m_app->GetRecentCount()), WxId(ID_FILE_MRU_FILE1));
  }

 private:
  CZelvaneApp* m_app;
};

std::string& CZelvaneApp::ExePathOverride() {
  static std::string path;
  return path;
}

namespace {

// Two seconds without input after a change: the user is looking at the
// result, not between the clicks of the next command (a menu chosen, a
// dialog answered is input and postpones it).
constexpr CIdleHeapReturn::Duration kHeapReturnDelay{2000};
// Less than this free is not worth the next command's faults.
constexpr size_t kHeapReturnLeast = size_t{32} << 20;

// Input, a command chosen, a window painted: the editor is not idle.
bool IsActivity(wxEventType t) {
  return t == wxEVT_KEY_DOWN || t == wxEVT_KEY_UP || t == wxEVT_CHAR || t == wxEVT_LEFT_DOWN ||
         t == wxEVT_LEFT_UP || t == wxEVT_RIGHT_DOWN || t == wxEVT_RIGHT_UP || t == wxEVT_MIDDLE_DOWN ||
         t == wxEVT_MIDDLE_UP || t == wxEVT_MOUSEWHEEL || t == wxEVT_MOTION || t == wxEVT_MENU ||
         t == wxEVT_TOOL || t == wxEVT_CONTEXT_MENU || t == wxEVT_PAINT;
}

}  // namespace

CZelvaneApp::CZelvaneApp() : m_idleHeap(kHeapReturnDelay) {
  // The toolkit's assertions are logged and the editor goes on: a box
  // whose Stop or Escape ends the program would lose the user's work.
  InstallAssertHandler();
  m_idleHeapTimer.Bind(wxEVT_TIMER, &CZelvaneApp::OnIdleHeapTimer, this);
}
CZelvaneApp::~CZelvaneApp() { JoinHeapReturn(); }

bool CZelvaneApp::OnInit() {
  wxInitAllImageHandlers();
  SetAppName("Zelvane");
  SetVendorName(CZelvaneAppCore::kRegistryKey);
  m_exePath = ExePathOverride().empty() ? GetModulePath(nullptr) : ExePathOverride();
  EditorRes::SetResourceDir(GetFolderPart(m_exePath) + "/res");
  // The outside mesh libraries live beside the executable too.
  SetOutsideLibraryFolder(GetFolderPart(m_exePath));
  EditorRes::InitResources();
  SetMessageSink(&g_boxSink);
  InstallMessageBoxWidening();
  // The screens' texts in the system's fonts, with the pack's letters.
  InstallScreenFontSource();
  SetProgressSinkFactory([] { return CreateProgressSink(); });
  SetFormatOptionDialogs(&EditorFormatOptionDialogs());
  // Hand-over files of runs that have ended.
  CPlayerHandOver::SweepStale();

  // The settings: "$XDG_CONFIG_HOME/Corvantis Corporation/Zelvane.conf".
  const std::string dir = ConfigHome() + "/" + CZelvaneAppCore::kRegistryKey;
  wxFileName::Mkdir(Wx(dir), 0700, wxPATH_MKDIR_FULL);
  m_config = std::make_unique<wxFileConfig>(wxString(), wxString(), Wx(dir + "/Zelvane.conf"), wxString(),
                                            wxCONFIG_USE_LOCAL_FILE);
  m_store = std::make_unique<CConfigProfileStore>(m_config.get());
  m_docManager = new CZelvaneDocManager(this);

  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Std(argv[i]));
  tagSTARTUP_ENV env;
  env.exePath = m_exePath;
  env.profile = m_store.get();
  env.openSettings = OpenReadOnlySettings;
  if (!m_core.InitInstance(env, args, *this)) return false;

  Bind(wxEVT_MENU, &CZelvaneApp::OnFileNew, this, WxId(ID_FILE_NEW));
  Bind(wxEVT_MENU, &CZelvaneApp::OnFileOpen, this, WxId(ID_FILE_OPEN));
  Bind(wxEVT_MENU, &CZelvaneApp::OnFileSave, this, WxId(ID_FILE_SAVE));
  Bind(wxEVT_MENU, &CZelvaneApp::OnFileSaveAs, this, WxId(ID_FILE_SAVE_AS));
  Bind(wxEVT_MENU, &CZelvaneApp::OnAppAbout, this, WxId(ID_APP_ABOUT));
  Bind(wxEVT_MENU, &CZelvaneApp::OnAppPreference, this, WxId(ID_APP_PREFERENCE));
  Bind(wxEVT_MENU, &CZelvaneApp::OnHelp, this, WxId(ID_HELP_INDEX));
  Bind(wxEVT_MENU, &CZelvaneApp::OnAppExit, this, WxId(ID_APP_EXIT));
  return true;
}

int CZelvaneApp::OnRun() {
  const int result = wxApp::OnRun();
  return m_startFailed ? 1 : result;
}

int CZelvaneApp::OnExit() {
  m_idleHeapTimer.Stop();
  JoinHeapReturn();
  if (wxFileHistory* history = m_docManager ? m_docManager->GetFileHistory() : nullptr) {
    m_config->SetPath("/Recent File List");
    history->Save(*m_config);
    m_config->SetPath("/");
  }
  m_core.ExitInstance();
  m_config->Flush();
  delete m_docManager;
  m_docManager = nullptr;
  SetProgressSinkFactory(nullptr);
  SetFormatOptionDialogs(nullptr);
  RemoveScreenFontSource();
  SetMessageSink(nullptr);
  RemoveMessageBoxWidening();
  return wxApp::OnExit();
}

int CZelvaneApp::FilterEvent(wxEvent& event) {
  if (m_idleHeap.IsArmed() && IsActivity(event.GetEventType()))
    m_idleHeap.Activity(CIdleHeapReturn::Clock::now());
  if (CSplashWnd::FilterMessage(event)) return Event_Processed;
  if (IsBlockedDuringProgress(event)) return Event_Processed;
  return Event_Skip;
}

// ---------------------------------------------------------------------------
// The free heap handed back when the editor is idle

void CZelvaneApp::ModelChangeEnded() {
  m_idleHeap.ChangeEnded(CIdleHeapReturn::Clock::now());
  // One shot, started again only while the editor is still busy: at rest
  // nothing ticks.
  if (!m_idleHeapTimer.IsRunning()) m_idleHeapTimer.StartOnce(static_cast<int>(m_idleHeap.GetDelay().count()));
}

void CZelvaneApp::OnIdleHeapTimer(wxTimerEvent&) {
  const CZelvaneView* view = GetView();
  const bool busy = g_bInProgress > 0 || (view != nullptr && view->IsDrawing());
  const CIdleHeapReturn::Duration wait = m_idleHeap.Due(CIdleHeapReturn::Clock::now(), busy);
  if (wait == CIdleHeapReturn::Duration::max()) return;
  if (wait > CIdleHeapReturn::Duration::zero()) {
    m_idleHeapTimer.StartOnce(static_cast<int>(wait.count()));
    return;
  }
  // The last one still runs (a very large heap): this change's free heap
  // is in its hands as well.
  if (!m_heapThreadDone) return;
  JoinHeapReturn();
  m_heapThreadDone = false;
  m_heapThread = std::thread([this] {
    const size_t free = FreeHeapBytes();
    const auto start = std::chrono::steady_clock::now();
    if (free >= kHeapReturnLeast) ReturnFreeHeap();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    {
      const std::lock_guard<std::mutex> lock(m_heapMutex);
      ++m_heapReturns.checks;
      if (free >= kHeapReturnLeast) {
        ++m_heapReturns.returns;
        m_heapReturns.lastMs = ms;
        m_heapReturns.longestMs = std::max(m_heapReturns.longestMs, ms);
      }
    }
    m_heapThreadDone = true;
  });
}

void CZelvaneApp::JoinHeapReturn() {
  if (m_heapThread.joinable()) m_heapThread.join();
}

CZelvaneApp::tagHEAP_RETURNS CZelvaneApp::GetHeapReturns() const {
  const std::lock_guard<std::mutex> lock(m_heapMutex);
  tagHEAP_RETURNS r = m_heapReturns;
  r.pending = m_idleHeap.IsArmed() || !m_heapThreadDone;
  return r;
}

// ---------------------------------------------------------------------------
// Start-up steps of the toolkit

void CZelvaneApp::LoadRecentFiles(int count) {
  // Ten recent files, numbered from the first recent-file command.
  m_recentCount = count;
  m_docManager->Initialize();
  m_docManager->SetMaxDocsOpen(1);
  wxFileHistory* history = m_docManager->GetFileHistory();
  m_config->SetPath("/Recent File List");
  history->Load(*m_config);
  m_config->SetPath("/");
}

bool CZelvaneApp::CreateDocTemplate() {
  m_template = new wxDocTemplate(m_docManager, WxString(AFX_IDS_APP_TITLE), "*.zvx", wxString(), "zvx",
                                 "Zelvane.Document", "Zelvane Document", CLASSINFO(CZelvaneWxDoc),
                                 CLASSINFO(CZelvaneWxView));
  return m_template != nullptr;
}

void CZelvaneApp::UseLanguage(const std::string& code) {
  if (code.empty() || code == "en") return;
  // The toolkit's own texts (its dialogs' titles and buttons) from its
  // catalogues for the language, which come with the toolkit.
  auto* translations = new wxTranslations;
  translations->SetLanguage(Wx(code));
  translations->AddStdCatalog();
  wxTranslations::Set(translations);
  // The widgets' own texts (key names of the menus' accelerators) follow
  // the messages' locale, when the system has one for the language; the
  // numbers' locale stays as it is.
  static const char* const kLocales[][2] = {
      {"de", "de_DE"}, {"fr", "fr_FR"}, {"it", "it_IT"}, {"ja", "ja_JP"}, {"zh_CN", "zh_CN"}};
  for (const auto& [language, locale] : kLocales) {
    if (code != language) continue;
    for (const char* suffix : {".UTF-8", ".utf8"})
      if (std::setlocale(LC_MESSAGES, (std::string(locale) + suffix).c_str()) != nullptr) return;
  }
}

void CZelvaneApp::RegisterFileType() {
  const std::string dataHome = EditorRes::DefaultDataHome();
  const EditorRes::DesktopInstall result = EditorRes::InstallDesktopFiles(dataHome, m_exePath);
  if (result.changed) EditorRes::RefreshDesktopDatabases(dataHome);
}

bool CZelvaneApp::ProcessShellCommand(const std::string& file) {
  CSplashWnd::SetEnabled(m_core.m_bSplash != FALSE);
  m_frame = new CMainFrame(m_docManager, m_store.get(), GetPelorix() != nullptr);
  SetTopWindow(m_frame);
  // Shown before the view's window makes it real: the toolkit then learns
  // the window manager's frame first and keeps the placement's outer size,
  // which it grows by that frame otherwise.
  m_frame->Show();
  wxDocument* doc = m_docManager->CreateDocument(wxString(), wxDOC_NEW);
  if (doc == nullptr) return false;
  if (!file.empty()) {
    // Opened once the event loop runs, so that its progress shows; a file
    // that cannot be opened ends the program as a failed start does.
    m_pendingFile = file;
    CallAfter([this] {
      const std::string f = m_pendingFile;
      m_pendingFile.clear();
      if (OpenDocumentFile(f) || m_frame == nullptr) return;
      // The failed start ends as a failure, after its message was read.
      m_startFailed = true;
      m_frame->Close(true);
    });
  }
  return true;
}

void CZelvaneApp::ShowMainWindow() {
  m_frame->Show();
  m_frame->Update();
  // Once the main window is on the screen, over it.
  CallAfter([this] { CSplashWnd::ShowOnce(m_frame); });
}

// ---------------------------------------------------------------------------

CZelvaneWxDoc* CZelvaneApp::GetWxDoc() const {
  if (m_docManager == nullptr) return nullptr;
  const wxList& docs = m_docManager->GetDocuments();
  return docs.empty() ? nullptr : wxDynamicCast(docs.GetFirst()->GetData(), CZelvaneWxDoc);
}

CZelvaneDoc* CZelvaneApp::GetZelvaneDoc() const {
  CZelvaneWxDoc* doc = GetWxDoc();
  return doc ? doc->GetDoc() : nullptr;
}

CZelvaneView* CZelvaneApp::GetView() const {
  CZelvaneWxDoc* doc = GetWxDoc();
  auto* view = doc ? wxDynamicCast(doc->GetFirstView(), CZelvaneWxView) : nullptr;
  return view ? view->GetViewWindow() : nullptr;
}

BOOL CZelvaneApp::OpenDocumentFile(const std::string& path) {
  CZelvaneWxDoc* doc = GetWxDoc();
  if (doc == nullptr) return FALSE;
  wxFileName name(Wx(path));
  name.MakeAbsolute();
  const wxString full = name.GetFullPath();
  // What cannot be opened at all costs the open document nothing.
  if (!CZelvaneDoc::CheckOpenable(Std(full))) return FALSE;
  if (!doc->OnSaveModified()) return FALSE;
  doc->OnNewDocument();
  return doc->OnOpenDocument(full) ? TRUE : FALSE;
}

void CZelvaneApp::AddToRecentFileList(const std::string& path) {
  if (wxFileHistory* history = m_docManager ? m_docManager->GetFileHistory() : nullptr) history->AddFileToHistory(Wx(path));
  if (m_frame) m_frame->RefreshRecentFiles();
}

void CZelvaneApp::OnFileNew(wxCommandEvent&) {
  CZelvaneWxDoc* doc = GetWxDoc();
  if (doc != nullptr && doc->OnSaveModified()) doc->OnNewDocument();
}

void CZelvaneApp::OnFileOpen(wxCommandEvent&) {
  wxFileDialog dialog(m_frame, WxString(AFX_IDS_OPENFILE), wxString(), wxString(),
                      FileDialogWildcard(OpenFileFilter(GetPelorix() != nullptr)), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  if (dialog.ShowModal() != wxID_OK) return;
  OpenDocumentFile(Std(dialog.GetPath()));
}

void CZelvaneApp::OnFileSave(wxCommandEvent&) {
  if (CZelvaneWxDoc* doc = GetWxDoc()) doc->Save();
}

void CZelvaneApp::OnFileSaveAs(wxCommandEvent&) {
  if (CZelvaneWxDoc* doc = GetWxDoc()) doc->SaveAs();
}

void CZelvaneApp::OnAppAbout(wxCommandEvent&) {
  CAboutDlg dialog(m_frame);
  dialog.ShowModal();
}

void CZelvaneApp::OnAppPreference(wxCommandEvent&) {
  CPrefDlg dialog(m_frame);
  tagPREFERENCE& prefs = GetPreference();
  dialog.unit = prefs.unit;
  dialog.maxUndoCount = prefs.maxUndoCount;
  if (dialog.ShowModal() != wxID_OK) return;
  if (dialog.unit != prefs.unit) {
    prefs.unit = dialog.unit;
    if (m_frame != nullptr) {
      wxCommandEvent cmd(wxEVT_MENU, WxId(ID_UNIT_CHANGED));
      if (CZelvaneView* view = GetView()) view->GetEventHandler()->ProcessEvent(cmd);
    }
  }
  prefs.maxUndoCount = dialog.maxUndoCount;
  if (CZelvaneDoc* doc = GetZelvaneDoc()) doc->GetUndoMgr().SetLimit(prefs.maxUndoCount);
}

void CZelvaneApp::OnHelp(wxCommandEvent&) {
  const std::string book = HelpBookPath(m_exePath);
  if (!wxFileName::FileExists(Wx(book))) return;
  if (!m_help) {
    // The book is a zip archive.
    static bool archives = false;
    if (!archives) wxFileSystem::AddHandler(new wxArchiveFSHandler);
    archives = true;
    m_help = std::make_unique<CHelpController>(wxHF_DEFAULT_STYLE, m_frame);
    if (!m_help->AddBook(wxFileName(Wx(book)))) {
      m_help.reset();
      return;
    }
  }
  m_help->DisplayContents();
}

void CZelvaneApp::OnAppExit(wxCommandEvent&) {
  if (m_frame != nullptr) m_frame->Close();
}
