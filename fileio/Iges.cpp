/*
 * Writes curved surfaces as IGES text. The header writes the Start and Global lines. Then each
 * surface with control nets gets one B-spline entity: its parameter lines go into one string and
 * its two directory lines into another. Both strings are written after the loop, directory first.
 * The four line counters on the exporter carry the counts from header and body into the Terminate
 * line, so WriteHeader and WriteBody must run before WriteTrailer.
 */
#include "fileio/Iges.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "document/ObjManager.h"
#include "mesh/NurbsObject.h"
#include "platform/Archive.h"
#include "platform/Numbers.h"

namespace {

constexpr size_t kDataColumns = 72;
// Parameter data: 64 columns, the directory pointer in the next 8.
constexpr size_t kParameterColumns = 64;
// A parameter line takes at most 63 characters, so the 64-column field always ends in a blank; a
// value is never split across lines.
constexpr size_t kParameterLimit = 63;
constexpr const char* kCrLf = "\r\n";

// LongDate wraps the index into range, so a field out of range still names a day or month; tm_wday
// -1 gives Sat.
const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "Mon Jan 05 14:03:07 2026", the same in every locale.
std::string LongDate(const std::tm& t) {
  return FormatC("%s %s %02d %02d:%02d:%02d %d", kDays[(t.tm_wday % 7 + 7) % 7], kMonths[(t.tm_mon % 12 + 12) % 12],
                 t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
}

// "13H260105.140307": two-digit year, month, day, a point, hours, minutes,
// seconds.
std::string IgesDate(const std::tm& t) {
  // The 13 counts six two-digit fields and the point; the year is taken modulo 100 so it fits two
  // digits.
  return FormatC("13H%02d%02d%02d.%02d%02d%02d", (t.tm_year + 1900) % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                 t.tm_min, t.tm_sec);
}

// Appends the data as lines of the section, 72 columns each (a longer
// text goes on over the next lines), with the section letter and the
// sequence number.
void AppendSectionLines(std::string& out, const std::string& data, char section, int& sequence) {
  // The do-while writes one padded line even for empty data. For example, 100 characters give one
  // full 72-column line and a 28-character line padded to 72, numbered from the pre-incremented
  // sequence.
  size_t at = 0;
  do {
    std::string line = data.substr(at, kDataColumns);
    at += line.size();
    PadIgesLine(line, kDataColumns);
    out += line;
    out += FormatC("%c%7d", section, ++sequence);
    out += kCrLf;
  } while (at < data.size());
}

// Appends `value` right-justified in `width` columns ("%*d"); parameter
// lines are many, and printf under the C locale costs a microsecond each.
void AppendRight(std::string& out, int value, size_t width) {
  // Sixteen bytes hold any int; a number wider than width is written whole, not cut.
  char buffer[16];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  const size_t n = static_cast<size_t>(r.ptr - buffer);
  if (n < width) out.append(width - n, ' ');
  out.append(buffer, n);
}

// "%.15f" of the value widened to double, and the delimiter.
struct CIgesReal {
  char text[400];
  size_t size;
  CIgesReal(float value, char delimiter) {
    // One byte is kept back for the delimiter; 1.5f gives "1.500000000000000," with size 18.
    const auto r = std::to_chars(text, text + sizeof text - 1, static_cast<double>(value), std::chars_format::fixed, 15);
    *r.ptr = delimiter;
    size = static_cast<size_t>(r.ptr + 1 - text);
  }
};

// Builds the parameter lines of one entity.
class CParameterWriter {
 public:
  // count refers to the caller's counter, so sequence numbers run on across entities.
  CParameterWriter(std::string& out, int directoryPointer, int& count)
      : m_out(out), m_pointer(directoryPointer), m_count(count) {}

  void Add(std::string_view value) {
    // A value that would push a non-empty line past 63 characters starts a new line; on an empty
    // line it goes in whole.
    if (!m_line.empty() && m_line.size() + value.size() > kParameterLimit) EndLine();
    m_line += value;
  }
  void Add(float value, char delimiter = ',') {
    const CIgesReal real(value, delimiter);
    Add(std::string_view(real.text, real.size));
  }
  // Ends a group of values: the next group starts on a new line.
  void EndLine() {
    if (!m_line.empty()) WriteIgesParameterLine(m_out, m_line, m_pointer, m_count);
  }

 private:
  std::string& m_out;
  std::string m_line;
  int m_pointer;
  int& m_count;
};

bool HasNets(const C3DObject* object) {
  // Objects in the curved-surface list that are not CNurbsObject are never counted or written.
  const auto* surface = dynamic_cast<const CNurbsObject*>(object);
  return surface != nullptr && surface->HasControlNets();
}

}  // namespace

void PadIgesLine(std::string& line, size_t width) {
  if (line.size() < width) line.append(width - line.size(), ' ');
}

std::string IgesHollerith(const std::string& text) {
  // "0H" is no string: an empty text is an omitted parameter.
  if (text.empty()) return {};
  std::string clean = text;
  for (char& c : clean) {
    const auto u = static_cast<unsigned char>(c);
    // The length prefix counts bytes after the replacement: "a\tb" becomes "3Ha?b".
    if (u < 0x20 || u == 0x7F) c = '?';
  }
  return std::to_string(clean.size()) + "H" + clean;
}

void WriteIgesParameterLine(std::string& out, std::string& line, int directoryPointer, int& parameterCount) {
  // The result is 64 columns, an 8-column right-justified pointer, P, and a 7-column sequence
  // number: 80 columns before CR LF.
  PadIgesLine(line, kParameterColumns);
  out += line;
  AppendRight(out, directoryPointer, 8);
  out += 'P';
  AppendRight(out, ++parameterCount, 7);
  out += kCrLf;
  line.clear();
}

void WriteIgesHeader(CArchive& ar, const std::string& appName, const std::string& versionText,
                     const std::string& targetPath, const std::tm& when, int& startLines, int& globalLines) {
  std::string text;
  startLines = 0;
  AppendSectionLines(text, "Exported by " + appName + " on " + LongDate(when), 'S', startLines);

  const std::string date = IgesDate(when);
  const std::string global[] = {
      "1H,,1H;,",                                               // delimiters
      "13H<unspecified>,",                                      // sender's product
      IgesHollerith(targetPath) + ",",                          // file name
      IgesHollerith(appName) + ",",                             // native system
      IgesHollerith(appName + " Ver." + versionText) + ",",     // preprocessor version
      "32,38,6,308,15,",                                        // number sizes
      "13H<unspecified>,",                                      // receiver's product
      "1.0,2,2HMM,1,1.0," + date + ",0.1,,",                    // scale, millimetres, line weights, date, resolution
      ",," + std::string("10,0,") + date + ";",                 // no author or organisation, version 5.2, no drafting standard, date
  };
  globalLines = 0;
  // Each group is appended on its own, so every group starts a fresh G line, and a long one, such
  // as a long path, wraps over several lines.
  for (const std::string& parameters : global) AppendSectionLines(text, parameters, 'G', globalLines);
  CExport::WriteText(ar, text);
}

BOOL WriteIgesSurface(const CNurbsObject& surface, int index, std::string& directory, std::string& parameters,
                      int& directoryCount, int& parameterCount) {
  if (!surface.HasControlNets()) return FALSE;
  const CNurbsCtrlVertexArray2D& uNet = *surface.m_pUNet;
  const CNurbsCtrlVertexArray2D& vNet = *surface.m_pVNet;
  const int k1 = uNet.GetPointsPerRow() - 1;
  // These are upper indices: a net with 4 points per row and size 5 gives k1 = 3 and k2 = 4.
  const int k2 = uNet.GetSize() - 1;

  const int pointer = 2 * index + 1;
  const int first = parameterCount + 1;
  CParameterWriter p(parameters, pointer, parameterCount);
  p.Add(FormatC("%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,", 128, k1, k2, 3, 3, 0, 0, 1, 0, 0));
  // Each group starts on its own line: header, u knots, v knots, weights, points, then the
  // parameter range.
  p.EndLine();
  for (float knot : uNet.m_knots) p.Add(knot);
  p.EndLine();
  for (float knot : vNet.m_knots) p.Add(knot);
  p.EndLine();
  for (const CNurbsCtrlVertexArray* row : uNet)
    for (const CNurbsCtrlVertex* v : *row) p.Add(v->weight);
  p.EndLine();
  for (const CNurbsCtrlVertexArray* row : uNet) {
    for (const CNurbsCtrlVertex* v : *row) {
      p.Add(v->x);
      p.Add(v->y);
      p.Add(v->z);
    }
  }
  p.EndLine();
  // An empty knot vector gives 0 for the range ends instead of reading past it.
  const auto front = [](const std::vector<float>& k) { return k.empty() ? 0.0f : k.front(); };
  const auto back = [](const std::vector<float>& k) { return k.empty() ? 0.0f : k.back(); };
  p.Add(front(uNet.m_knots));
  p.Add(back(uNet.m_knots));
  p.Add(front(vNet.m_knots));
  p.Add(back(vNet.m_knots), ';');
  p.EndLine();

  // If first is 13 and the counter ends at 24, the entity has 12 lines; the first directory line
  // points at 13 and the second records 12.
  const int lines = parameterCount - first + 1;
  directory += FormatC("%8d%8d%8d%8d%8d%8d%8d%8d%08dD%7d", 128, first, 0, 0, 0, 0, 0, 0, 0, ++directoryCount);
  directory += kCrLf;
  directory += FormatC("%8d%8d%8d%8d%8d%8d%8d surface%8dD%7d", 128, 0, 0, lines, 0, 0, 0, 0, ++directoryCount);
  directory += kCrLf;
  return TRUE;
}

int CExportIGES::CountItems(C3DObjManager* model, const tagEXPORT_OPTION& option) {
  int count = 0;
  for (const C3DObject* object : model->GetCurvedSurfaces()) count += HasNets(object) ? 1 : 0;
  return count;
}

BOOL CExportIGES::WriteHeader(CArchive& ar, const tagEXPORT_OPTION& option) {
  // A time set with SetTime makes the header the same on every run.
  const std::time_t now = m_hasFixedTime ? m_fixedTime : std::time(nullptr);
  std::tm when{};
  localtime_r(&now, &when);
  WriteIgesHeader(ar, option.appName, option.versionText, option.targetPath, when, m_startLines, m_globalLines);
  return TRUE;
}

BOOL CExportIGES::WriteBody(CArchive& ar, C3DObjManager* model, const tagEXPORT_OPTION& option) {
  std::string directory, parameters;
  m_directoryLines = 0;
  m_parameterLines = 0;
  int index = 0;
  for (const C3DObject* object : model->GetCurvedSurfaces()) {
    if (!HasNets(object)) continue;
    // A FALSE from Step returns before any of the body reaches the archive, because both sections
    // are held in memory until after the loop.
    if (!Step()) return FALSE;
    WriteIgesSurface(*static_cast<const CNurbsObject*>(object), index++, directory, parameters, m_directoryLines,
                     m_parameterLines);
  }
  WriteText(ar, directory);
  WriteText(ar, parameters);
  return TRUE;
}

BOOL CExportIGES::WriteTrailer(CArchive& ar, const tagEXPORT_OPTION& option) {
  // Each section letter is followed by its line count in seven digits, padded to 72 columns; "T"
  // and sequence 1 fill the last eight columns to make 80.
  std::string line = FormatC("S%07dG%07dD%07dP%07d", m_startLines, m_globalLines, m_directoryLines, m_parameterLines);
  PadIgesLine(line, kDataColumns);
  WriteText(ar, line + "T      1" + kCrLf);
  return TRUE;
}

BOOL WriteIges(CArchive& ar, C3DObjManager* model, const std::string& appName, const std::string& versionText,
               const std::string& targetPath) {
  tagEXPORT_OPTION option;
  option.appName = appName;
  option.versionText = versionText;
  option.targetPath = targetPath;
  CExportIGES writer;
  return writer.Export(ar, model, option);
}
