#include "fileio/Import.h"

#include <climits>
#include <memory>
#include <new>

#include "base/FileHelpers.h"
#include "document/ObjManager.h"
#include "fileio/FaceSoup.h"
#include "base/Progress.h"
#include "mesh/3DObject.h"
#include "platform/Messages.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"

CImport::CImport(const tagPREFERENCE& preferences) : m_prefs(preferences) {}

CImport::~CImport() = default;

void CImport::ReadHeader(CArchive&, tagIMPORT_OPTION&, int* objectCount) { *objectCount = -1; }

C3DObject* CImport::NewObject() const { return C3DObject::Create(m_prefs); }

C3DObject* CImport::ObjectFromSoup(CFaceSoup& soup, BOOL keepUnusedVertices, const tagIMPORT_OPTION& option) {
  if (soup.GetFaceCount() == 0) return nullptr;
  std::unique_ptr<C3DObject> object(NewObject());
  // The colours come first, while the object has no facet: the weld makes
  // each facet in the face colour, where setting it afterwards would walk
  // millions of facets after the weld's last look for the user's cancel.
  object->SetForeColor(option.foreColor);
  object->SetFaceColor(option.faceColor);
  if (!soup.MoveInto(*object, keepUnusedVertices, m_pProgress)) ThrowCancelled();
  return object.release();
}

int64_t CImport::BytesLeft() const {
  int64_t left = m_fileLength - m_bytesRead + (m_pushback >= 0 ? 1 : 0);
  return left > 0 ? left : 0;
}

void CImport::CheckCountOrBadFormat(int64_t count, int64_t itemBytes) const {
  if (count < 0) ThrowBadFormat();
  if (itemBytes > 0 && count > BytesLeft() / itemBytes) ThrowBadFormat();
}

std::string CImport::ReadCString(CArchive& ar) {
  int64_t length = GetByte(ar);
  if (length == 0xFF) {
    length = GetByte(ar);
    length |= GetByte(ar) << 8;
    // 0xFFFE would announce a wide-character string, never written here.
    if (length == 0xFFFE) ThrowBadFormat();
    if (length == 0xFFFF) {
      length = 0;
      for (int k = 0; k < 4; ++k) length |= static_cast<int64_t>(GetByte(ar)) << (8 * k);
    }
  }
  // A text that runs past the end: the file ends within it.
  if (length > BytesLeft()) ar.ThrowEndOfFile();
  std::string text(static_cast<size_t>(length), '\0');
  if (length > 0 && Read(ar, text.data(), text.size()) != text.size()) ar.ThrowEndOfFile();
  return text;
}

BOOL CImport::ReportProgress(int64_t bytes) {
  if (m_pProgress == nullptr) return TRUE;
  if (m_pProgress->SetPos(static_cast<int>(bytes >> m_progressShift)) && !m_pProgress->PollCancel()) return TRUE;
  m_cancelled = true;
  return FALSE;
}

BOOL CImport::ReportBlockProgress(int64_t bytes) {
  if (m_pProgress == nullptr) return TRUE;
  const int before = m_pProgress->GetPosition();
  if (!ReportProgress(bytes)) return FALSE;
  // A position that moved has just been looked at.
  if (m_pProgress->GetPosition() != before || !m_pProgress->PollCancelNow()) return TRUE;
  m_cancelled = true;
  return FALSE;
}

BOOL CImport::KeepProgressAlive() {
  if (m_pProgress == nullptr) return TRUE;
  return m_pProgress->CheckCancel() ? FALSE : TRUE;
}

std::string CImport::ObjectNameFromPath(const std::string& path) {
  std::string name = GetFileNamePart(path);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

std::string CImport::FileForUser(const CArchive& ar) {
  const std::string name = ar.GetFileName();
  return name.empty() ? LoadString(IDS_FW_UNNAMED_FILE) : name;
}

void CImport::TellNothing(const CArchive& ar, UINT textId) {
  m_toldNothing = true;
  AfxMessageBox(FormatStringId(textId, {FileForUser(ar)}), MB_ICONINFORMATION);
}

void CImport::TellNothingAdded(const CArchive& ar, bool leftOut) {
  TellNothing(ar, leftOut ? IDS_NOTHING_KEPT : IDS_NOTHING_READ);
}

void CImport::TellFacesLeftOut(const CArchive& ar, int64_t nonFinite, int64_t degenerate) {
  if (nonFinite > 0)
    AfxMessageBox(FormatStringId(IDS_FACES_NOT_FINITE, {FileForUser(ar), std::to_string(nonFinite)}), MB_ICONWARNING);
  if (degenerate > 0)
    AfxMessageBox(FormatStringId(IDS_FACETS_DEGENERATE, {FileForUser(ar), std::to_string(degenerate)}),
                  MB_ICONWARNING);
  if (nonFinite > 0 || degenerate > 0) m_toldLeftOut = true;
}

void CImport::TellBadLine(const CArchive& ar, int64_t line, bool kept, bool leftOut) {
  const std::string file = FileForUser(ar), number = std::to_string(line);
  if (kept) {
    AfxMessageBox(FormatStringId(IDS_READ_UP_TO_LINE, {file, number}), MB_ICONWARNING);
    return;
  }
  m_toldNothing = true;
  AfxMessageBox(FormatStringId(leftOut ? IDS_NOTHING_KEPT_UP_TO_LINE : IDS_NOTHING_READ_UP_TO_LINE, {file, number}),
                MB_ICONWARNING);
}

void CImport::TellLeftOut(const CArchive&) {}

bool CImport::IsAdded(const C3DObject*) const { return true; }

UINT CImport::CountEndText(COUNT_END, bool) const { return 0; }

std::string CImport::CountEndRecord() const { return std::to_string(m_recordsRead + 1); }

std::string CImport::CountEndDetail() const { return {}; }

void CImport::TellCountEnd(const CArchive& ar, int added) {
  if (m_countEnd == COUNT_MET) return;
  const UINT text = CountEndText(m_countEnd, added > 0);
  if (text == 0) return;
  // What was read stays, and is not what the file holds.
  if (added > 0)
    m_readInPart = true;
  else
    m_toldNothing = true;
  AfxMessageBox(FormatStringId(text, {FileForUser(ar), std::to_string(m_headerCount), CountEndRecord(),
                                      std::to_string(added), CountEndDetail()}),
                MB_ICONWARNING);
}

void CImport::NameNewObjects(C3DObjManager* model, int firstIndex, const std::string& name) {
  const int added = model->GetObjCount() - firstIndex;
  if (added <= 0) return;
  for (int i = 0; i < added; ++i) {
    C3DObject* object = model->GetObjAt(firstIndex + i);
    object->m_name.name = added == 1 ? name : name + FormatC("-%d", i);
  }
}

void CImport::NameFile(CArchiveException& e, const CArchive& ar) {
  // A reader's own failures are thrown without the file; the report names
  // the file the user chose, as the end of the file does.
  if (e.m_strFileName.empty()) e.m_strFileName = ar.GetFileName();
}

void CImport::ReadObjects(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option, int count) {
  m_headerCount = count;
  BOOL stop = FALSE;
  while (!stop && (count < 0 || m_recordsRead < count)) {
    if (AtEnd()) {
      if (count >= 0) m_countEnd = COUNT_DATA_END;
      return;
    }
    std::unique_ptr<C3DObject> object;
    try {
      object.reset(ReadObject(ar, option, &stop));
    } catch (CArchiveException& e) {
      // A counted file that ends within a record was cut short there, and
      // one whose record does not read is damaged there: the whole records
      // before it stay, as when the file ends between records or the next
      // one does not begin as a record. So they do for a reader of whole
      // records.
      if (count < 0 && !m_wholeRecords) throw;
      if (e.m_cause == CArchiveException::endOfFile)
        m_countEnd = COUNT_DATA_END;
      else if (e.m_cause == CArchiveException::badFormat)
        m_countEnd = COUNT_BAD_RECORD;
      else
        throw;
      return;
    }
    if (!object) {
      if (count >= 0 && !m_cancelled) m_countEnd = COUNT_BAD_RECORD;
      return;
    }
    ++m_recordsRead;
    // A counted file may hold records without vertices; they are dropped.
    if (count >= 0 && object->m_pVertices->GetSize() == 0) continue;
    model->AddObj(object.get());
    object.release();
  }
  // Nothing follows the counted records in a file as written: bytes after
  // them are records the count lost (a damaged count, or a record that
  // reads short).
  if (count >= 0 && !stop && !AtEnd()) m_countEnd = COUNT_MORE_DATA;
}

BOOL CImport::Import(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option) {
  m_readInPart = false;
  m_toldNothing = false;
  m_toldLeftOut = false;
  m_countEnd = COUNT_MET;
  m_recordsRead = 0;
  m_headerCount = -1;
  const int first = model->GetObjCount();
  const BOOL read = ReadFile(ar, model, option);
  if (m_cancelled) return FALSE;
  TellLeftOut(ar);
  if (!read) return FALSE;
  int added = 0;
  for (int i = first; i < model->GetObjCount(); ++i) added += IsAdded(model->GetObjAt(i)) ? 1 : 0;
  TellCountEnd(ar, added);
  if (added > 0) return TRUE;
  // A file that counts its records and holds them all, none of them an
  // object (a document saved without any), is read whole.
  if (m_headerCount >= 0 && m_countEnd == COUNT_MET) return TRUE;
  // Nothing to add is no success: an Open leaves no document of the file.
  if (!m_toldNothing) TellNothingAdded(ar, m_toldLeftOut || model->GetObjCount() > first);
  return FALSE;
}

BOOL CImport::ReadFile(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option) {
  BeginReading(ar);
  m_cancelled = false;
  if (m_fileLength == 0) return FALSE;
  const int first = model->GetObjCount();

  m_progressShift = 0;
  while ((m_fileLength >> m_progressShift) > INT_MAX) ++m_progressShift;
  CProgress progress;
  progress.Begin(option.caption, 0, 100, 1, static_cast<int>(m_fileLength >> m_progressShift), TRUE);
  m_pProgress = &progress;

  BOOL result = TRUE;
  try {
    int count = -1;
    ReadHeader(ar, option, &count);
    ReadObjects(ar, model, option, count);
    // A Cancel pressed after the reader's last look is answered too, as
    // any other: nothing of the file stays. (One the reader took already
    // has had its answer.)
    if (!progress.WasCancelled() && !KeepProgressAlive()) m_cancelled = true;
  } catch (CImportException& e) {
    // The user's cancel is no failure to report.
    if (e.m_code == CImportException::IMPORTEXC_CANCELLED) {
      m_cancelled = true;
    } else {
      NameFile(e, ar);
      e.ReportError();
    }
    result = FALSE;
  } catch (CArchiveException& e) {
    NameFile(e, ar);
    e.ReportError();
    result = FALSE;
  } catch (const CException& e) {
    e.ReportError();
    result = FALSE;
  } catch (const std::bad_alloc&) {
    CMemoryException().ReportError();
    result = FALSE;
  }
  if (m_cancelled) {
    // A cancelled read leaves nothing of the file behind.
    while (model->GetObjCount() > first) {
      C3DObject* object = model->GetObjAt(model->GetObjCount() - 1);
      model->RemoveObjAt(model->GetObjCount() - 1);
      C3DObject::Delete(object);
    }
    result = FALSE;
  }
  progress.End();
  m_pProgress = nullptr;
  return result;
}
