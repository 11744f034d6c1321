#include "fileio/ZelvaneFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "document/ObjManager.h"
#include "mesh/3DObject.h"
#include "platform/Archive.h"
#include "platform/Messages.h"
#include "platform/StringTable.h"
#include "platform/Utf8.h"

using namespace ZelvaneFile;

namespace {

// Vertices are reported to the progress in batches of this many.
constexpr int kProgressBatch = 1024;

void WriteTag(CArchive& ar, uint32_t tag) { ar << tag; }

// Whether a name read from a file can stand in a message: not empty, whole
// UTF-8 and no control character (a damaged length reads bytes of the
// fields after it as a name).
bool IsShowableName(const std::string& name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size();) {
    const char32_t code = DecodeUtf8(name, i);
    if (code == kNotUtf8 || code < 0x20 || (code >= 0x7F && code < 0xA0)) return false;
  }
  return true;
}

// How many of the four bytes of `value` are in place as the object tag's.
int TagBytesInPlace(uint32_t value) {
  int same = 0;
  for (int k = 0; k < 4; ++k) same += ((value ^ kObjectTag) >> (8 * k) & 0xFF) == 0 ? 1 : 0;
  return same;
}

// A name as messages show it: a long one keeps its first characters and
// ends in an ellipsis. `name` is whole UTF-8 (IsShowableName).
std::string ShortenedName(const std::string& name) {
  constexpr size_t kShown = 40;  // characters, the ellipsis included
  size_t characters = 0, cut = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;  // within a character
    if (characters == kShown - 1) cut = i;
    if (++characters > kShown) return name.substr(0, cut) + "\u2026";
  }
  return name;
}

}  // namespace

// ---------------------------------------------------------------------------
// Writing

BOOL CExportZelvane::WriteHeader(CArchive& ar, const tagEXPORT_OPTION& option) {
  char ident[kIdentSize] = {};
  std::memcpy(ident, kIdent, std::strlen(kIdent));
  ar.Write(ident, sizeof ident);
  ar << kMagic << kVersion << option.backColor[0] << option.backColor[1];
  return TRUE;
}

BOOL CExportZelvane::WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) {
  int32_t count = 0;
  for (const C3DObject* object : model->GetObjList()) count += IsObjectExported(object, option) ? 1 : 0;
  ar << count;
  for (C3DObject* object : model->GetObjList()) {
    if (IsObjectExported(object, option) && !WriteObject(ar, object, option)) return FALSE;
  }
  return TRUE;
}

BOOL CExportZelvane::WriteObject(CArchive& ar, C3DObject* object, const tagEXPORT_OPTION& option) {
  // A selected vertex area of a selected object writes only that area,
  // numbered from 0 in list order; otherwise the whole mesh.
  const BOOL areaOnly = option.selectedOnly && object->HasSelectedArea();
  m_numbers.Clear();
  m_numbers.Reserve(static_cast<size_t>(object->m_pVertices->GetSize()));
  for (const CVertex* v : *object->m_pVertices) {
    if (IsVertexExported(v, areaOnly)) m_numbers.Add(v);
  }
  int32_t facets = 0;
  for (const CFacet* f : *object->m_pFacets) facets += IsFacetExported(f, areaOnly) ? 1 : 0;

  WriteTag(ar, kObjectTag);
  for (float e : object->m_matrix.m) ar << static_cast<double>(e);
  const tagObjNameData& name = object->m_name;
  ar << name.name << name.group << name.groupNumber;
  ar << static_cast<double>(object->m_direction.x) << static_cast<double>(object->m_direction.y)
     << static_cast<double>(object->m_direction.z);
  ar << static_cast<int32_t>(object->IsSelected()) << static_cast<int32_t>(name.shown) << object->GetForeColor()
     << object->GetFaceColor();

  WriteTag(ar, kVertexTag);
  ar << m_numbers.GetCount();
  if (!WriteVertices(ar, object, option, TRUE, areaOnly)) return FALSE;
  WriteTag(ar, kFacetTag);
  ar << facets;
  return WriteFacets(ar, object, 0, option, TRUE, areaOnly);
}

void CExportZelvane::WriteVertex(CArchive& ar, CVertex* v, const tagEXPORT_OPTION&) {
  // Object coordinates: the matrix travels with the record.
  ar << static_cast<double>(v->x) << static_cast<double>(v->y) << static_cast<double>(v->z);
}

void CExportZelvane::WriteFacet(CArchive& ar, CFacet* f, intptr_t, const tagEXPORT_OPTION&) {
  for (int i = 0; i < 4; ++i) ar << (i < f->GetCount() ? VertexNumber(f->GetVertex(i)) : int32_t{-1});
}

BOOL CExportZelvane::WriteTrailer(CArchive&, const tagEXPORT_OPTION&) { return TRUE; }

// ---------------------------------------------------------------------------
// Reading

void CImportZelvane::ReadHeader(CArchive& ar, tagIMPORT_OPTION& option, int* objectCount) {
  char ident[kIdentSize];
  if (Read(ar, ident, sizeof ident) != sizeof ident) ar.ThrowEndOfFile();
  // The identification is a zero-terminated text within its 32 bytes.
  const std::string text(ident, strnlen(ident, sizeof ident));
  if (text != kIdent && text != kEarlierIdent) ThrowBadFormat();
  if (static_cast<uint32_t>(ReadInt32(ar)) != kMagic) ThrowBadFormat();
  m_version = static_cast<uint32_t>(ReadInt32(ar));
  if (m_version > kVersion) ThrowBadFormat();
  if (m_version >= 5) {
    option.backColor[0] = static_cast<COLORREF>(ReadInt32(ar));
    option.backColor[1] = m_version >= kVersion ? static_cast<COLORREF>(ReadInt32(ar)) : option.backColor[0];
  }
  const int32_t count = ReadInt32(ar);
  if (count < 0) ThrowBadFormat();
  *objectCount = count;
  // A file of no records: what follows is more records, or bytes of none.
  if (count == 0 && !AtEnd()) {
    if (!RecordTagFollows(ar)) m_file.trailingBytes = BytesLeft();
  }
}

C3DObject* CImportZelvane::ReadObject(CArchive& ar, tagIMPORT_OPTION& option, BOOL*) {
  m_record = {};
  m_record.inRecord = true;
  m_record.start = LogicalPosition();
  std::unique_ptr<C3DObject> object(NewObject());
  const auto tag = static_cast<uint32_t>(ReadInt32(ar));
  if (tag != kObjectTag) {
    // The message says where. A tag with one byte changed still begins
    // this record: the message names it by its name too.
    m_record.badStart = true;
    if (TagBytesInPlace(tag) >= 3 && m_version >= kVersion) m_record.name = NameAfterTag(ar);
    return nullptr;
  }
  // A placement or a coordinate that is no number, or none a float holds,
  // makes the record unreadable, as a corner outside the record does. The
  // name after the placement is read first: the message names the record.
  bool placed = true;
  for (float& e : object->m_matrix.m) {
    e = static_cast<float>(ReadDouble(ar));
    placed = placed && std::isfinite(e);
  }
  if (m_version >= kVersion) ReadNameAndColours(ar, object.get());
  if (!placed) ThrowBadFormat();
  // A cancel ends the import with the objects read so far.
  if (!ReadVertices(ar, object.get()) || !ReadFacets(ar, object.get())) return nullptr;
  if (m_version < kVersion) ReadTrailingFields(ar, object.get(), option);
  // A record read to another length than written is damaged, however well
  // its fields read: one that reads short would leave its own bytes to be
  // taken for the next record, or for more than the file counts.
  if (!EndsAsWritten(ar, object->m_pVertices->GetSize())) ThrowBadFormat();
  if (!ReportProgress(m_bytesRead)) return nullptr;
  m_record.inRecord = false;
  if (object->m_pVertices->GetSize() > 0) {
    m_file.emptyRun = 0;
  } else if (m_file.emptyRun == 0 && !m_record.tagsInPlace) {
    // The driver drops it. Read with its tags out of place, it may have
    // lost its vertices to a damaged length, and damage right after it may
    // have begun in it; an empty record as the writer wrote it is whole.
    m_file.emptyRun = m_recordsRead + 1;
    m_file.emptyRunName = m_record.name;
  }
  return object.release();
}

std::string CImportZelvane::NameAfterTag(CArchive& ar) {
  try {
    char placement[16 * 8];
    if (Read(ar, placement, sizeof placement) != sizeof placement) return {};
    const std::string name = ReadCString(ar);
    return IsShowableName(name) ? name : std::string();
  } catch (const CArchiveException&) {
    return {};
  }
}

bool CImportZelvane::EndsAsWritten(CArchive& ar, int32_t vertices) {
  if (AtEnd()) return true;
  const bool last = m_recordsRead + 1 >= m_headerCount;
  // Too few bytes for a tag before the next record: it is cut within it.
  if (!last && BytesLeft() < 4) return true;
  // A tag with one byte changed is the damage of the record it begins.
  if (RecordTagFollows(ar)) return true;
  // Bytes that are no record follow. They are this record's when it was
  // read out of step (its tags out of place) or read short (they continue
  // its facets); otherwise it is whole, and the bytes after it are told
  // where the reading stops: at the next record, or after the last one.
  if (!m_record.tagsInPlace || ContinuesFacets(ar, vertices)) return false;
  if (last) m_file.trailingBytes = BytesLeft();
  return true;
}

bool CImportZelvane::RecordTagFollows(CArchive& ar) {
  if (BytesLeft() < 4) return false;
  const auto next = static_cast<uint32_t>(ReadInt32(ar));
  UnreadBytes(ar, 4);
  return TagBytesInPlace(next) >= 3;
}

bool CImportZelvane::ContinuesFacets(CArchive& ar, int32_t vertices) {
  // An older version's trailing fields stand where a facet read short
  // would have gone on.
  int32_t corner[4];
  std::copy(m_record.trailingWords, m_record.trailingWords + m_record.trailingCount, corner);
  const int more = 4 - m_record.trailingCount;
  if (BytesLeft() < 4 * more) return false;
  for (int k = 0; k < more; ++k) corner[m_record.trailingCount + k] = ReadInt32(ar);
  UnreadBytes(ar, 4 * more);
  // Three or four distinct vertices of the record; a triangle's end in -1.
  const int listed = corner[3] == -1 ? 3 : 4;
  for (int k = 0; k < listed; ++k) {
    if (corner[k] < 0 || corner[k] >= vertices) return false;
    if (std::find(corner, corner + k, corner[k]) != corner + k) return false;
  }
  return true;
}

void CImportZelvane::ReadNameAndColours(CArchive& ar, C3DObject* object) {
  tagObjNameData name = object->m_name;
  name.name = ReadCString(ar);
  if (IsShowableName(name.name)) m_record.name = name.name;
  name.group = ReadCString(ar);
  name.groupNumber = ReadInt32(ar);
  TVECTOR direction;
  direction.x = static_cast<float>(ReadDouble(ar));
  direction.y = static_cast<float>(ReadDouble(ar));
  direction.z = static_cast<float>(ReadDouble(ar));
  object->m_direction = direction;
  object->SetSelected(ReadInt32(ar) != 0 ? TRUE : FALSE);
  name.shown = ReadInt32(ar) != 0 ? TRUE : FALSE;
  object->m_name = name;
  object->SetForeColor(static_cast<COLORREF>(ReadInt32(ar)));
  object->SetFaceColor(static_cast<COLORREF>(ReadInt32(ar)));
}

void CImportZelvane::CheckCountOrBadFormatOrEndOfFile(const CArchive& ar, int32_t count, int64_t itemBytes) const {
  if (count < 0) ThrowBadFormat();
  // More items than the rest of the file holds: it was cut short within
  // this record (or the count is damaged; either way the record is lost).
  if (count > BytesLeft() / itemBytes) ar.ThrowEndOfFile();
}

BOOL CImportZelvane::ReadVertices(CArchive& ar, C3DObject* object) {
  // The vertex tag is not checked; out of place, it tells that the record
  // was read out of step.
  if (static_cast<uint32_t>(ReadInt32(ar)) != kVertexTag) m_record.tagsInPlace = false;
  const int32_t n = ReadInt32(ar);
  // Version 6 carries three more doubles per vertex.
  const int64_t vertexBytes = m_version == 6 ? 48 : 24;
  CheckCountOrBadFormatOrEndOfFile(ar, n, vertexBytes);
  CVertexPtrArray& vertices = *object->m_pVertices;
  vertices.Reserve(n);
  for (int32_t i = 0; i < n; ++i) {
    TVECTOR p;
    p.x = static_cast<float>(ReadDouble(ar));
    p.y = static_cast<float>(ReadDouble(ar));
    p.z = static_cast<float>(ReadDouble(ar));
    if (!p.IsFinite()) ThrowBadFormat();
    if (m_version == 6) {
      for (int k = 0; k < 3; ++k) ReadDouble(ar);
    }
    vertices.AddNewVertex(p)->index = i;
    if (i % kProgressBatch == 0 && !ReportProgress(m_bytesRead)) return FALSE;
  }
  return TRUE;
}

BOOL CImportZelvane::ReadFacets(CArchive& ar, C3DObject* object) {
  // The facet tag, as the vertex tag.
  if (static_cast<uint32_t>(ReadInt32(ar)) != kFacetTag) m_record.tagsInPlace = false;
  const int32_t m = ReadInt32(ar);
  CheckCountOrBadFormatOrEndOfFile(ar, m, 16);
  const CVertexPtrArray& vertices = *object->m_pVertices;
  const int32_t n = vertices.GetSize();
  CFacetPtrArray& facets = *object->m_pFacets;
  facets.Reserve(m);
  bool degenerate = false;  // this record has facets left out
  for (int32_t i = 0; i < m; ++i) {
    if (i % kProgressBatch == 0 && !ReportProgress(m_bytesRead)) return FALSE;
    int32_t corner[4];
    for (int32_t& c : corner) c = ReadInt32(ar);
    // Every corner up to the -1 that ends a triangle must name a vertex of
    // this record, and a record lists at least three.
    int listed = 0;
    while (listed < 4 && corner[listed] != -1) {
      if (corner[listed] < 0 || corner[listed] >= n) ThrowBadFormat();
      ++listed;
    }
    if (listed < 3) ThrowBadFormat();
    // A corner that repeats an earlier one goes, so that no facet holds a
    // vertex twice; a facet left with fewer than three is passed over.
    CVertex* v[4] = {};
    int count = 0;
    for (int k = 0; k < listed; ++k) {
      CVertex* c = vertices[corner[k]];
      if (std::find(v, v + count, c) == v + count) v[count++] = c;
    }
    if (count < 3) {
      // Told with the first record that held one.
      if (m_file.degenerateRecords == 0) {
        m_file.degenerateRecord = m_recordsRead + 1;
        m_file.degenerateName = m_record.name;
      }
      if (!degenerate) ++m_file.degenerateRecords;
      degenerate = true;
      ++m_file.degenerate;
      continue;
    }
    CFacet* f = CFacet::New();
    f->colour = object->GetFaceColor();
    f->SetVertices(v[0], v[1], v[2], v[3]);
    facets.Add(f);
  }
  return TRUE;
}

void CImportZelvane::ReadTrailingFields(CArchive& ar, C3DObject* object, const tagIMPORT_OPTION& option) {
  // The words are kept: where bytes that are no record follow, they tell
  // whether the facets read short (ContinuesFacets).
  auto word = [&] { return m_record.trailingWords[m_record.trailingCount++] = ReadInt32(ar); };
  object->SetSelected(m_version >= 2 ? (word() != 0 ? TRUE : FALSE) : TRUE);
  // Stored after the facets: SetFaceColor gives them the colour as well.
  if (m_version >= 3) object->SetFaceColor(static_cast<COLORREF>(word()));
  object->SetForeColor(m_version >= 4 ? static_cast<COLORREF>(word()) : option.foreColor);
  object->m_name.shown = TRUE;
}

void CImportZelvane::TellLeftOut(const CArchive& ar) {
  if (m_file.degenerate == 0) return;
  const UINT text = m_file.degenerateRecords > 1 ? IDS_ZVX_FACETS_DEGENERATE_MANY : IDS_ZVX_FACETS_DEGENERATE;
  const FileState& f = m_file;
  AfxMessageBox(FormatStringId(text, {FileForUser(ar), std::to_string(m_headerCount),
                                      NamedRecord(f.degenerateRecord, f.degenerateName), std::to_string(f.degenerate),
                                      std::to_string(f.degenerateRecords)}),
                MB_ICONWARNING);
  m_toldLeftOut = true;
  // The file holds facets that a document saved over it would lose.
  m_readInPart = true;
}

bool CImportZelvane::IsToldAtEmptyRun(COUNT_END end) const {
  // The end of the file is no damage: a copy cut short after an empty
  // record is told as cut. Nor are bytes after the last record that are no
  // record.
  return m_file.emptyRun > 0 && (end == COUNT_BAD_RECORD || (end == COUNT_MORE_DATA && m_file.trailingBytes == 0));
}

std::string CImportZelvane::NamedRecord(int number, const std::string& name) {
  const std::string text = std::to_string(number);
  return name.empty() ? text : FormatStringId(IDS_ZVX_NAMED_RECORD, {text, ShortenedName(name)});
}

UINT CImportZelvane::CountEndText(COUNT_END end, bool added) const {
  if (IsToldAtEmptyRun(end)) end = COUNT_BAD_RECORD;
  switch (end) {
    case COUNT_DATA_END:
      // Within a record: the file is cut there, or a count of the record
      // is damaged so that it runs past the end; either way, that record.
      if (m_record.inRecord) return added ? IDS_ZVX_ENDS_IN_RECORD : IDS_ZVX_ENDS_IN_RECORD_NOTHING;
      return added ? IDS_ZVX_CUT_SHORT : IDS_ZVX_CUT_SHORT_NOTHING;
    case COUNT_BAD_RECORD:
      if (m_record.badStart && !IsToldAtEmptyRun(end)) return added ? IDS_ZVX_BAD_START : IDS_ZVX_BAD_START_NOTHING;
      return added ? IDS_ZVX_BAD_RECORD : IDS_ZVX_BAD_RECORD_NOTHING;
    case COUNT_MORE_DATA:
      if (m_file.trailingBytes > 0) return added ? IDS_ZVX_TRAILING_BYTES : IDS_ZVX_TRAILING_BYTES_NOTHING;
      return added ? IDS_ZVX_MORE_THAN_COUNTED : IDS_ZVX_MORE_THAN_COUNTED_NOTHING;
    case COUNT_MET:
      break;
  }
  return 0;
}

std::string CImportZelvane::CountEndRecord() const {
  const bool run = IsToldAtEmptyRun(m_countEnd);
  return run ? NamedRecord(m_file.emptyRun, m_file.emptyRunName) : NamedRecord(m_recordsRead + 1, m_record.name);
}

std::string CImportZelvane::CountEndDetail() const {
  // Where the record that does not begin as one stands; how many bytes
  // follow the last record.
  if (m_countEnd == COUNT_MORE_DATA) return std::to_string(m_file.trailingBytes);
  return std::to_string(m_record.start);
}

BOOL CImportZelvane::ImportFile(CArchive& ar, C3DObjManager* model, tagIMPORT_OPTION& option) {
  const int first = model->GetObjCount();
  m_version = kVersion;
  m_file = {};
  m_record = {};
  const BOOL result = Import(ar, model, option);
  if (m_version < kVersion) NameNewObjects(model, first, ObjectNameFromPath(ar.GetFileName()));
  return result;
}
