/*
 * Keeps the document's list of observer views and notifies them of update hints, modified-flag
 * changes, display release and path or title changes. Every notification walks a copy of the list,
 * so a view may attach or detach views during its callback. Drawing switches and the busy cursor
 * go only to the first view, and the two guard classes set them for the lifetime of a scope and
 * reset them when it ends.
 */
#include "DocCore.h"

#include <algorithm>

#include "platform/StringTable.h"

void CDocument::AddView(IDocObserver* view) {
  // Null and already attached views are ignored, so each view gets every hint once.
  if (view != nullptr && std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void CDocument::RemoveView(IDocObserver* view) { std::erase(m_views, view); }

void CDocument::UpdateAllViews(IDocObserver* sender, uint32_t hint, const CObjectArray* objects) {
  // The document sees the hint before any view does.
  OnUpdateHint(hint);
  // A view may detach itself while it handles the hint: walk a copy.
  std::vector<IDocObserver*> views = m_views;
  for (IDocObserver* v : views) {
    if (v != sender) v->OnUpdate(sender, hint, objects);
  }
}

void CDocument::SetModifiedFlag(BOOL modified) {
  // Any nonzero value becomes TRUE, so the comparison below catches a repeated set and views hear
  // only real changes.
  BOOL value = modified ? TRUE : FALSE;
  if (value == m_modified) return;
  m_modified = value;
  std::vector<IDocObserver*> views = m_views;
  for (IDocObserver* v : views) v->OnModifiedChanged(value);
}

void CDocument::EnableViewDraw(BOOL enable) {
  if (IDocObserver* view = GetFirstView()) view->EnableDraw(enable);
}

BOOL CDocument::ReleaseViewDisplay(const CObjectArray& objects) {
  if (objects.empty()) return FALSE;
  BOOL released = FALSE;
  std::vector<IDocObserver*> views = m_views;
  for (IDocObserver* v : views)
    if (v->ReleaseDisplay(objects)) released = TRUE;
  return released;
}

BOOL CDocument::OnNewDocument() {
  // Contents are cleared before the flag and the path are reset, so views notified of the path
  // change see the emptied document.
  DeleteContents();
  SetModifiedFlag(FALSE);
  ClearPathName();
  return TRUE;
}

void CDocument::NotifyPathNameChanged() {
  std::vector<IDocObserver*> views = m_views;
  for (IDocObserver* v : views) v->OnPathNameChanged();
}

void CDocument::SetTitle(const std::string& title) {
  m_strTitle = title;
  NotifyPathNameChanged();
}

void CDocument::SetPathName(const std::string& path, BOOL addToMRU) {
  m_strPathName = path;
  const size_t slash = path.rfind('/');
  // The title is the text after the last '/': "models/part.stl" gives "part.stl", and a path
  // without a slash is its own title.
  m_strTitle = slash == std::string::npos ? path : path.substr(slash + 1);
  if (addToMRU && m_pRecentFiles != nullptr) m_pRecentFiles->AddToRecentFileList(path);
  NotifyPathNameChanged();
}

void CDocument::ClearPathName() {
  m_strPathName.clear();
  m_strTitle = LoadString(AFX_IDS_UNTITLED);
  NotifyPathNameChanged();
}

CDrawDisabler::CDrawDisabler(CDocument* doc) : m_doc(doc) {
  if (m_doc != nullptr) m_doc->EnableViewDraw(FALSE);
}

CDrawDisabler::~CDrawDisabler() {
  if (m_doc != nullptr) m_doc->EnableViewDraw(TRUE);
}

// The first view is captured at construction, so the same view is reset on destruction even if the
// view list changes meanwhile.
CHourglass::CHourglass(CDocument* doc) : m_view(doc != nullptr ? doc->GetFirstView() : nullptr) {
  if (m_view != nullptr) m_view->SetBusy(TRUE);
}

CHourglass::~CHourglass() {
  if (m_view != nullptr) m_view->SetBusy(FALSE);
}
