#pragma once
// The toolkit's document and view over the editor's own: the wxDocument
// owns the framework-free CZelvaneDoc and forwards file operations and the
// modified flag to it; the wxView puts the editor view's window into the
// main frame and registers it with the document as its view.

#include <wx/docview.h>

#include <memory>

#include "document/ZelvaneDoc.h"

class CZelvaneView;

class CZelvaneWxDoc : public wxDocument {
 public:
  CZelvaneWxDoc();
  ~CZelvaneWxDoc() override;

  CZelvaneDoc* GetDoc() const { return m_doc.get(); }

  bool OnNewDocument() override;
  bool OnOpenDocument(const wxString& filename) override;
  bool OnSaveDocument(const wxString& filename) override;
  bool OnSaveModified() override;
  bool DeleteContents() override;
  bool IsModified() const override;
  void Modify(bool modified) override;

  // The file name shown as the object list's root.
  std::string GetFileNameForList() const;

 private:
  // The document's file and title, as the editor's document has them.
  void TakePathName();

  std::unique_ptr<CZelvaneDoc> m_doc;

  wxDECLARE_DYNAMIC_CLASS(CZelvaneWxDoc);
};

class CZelvaneWxView : public wxView {
 public:
  CZelvaneWxView() = default;
  bool OnCreate(wxDocument* doc, long flags) override;
  bool OnClose(bool deleteWindow) override;
  void OnDraw(wxDC*) override {}
  void OnUpdate(wxView* sender, wxObject* hint) override;
  // Save As names the document anew: the title keeps the program's name.
  void OnChangeFilename() override;
  CZelvaneView* GetViewWindow() const { return m_window; }

 private:
  CZelvaneView* m_window = nullptr;

  wxDECLARE_DYNAMIC_CLASS(CZelvaneWxView);
};
