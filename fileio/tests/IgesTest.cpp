// The IGES writer: the fixed 80-column layout of every section, the
// Hollerith strings, the directory entries that point at the parameter
// lines, and the parameter data of each surface against its nets.

#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "IgesFixtures.h"
#include "fileio/Iges.h"

namespace {

// 14:23:07 UTC on Monday, 5 January 2026.
constexpr std::time_t kMoment = 1767622987;

struct IgesLines {
  std::map<char, std::vector<std::string>> data;  // columns 1-72 by section
  std::vector<char> order;                         // the section of every line
  std::vector<std::string> pointers;               // columns 65-72 of the parameter lines
  std::vector<std::string> parameterData;          // columns 1-64 of the parameter lines
};

// Splits the file into its lines, checking the frame of every line: 80
// columns and CR LF, the section letter, the sequence number.
IgesLines Lines(const std::string& text) {
  IgesLines out;
  std::map<char, int> next;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "line without CR LF at " << at;
    if (end == std::string::npos) break;
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    EXPECT_EQ(line.size(), 80u) << line;
    if (line.size() != 80) continue;
    const char section = line[72];
    out.order.push_back(section);
    EXPECT_EQ(line.substr(73), FormatC("%7d", ++next[section])) << line;
    out.data[section].push_back(line.substr(0, 72));
    if (section == 'P') {
      out.parameterData.push_back(line.substr(0, 64));
      out.pointers.push_back(line.substr(64, 8));
    }
  }
  return out;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string Padded(std::string s, size_t width) {
  s.resize(width, ' ');
  return s;
}

// The values of the parameter lines that carry `pointer`, in order; the
// last one ended with ";".
std::vector<std::string> Values(const IgesLines& lines, int pointer) {
  std::string all;
  for (size_t i = 0; i < lines.parameterData.size(); ++i) {
    if (lines.pointers[i] != FormatC("%8d", pointer)) continue;
    const std::string d = Trimmed(lines.parameterData[i]);
    EXPECT_LE(d.size(), 63u) << d;
    all += d;
  }
  std::vector<std::string> values;
  std::string value;
  for (char c : all) {
    if (c == ',' || c == ';') {
      values.push_back(value);
      value.clear();
      if (c == ';') values.push_back(";");
    } else {
      value += c;
    }
  }
  EXPECT_TRUE(value.empty()) << "text after the last delimiter: " << value;
  return values;
}

class IgesWriterTest : public CIgesTest {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    m_oldTz = tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    if (m_oldTz) {
      setenv("TZ", m_oldTz->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

  std::string Export(C3DObjManager& model, const std::string& path = "/tmp/out.igs",
                     const std::string& app = "Zelvane") {
    CExportIGES writer;
    writer.SetTime(kMoment);
    tagEXPORT_OPTION option;
    option.appName = app;
    option.versionText = "1.0.0.1";
    option.targetPath = path;
    auto bytes = ExportBytes(writer, model, option);
    EXPECT_TRUE(bytes.has_value());
    return bytes ? AsText(*bytes) : std::string();
  }

  std::optional<std::string> m_oldTz;
};

}  // namespace

TEST_F(IgesWriterTest, OneSurfaceFileFromStartToTerminate) {
  C3DObjManager model;
  BuildSurfaces(model, {SheetPatch({{2, 2}, {14, 2}, {14, 16}, {2, 16}}, 2)});
  const CNurbsObject& s = *Surfaces(model)[0];
  const IgesLines lines = Lines(Export(model));

  // Sections in order, each once.
  std::string order(lines.order.begin(), lines.order.end());
  const size_t p = lines.data.at('P').size();
  EXPECT_EQ(order, "S" + std::string(9, 'G') + "DD" + std::string(p, 'P') + "T");

  EXPECT_EQ(lines.data.at('S')[0], Padded("Exported by Zelvane on Mon Jan 05 14:23:07 2026", 72));
  const std::vector<std::string> global = {
      "1H,,1H;,",
      "13H<unspecified>,",
      "12H/tmp/out.igs,",
      "7HZelvane,",
      "19HZelvane Ver.1.0.0.1,",
      "32,38,6,308,15,",
      "13H<unspecified>,",
      "1.0,2,2HMM,1,1.0,13H260105.142307,0.1,,",
      ",,10,0,13H260105.142307;",
  };
  for (size_t i = 0; i < global.size(); ++i) EXPECT_EQ(lines.data.at('G')[i], Padded(global[i], 72)) << i;

  EXPECT_EQ(lines.data.at('D')[0], "     128       1       0       0       0       0       0       000000000");
  EXPECT_EQ(lines.data.at('D')[1], FormatC("     128       0       0%8zu       0       0       0 surface       0", p));

  EXPECT_EQ(lines.parameterData[0], Padded("128,6,6,3,3,0,0,1,0,0,", 64));
  // Zero takes 18 columns: three fit within 63, the fourth starts a line.
  EXPECT_EQ(lines.parameterData[1], Padded("0.000000000000000,0.000000000000000,0.000000000000000,", 64));
  for (const std::string& ptr : lines.pointers) EXPECT_EQ(ptr, "       1");

  const std::vector<std::string> v = Values(lines, 1);
  ASSERT_EQ(v.size(), 10 + 11 + 11 + 49 + 147 + 4 + 1u);
  EXPECT_EQ(v.back(), ";");
  size_t at = 10;
  for (float k : s.m_pUNet->m_knots) EXPECT_EQ(v[at++], FormatC("%.15f", static_cast<double>(k)));
  for (float k : s.m_pVNet->m_knots) EXPECT_EQ(v[at++], FormatC("%.15f", static_cast<double>(k)));
  for (int i = 0; i < 49; ++i) EXPECT_EQ(v[at++], "1.000000000000000");
  for (const CNurbsCtrlVertexArray* row : *s.m_pUNet)
    for (const CNurbsCtrlVertex* c : *row)
      for (float x : {c->x, c->y, c->z}) EXPECT_EQ(std::strtof(v[at++].c_str(), nullptr), x);
  EXPECT_EQ(v[at++], "0.000000000000000");
  EXPECT_EQ(v[at++], FormatC("%.15f", static_cast<double>(s.m_pUNet->m_knots.back())));
  EXPECT_EQ(v[at++], "0.000000000000000");
  EXPECT_EQ(v[at++], FormatC("%.15f", static_cast<double>(s.m_pVNet->m_knots.back())));
  EXPECT_GT(s.m_pUNet->m_knots.back(), 12.0f);  // the row runs 12 mm in x over a wave

  // Each group of values starts a new line, and a line ends inside a
  // group only when the next value would not fit within 63 columns.
  const std::set<size_t> groupEnds = {10, 21, 32, 81, 228, 232};
  size_t done = 0;
  for (size_t i = 0; i < lines.parameterData.size(); ++i) {
    const std::string here = Trimmed(lines.parameterData[i]);
    const size_t before = done;
    for (char c : here) done += (c == ',' || c == ';') ? 1 : 0;
    for (size_t end : groupEnds) EXPECT_FALSE(end > before && end < done) << "group ends inside line " << i + 1;
    if (i + 1 < lines.parameterData.size() && groupEnds.count(done) == 0) {
      const std::string next = Trimmed(lines.parameterData[i + 1]);
      EXPECT_GT(here.size() + next.find_first_of(",;") + 1, 63u) << "line " << i + 1 << " ends early";
    }
  }
  EXPECT_EQ(done, 232u);

  EXPECT_EQ(lines.data.at('T')[0], Padded(FormatC("S0000001G0000009D0000002P%07zu", p), 72));
}

TEST_F(IgesWriterTest, SecondSurfacePointsAtItsOwnDirectoryLines) {
  C3DObjManager model;
  BuildSurfaces(model, {SheetPatch({{2, 2}, {14, 2}, {14, 16}, {2, 16}}, 2),
                        SheetPatch({{15, 3}, {28, 1}, {27, 18}, {16, 17}}, 3)});
  const IgesLines lines = Lines(Export(model));
  ASSERT_EQ(lines.data.at('D').size(), 4u);
  size_t first = 0;
  while (first < lines.pointers.size() && lines.pointers[first] == "       1") ++first;
  const size_t second = lines.pointers.size() - first;
  for (size_t i = first; i < lines.pointers.size(); ++i) EXPECT_EQ(lines.pointers[i], "       3");
  EXPECT_EQ(lines.data.at('D')[2].substr(0, 16), FormatC("%8d%8zu", 128, first + 1));
  EXPECT_EQ(lines.data.at('D')[3].substr(24, 8), FormatC("%8zu", second));
  EXPECT_EQ(lines.data.at('D')[1].substr(24, 8), FormatC("%8zu", first));
  EXPECT_EQ(Values(lines, 3)[1], "9");  // K1 = 3n for n = 3
  EXPECT_EQ(lines.data.at('T')[0].substr(0, 32), FormatC("S0000001G0000009D0000004P%07zu", lines.pointers.size()));
}

TEST_F(IgesWriterTest, NothingIsWrittenWithoutCurvedSurfaces) {
  C3DObjManager model;
  AddWaveSheet(model);
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  EXPECT_FALSE(WriteIges(ar, &model, "Zelvane", "1.0.0.1", "/tmp/x.igs"));
  ar.Close();
  EXPECT_TRUE(file.Data().empty());
}

// Global parameters longer than a line go on over the next lines whole;
// the Hollerith count is the byte count, and characters that would break
// the lines are replaced.
TEST_F(IgesWriterTest, LongTextsContinueOverLinesWithTheirByteCount) {
  C3DObjManager model;
  BuildSurfaces(model, {SheetPatch({{2, 2}, {14, 2}, {14, 16}, {2, 16}}, 2)});
  const std::string path = "/home/user/" + std::string(90, 'd') + "/Ma\xC3\x9F" + "e\nneu.igs";
  const std::string app(80, 'Z');
  const IgesLines lines = Lines(Export(model, path, app));
  std::string global;
  for (const std::string& g : lines.data.at('G')) global += g;
  const std::string shown = "/home/user/" + std::string(90, 'd') + "/Ma\xC3\x9F" + "e?neu.igs";
  ASSERT_EQ(shown.size(), 115u);
  EXPECT_NE(global.find(Padded("13H<unspecified>,", 72) + "115H" + shown + ","), std::string::npos);
  EXPECT_NE(global.find("80H" + app + ","), std::string::npos);
  EXPECT_EQ(lines.data.at('S').size(), 2u);
  const size_t g = lines.data.at('G').size();
  EXPECT_EQ(g, 9u + 3);  // path, name and version two lines each
  EXPECT_EQ(lines.data.at('T')[0].substr(0, 16), FormatC("S0000002G%07zu", g));

  EXPECT_EQ(IgesHollerith("a\tb;"), "4Ha?b;");
  EXPECT_EQ(IgesHollerith(""), "");  // "0H" is no string
}
