/*
 * Wraps the editor's CZelvaneDoc in the toolkit's document/view pair. Each file operation goes to
 * the inner document first, and TakePathName then copies its path and title into the toolkit
 * document. The modified flag is written to both documents but read only from the inner one. After
 * a new or opened document, the first view's editor window gets OnInitialUpdate. The view puts a
 * CZelvaneView into the main frame and keeps the frame's title in step with the document's name
 * and modified flag.
 */
#include "DocAdapter.h"

#include <wx/filename.h>

#include "App.h"
#include "MainFrame.h"
#include "WxSupport.h"
#include "ViewCommands.h"
#include "ZelvaneView.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"

wxIMPLEMENT_DYNAMIC_CLASS(CZelvaneWxDoc, wxDocument);
wxIMPLEMENT_DYNAMIC_CLASS(CZelvaneWxView, wxView);

// The inner document is built with the application's preferences, emptied, and given the
// application as its recent-file list before any file is opened.
CZelvaneWxDoc::CZelvaneWxDoc() : m_doc(std::make_unique<CZelvaneDoc>(wxGetApp().GetPreference())) {
  m_doc->DeleteContents();
  m_doc->SetRecentFileList(&wxGetApp());
}

CZelvaneWxDoc::~CZelvaneWxDoc() = default;

// The inner document is reset first, so TakePathName copies the new document's name. When the
// toolkit's own step fails, the views are not refreshed.
bool CZelvaneWxDoc::OnNewDocument() {
  m_doc->OnNewDocument();
  if (!wxDocument::OnNewDocument()) return false;
  TakePathName();
  // The window is checked because a view may exist before OnCreate has made its window, or may
  // have failed to make it.
  if (auto* view = wxDynamicCast(GetFirstView(), CZelvaneWxView); view && view->GetViewWindow())
    view->GetViewWindow()->OnInitialUpdate();
  return true;
}

void CZelvaneWxDoc::TakePathName() {
  SetFilename(Wx(m_doc->GetPathName()), true);
  SetTitle(Wx(m_doc->GetTitle()));
  UpdateAllViews();
}

bool CZelvaneWxDoc::OnOpenDocument(const wxString& filename) {
  const std::string path = Std(filename);
  if (!m_doc->OnOpenDocument(path)) {
    // The document is empty and bound to no file: no Save can overwrite a
    // file with what was read of another.
    TakePathName();
    if (auto* view = wxDynamicCast(GetFirstView(), CZelvaneWxView); view && view->GetViewWindow())
      view->GetViewWindow()->OnInitialUpdate();
    return false;
  }
  // A file of a format that is only read is saved under the native name.
  m_doc->SetPathName(path, TRUE);
  TakePathName();
  // A native file read only in part is not what the document holds: Save
  // asks for the file by name (the chooser asks again before replacing
  // one), as it does for the files of the formats that are only read.
  const bool inPart = m_doc->WasOpenedInPart() != FALSE;
  Modify(inPart);
  // Only a complete file with the .zvx extension counts as saved. A .vmr or .stl file is read but
  // not counted, so the toolkit's Save goes through SaveAs. For example, "part.STL" gives "stl",
  // so the user is asked for a name.
  SetDocumentSaved(!inPart && wxFileName(filename).GetExt().Lower() == "zvx");
  if (auto* view = wxDynamicCast(GetFirstView(), CZelvaneWxView); view && view->GetViewWindow())
    view->GetViewWindow()->OnInitialUpdate();
  return true;
}

// Uses the application's file chooser in place of the toolkit's own. A description "Zelvane" with
// pattern "*.zvx" gives the filter "Zelvane (*.zvx)|*.zvx||". The current file name is offered
// first, and a cancelled chooser returns false with nothing written.
bool CZelvaneWxDoc::SaveAs() {
  wxDocTemplate* docTemplate = GetDocumentTemplate();
  if (docTemplate == nullptr) return false;
  const std::string pattern = Std(docTemplate->GetFileFilter());
  const std::string filter = Std(docTemplate->GetDescription()) + " (" + pattern + ")|" + pattern + "||";
  std::string path;
  if (!GetFileDialogs().AskSavePath(GetDocumentWindow(), Std(_("Save As")), filter,
                                    Std(docTemplate->GetDefaultExtension()), Std(GetFilename()), path))
    return false;
  const wxString filename = Wx(path);
  if (!OnSaveDocument(filename)) return false;
  // Sets the title after OnSaveDocument, replacing the title TakePathName gave with the file name
  // taken from the chosen path.
  SetTitle(wxFileNameFromPath(filename));
  SetFilename(filename, true);
  // Only files that match the template go into the history.
  if (docTemplate->FileMatchesTemplate(filename)) GetDocumentManager()->AddFileToHistory(filename);
  return true;
}

// If the inner save fails, nothing changes here. On success the document is bound to the new path
// and marked saved. The HINT_OBJLIST update lets the object list's root show the new name from
// GetFileNameForList.
bool CZelvaneWxDoc::OnSaveDocument(const wxString& filename) {
  if (!m_doc->OnSaveDocument(Std(filename))) return false;
  Modify(false);
  m_doc->SetPathName(Std(filename), TRUE);
  TakePathName();
  SetDocumentSaved(true);
  m_doc->UpdateAllViews(nullptr, HINT_OBJLIST);
  return true;
}

bool CZelvaneWxDoc::OnSaveModified() {
  if (!IsModified()) return true;
  // A document with no file is named by its title.
  const wxString name = GetFilename().empty() ? GetTitle() : GetFilename();
  const int answer = AfxMessageBox(FormatStringId(IDS_FW_ASK_TO_SAVE, {Std(name)}), MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) return false;
  // Answering No clears the flag, so the same close does not ask again.
  if (answer == IDNO) {
    Modify(false);
    return true;
  }
  // Save may go through SaveAs. Cancelling there returns false, which keeps the document open.
  return Save();
}

bool CZelvaneWxDoc::DeleteContents() {
  m_doc->DeleteContents();
  return true;
}

bool CZelvaneWxDoc::IsModified() const { return m_doc->IsModified(); }

// Both flags are set together so that the toolkit and the inner document agree.
void CZelvaneWxDoc::Modify(bool modified) {
  m_doc->SetModifiedFlag(modified ? TRUE : FALSE);
  wxDocument::Modify(modified);
}

std::string CZelvaneWxDoc::GetFileNameForList() const {
  return Std(GetFilename().empty() ? GetTitle() : GetFilename());
}

// ---------------------------------------------------------------------------

bool CZelvaneWxView::OnCreate(wxDocument* doc, long flags) {
  // Fails when there is no main frame. The editor window is parented to the main frame and
  // installed as its view window. It is destroyed only in OnClose.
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
  // The frame's pointer to the window is cleared before the window is destroyed, so the frame
  // never keeps a destroyed window.
  if (deleteWindow && m_window != nullptr) {
    if (CMainFrame* frame = wxGetApp().GetMainFrame()) frame->SetViewWindow(nullptr);
    m_window->Destroy();
    m_window = nullptr;
  }
  return true;
}

// Replaces the toolkit's own title update with OnUpdate, so the title keeps the program's name.
void CZelvaneWxView::OnChangeFilename() { OnUpdate(nullptr, nullptr); }

void CZelvaneWxView::OnUpdate(wxView*, wxObject*) {
  // The frame's title follows the document's name and modified flag.
  if (CMainFrame* frame = wxGetApp().GetMainFrame(); frame != nullptr && GetDocument() != nullptr) {
    wxString title = GetDocument()->GetUserReadableName();
    if (GetDocument()->IsModified()) title += "*";
    // For a modified "model.zvx" this gives "model.zvx* - " followed by the application title.
    frame->SetTitle(title + " - " + WxString(AFX_IDS_APP_TITLE));
  }
}
