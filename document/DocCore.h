#pragma once
// The framework-free part of a document: its views (as observers), the
// update hints sent to them, the modified flag, and the two scope guards
// that every edit and file operation uses (drawing off, busy cursor).
//
// The editor's wxDocument / wxView adapters implement IDocObserver; tests
// install recording observers. Nothing here depends on wx.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Types.h"

class C3DObject;

// The objects changed by an edit, sent with HINT_OBJ_CHANGED. Owned by the
// sender; valid only during the call.
using CObjectArray = std::vector<C3DObject*>;

// Update hints: the low word is the code, the high word HINT_DRAFT.
enum UPDATEHINT : uint32_t {
  HINT_INIT_VIEW = 0,
  HINT_MODEL_CHANGED = 1,
  HINT_ENGINE_CHANGED = 2,
  HINT_RECOMPILE = 3,
  HINT_REDRAW = 4,
  HINT_OVERLAY = 5,
  HINT_OBJLIST = 6,
  HINT_OBJ_ADDED = 7,
  HINT_OBJ_REMOVED = 8,
  HINT_OBJ_CHANGED = 9,
};
// Drawing during a drag, or a hint whose follow-up hints the sender issues
// itself.
constexpr uint32_t HINT_DRAFT = 0x10000;

constexpr uint32_t HintCode(uint32_t hint) { return hint & 0xFFFF; }
constexpr bool IsDraftHint(uint32_t hint) { return (hint & HINT_DRAFT) != 0; }

// A view of the document as the core sees it.
class IDocObserver {
 public:
  virtual ~IDocObserver() = default;
  // One update hint. `objects` is non-null only for HINT_OBJ_CHANGED.
  virtual void OnUpdate(IDocObserver* sender, uint32_t hint, const CObjectArray* objects) = 0;
  // Switches the view's drawing on or off.
  virtual void EnableDraw(BOOL enable) = 0;
  // The busy flag read by the view's cursor handling; the view shows the
  // matching cursor at once.
  virtual void SetBusy(BOOL busy) = 0;
  // The modified flag changed (the frame's title shows it).
  virtual void OnModifiedChanged(BOOL modified) {}
  // The document's path or title changed (the frame's title and the object
  // list follow it).
  virtual void OnPathNameChanged() {}
  // A long edit is about to replace these objects' meshes: the view lets go
  // of their display data now, keeps showing its last picture meanwhile,
  // and makes the display anew with the hints that end the edit (for
  // objects left as they were, HINT_OBJ_ADDED makes what is missing).
  // TRUE when it let go of anything.
  virtual BOOL ReleaseDisplay(const CObjectArray& objects) { return FALSE; }
};

// The application's list of recently used files, as documents add to it.
class IRecentFileList {
 public:
  virtual ~IRecentFileList() = default;
  virtual void AddToRecentFileList(const std::string& path) = 0;
};

// The framework part of a document: the list of views and the modified
// flag. The first attached observer is the document's first view.
class CDocument {
 public:
  CDocument() = default;
  virtual ~CDocument() = default;
  CDocument(const CDocument&) = delete;
  CDocument& operator=(const CDocument&) = delete;

  void AddView(IDocObserver* view);
  void RemoveView(IDocObserver* view);
  IDocObserver* GetFirstView() const { return m_views.empty() ? nullptr : m_views.front(); }

  // Sends the hint to every view but the sender, after the document itself
  // has seen it (OnUpdateHint).
  void UpdateAllViews(IDocObserver* sender, uint32_t hint, const CObjectArray* objects = nullptr);

  BOOL IsModified() const { return m_modified; }
  void SetModifiedFlag(BOOL modified = TRUE);

  // Switches the first view's drawing; nothing without a view.
  void EnableViewDraw(BOOL enable);
  // Every view lets go of the objects' display data (see IDocObserver);
  // TRUE when any let go of anything.
  BOOL ReleaseViewDisplay(const CObjectArray& objects);

  virtual void DeleteContents() {}
  // Empties the document for New.
  virtual BOOL OnNewDocument();

  // The file the document is bound to (empty: none) and its title, the
  // file's name ("Untitled" without a file).
  const std::string& GetPathName() const { return m_strPathName; }
  const std::string& GetTitle() const { return m_strTitle; }
  void SetTitle(const std::string& title);
  // Binds the document to `path`: its title becomes the file's name, and
  // with `addToMRU` the path enters the recent-file list.
  virtual void SetPathName(const std::string& path, BOOL addToMRU = TRUE);
  // Unbinds the document from its file; the title becomes "Untitled".
  void ClearPathName();
  // The list that SetPathName adds to (none: nothing is added).
  void SetRecentFileList(IRecentFileList* list) { m_pRecentFiles = list; }

 protected:
  // Every hint passes here before the views get it, whoever sends it.
  virtual void OnUpdateHint(uint32_t hint) {}

 private:
  void NotifyPathNameChanged();

  std::vector<IDocObserver*> m_views;
  BOOL m_modified = FALSE;
  std::string m_strPathName;
  std::string m_strTitle;
  IRecentFileList* m_pRecentFiles = nullptr;
};

// Drawing of the first view is off for the lifetime of the guard.
class CDrawDisabler {
 public:
  explicit CDrawDisabler(CDocument* doc);
  virtual ~CDrawDisabler();
  CDrawDisabler(const CDrawDisabler&) = delete;
  CDrawDisabler& operator=(const CDrawDisabler&) = delete;

 private:
  CDocument* m_doc;
};

// The wait cursor shows in the first view for the lifetime of the guard.
class CHourglass {
 public:
  explicit CHourglass(CDocument* doc);
  virtual ~CHourglass();
  CHourglass(const CHourglass&) = delete;
  CHourglass& operator=(const CHourglass&) = delete;

 private:
  IDocObserver* m_view;
};
