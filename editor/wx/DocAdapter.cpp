#include "DocAdapter.h"

#include <wx/filename.h>

#include "App.h"
#include "DocFiles.h"
#include "MainFrame.h"
#include "WxSupport.h"
#include "ZelvaneView.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

wxIMPLEMENT_DYNAMIC_CLASS(CZelvaneWxDoc, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CZelvaneWxView, wxView);

CZelvaneWxDoc::CZelvaneWxDoc() : m_doc(std::make_unique<CZelvaneDoc>(wxGetApp().GetPreference())) {
  m_doc->DeleteContents();
}

CZelvaneWxDoc::~CZelvaneWxDoc() = default;

bool CZelvaneWxDoc::OnNewDocument() {
  m_doc->OnNewDocument();
  if (!wxDocument::OnNewDocument()) return false;
  SetTitle(WxString(AFX_IDS_UNTITLED));
  if (auto* view = wxDynamicCast(GetFirstView(), CZelvaneWxView); view && view->GetViewWindow())
    view->GetViewWindow()->OnInitialUpdate();
  return true;
}

bool CZelvaneWxDoc::OnOpenDocument(const wxString& filename) {
  const std::string path = Std(filename);
  if (!OpenDocumentFile(*m_doc, path)) {
    // Nothing of a failed open stays, and no path a Save could overwrite.
    SetFilename(wxString(), true);
    SetTitle(WxString(AFX_IDS_UNTITLED));
    if (auto* view = wxDynamicCast(GetFirstView(), CZelvaneWxView); view && view->GetViewWindow())
      view->GetViewWindow()->OnInitialUpdate();
    return false;
  }
  // A file of a format that is only read is saved under the native name.
  const std::string native = NativePathFor(path);
  SetFilename(Wx(native), true);
  SetTitle(wxFileName(Wx(native)).GetFullName());
  Modify(false);
  SetDocumentSaved(wxFileName(Wx(path)).GetExt().Lower() == "zvx");
  if (auto* view = wxDynamicCast(GetFirstView(), CZelvaneWxView); view && view->GetViewWindow())
    view->GetViewWindow()->OnInitialUpdate();
  return true;
}

bool CZelvaneWxDoc::OnSaveDocument(const wxString& filename) {
  wxString title = wxFileName(filename).GetName();
  if (!SaveDocumentFile(*m_doc, Std(filename), Std(title))) return false;
  Modify(false);
  SetFilename(filename, true);
  SetTitle(wxFileName(filename).GetFullName());
  SetDocumentSaved(true);
  m_doc->UpdateAllViews(nullptr, HINT_OBJLIST);
  return true;
}

bool CZelvaneWxDoc::OnSaveModified() {
  if (!IsModified()) return true;
  const wxString name = GetFilename().empty() ? GetTitle() : GetFilename();
  const int answer = AfxMessageBox(FormatStringId(IDS_FW_ASK_TO_SAVE, {Std(name)}), MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) return false;
  if (answer == IDNO) {
    Modify(false);
    return true;
  }
  return Save();
}

bool CZelvaneWxDoc::DeleteContents() {
  m_doc->DeleteContents();
  return true;
}

bool CZelvaneWxDoc::IsModified() const { return m_doc->IsModified(); }

void CZelvaneWxDoc::Modify(bool modified) {
  m_doc->SetModifiedFlag(modified ? TRUE : FALSE);
  wxDocument::Modify(modified);
}

std::string CZelvaneWxDoc::GetFileNameForList() const {
  return Std(GetFilename().empty() ? GetTitle() : GetFilename());
}

// ---------------------------------------------------------------------------

bool CZelvaneWxView::OnCreate(wxDocument* doc, long flags) {
  if (!wxView::OnCreate(doc, flags)) return false;
  CMainFrame* frame = wxGetApp().GetMainFrame();
  if (frame == nullptr) return false;
  SetFrame(frame);
  auto* zdoc = static_cast<CZelvaneWxDoc*>(doc);
  m_window = new CZelvaneView(frame, zdoc->GetDoc());
  frame->SetViewWindow(m_window);
  Activate(true);
  return true;
}

bool CZelvaneWxView::OnClose(bool deleteWindow) {
  if (!wxView::OnClose(deleteWindow)) return false;
  Activate(false);
  if (deleteWindow && m_window != nullptr) {
    if (CMainFrame* frame = wxGetApp().GetMainFrame()) frame->SetViewWindow(nullptr);
    m_window->Destroy();
    m_window = nullptr;
  }
  return true;
}

void CZelvaneWxView::OnUpdate(wxView*, wxObject*) {
  // The frame's title follows the document's name and modified flag.
  if (CMainFrame* frame = wxGetApp().GetMainFrame()) {
    wxString title = GetDocument()->GetUserReadableName();
    if (GetDocument()->IsModified()) title += "*";
    frame->SetTitle(title + " - " + WxString(AFX_IDS_APP_TITLE));
  }
}
