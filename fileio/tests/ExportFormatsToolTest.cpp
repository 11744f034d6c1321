// The export-only formats read back by something other than their writer:
// assimp reads our OBJ and 3D Studio files, Coin our VRML; an IFF chunk
// walker (proved first on a LightWave file of another program) reads our
// LightWave object, and a recursive-descent parser of the 3DMF text form
// reads our 3DMF. Each checks the counts and bounds of what it read.

#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "ExportFormatsFixtures.h"
#include "ToolFixtures.h"

namespace {


// Starts inverted at plus and minus 1e30, so the first Add sets both corners to that point. Bounds
// that are never added to keep lo above hi.
struct Bounds {
  TVECTORD lo{1e30, 1e30, 1e30}, hi{-1e30, -1e30, -1e30};
  void Add(const TVECTORD& p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
};

// Compares axis by axis, so each coordinate may be off by up to `tolerance` inclusive; this is not
// a Euclidean distance.
bool NearPoint(const TVECTORD& a, const TVECTORD& b, double tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance && std::fabs(a.z - b.z) <= tolerance;
}

// A path that cannot be opened reads as an empty string, which WalkLwo then rejects as "no FORM".
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// --- LightWave: an IFF chunk walker --------------------------------------------

struct LwoContent {
  // Holds only the first failure, because the fail lambda in WalkLwo never overwrites it.
  std::string error;  // empty when the file is well formed
  int points = 0;
  int polygons = 0;
  // Polygon count keyed by corner count, e.g. {3: 48, 4: 240} for the reference sphere.
  std::map<int, int> polygonsBySize;
  // Stays -1 when no POLS chunk holds a polygon.
  int highestCorner = -1;
  Bounds bounds;
  std::vector<std::string> surfaces;   // names in SRFS
  std::vector<std::string> surfDefs;   // names of SURF chunks
};

// Reads n bytes at `at` as one unsigned big-endian number, e.g. bytes 00 00 00 D8 give 216. The
// caller must keep at + n within s.
uint32_t Be(const std::string& s, size_t at, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
  return v;
}

// Zero-terminated names padded to an even length.
std::vector<std::string> Names(const std::string& s, size_t at, size_t end, size_t* after = nullptr) {
  // With `after` given, only the first name is read, and *after is set to where the next data
  // begins.
  std::vector<std::string> names;
  while (at < end) {
    const size_t zero = s.find('\0', at);
    if (zero == std::string::npos || zero >= end) break;
    names.push_back(s.substr(at, zero - at));
    // Skips the zero and pads the name plus zero to an even length: "Surface0" is 8 bytes and the
    // zero makes 9, so one pad byte follows, giving the 10 bytes of SRFS.
    at = zero + 1 + ((zero + 1 - at) % 2);
    if (after != nullptr) {
      *after = at;
      break;
    }
  }
  return names;
}

// Walks the top-level IFF chunks of a LWOB form, then decodes the POLS records against the PNTS
// count. It returns at the first inconsistency, with `error` naming it.
LwoContent WalkLwo(const std::string& s) {
  LwoContent c;
  // Returns a copy of c, so the counts gathered so far come back alongside the error.
  auto fail = [&](const std::string& why) {
    if (c.error.empty()) c.error = why;
    return c;
  };
  if (s.size() < 12 || s.compare(0, 4, "FORM") != 0) return fail("no FORM");
  // The FORM size counts everything after its own 8-byte header, e.g. 216 for a 224-byte file.
  if (Be(s, 4, 4) != s.size() - 8) return fail("FORM size is not the file length - 8");
  if (s.compare(8, 4, "LWOB") != 0) return fail("not LWOB");
  size_t at = 12;
  std::vector<std::pair<size_t, size_t>> pols;
  while (at < s.size()) {
    if (at + 8 > s.size()) return fail("chunk header cut");
    const std::string tag = s.substr(at, 4);
    // A tag of unprintable bytes means the walk has lost its place, most likely after a wrong
    // size.
    for (char ch : tag) {
      if (!std::isprint(static_cast<unsigned char>(ch))) return fail("bad tag");
    }
    const size_t size = Be(s, at + 4, 4);
    const size_t body = at + 8, end = body + size;
    if (end > s.size()) return fail(tag + " runs past the end");
    if (tag == "PNTS") {
      if (size % 12 != 0) return fail("PNTS size");
      c.points = static_cast<int>(size / 12);
      // Each point is three big-endian IEEE floats, 12 bytes in all.
      for (size_t p = body; p < end; p += 12) {
        c.bounds.Add({std::bit_cast<float>(Be(s, p, 4)), std::bit_cast<float>(Be(s, p + 4, 4)),
                      std::bit_cast<float>(Be(s, p + 8, 4))});
      }
    } else if (tag == "SRFS") {
      c.surfaces = Names(s, body, end);
    } else if (tag == "POLS") {
      // POLS may come before PNTS, so corner numbers are checked only after the whole walk.
      pols.emplace_back(body, end);  // checked once the points are known
    } else if (tag == "SURF") {
      size_t sub = body;
      // The SURF body opens with its surface name; sub then points just past the padded name.
      c.surfDefs.push_back(Names(s, body, end, &sub).at(0));
      // Sub-chunks: a tag and a 16-bit size each, ending exactly at the end.
      while (sub < end) {
        if (sub + 6 > end) return fail("SURF sub-chunk cut");
        // Each sub-chunk header is a 4-byte tag and a 16-bit size, 6 bytes before its data.
        sub += 6 + Be(s, sub + 4, 2);
      }
      if (sub != end) return fail("SURF sub-chunks overrun");
    }
    // Chunks of odd size are followed by one pad byte, which the size does not count.
    at = end + (size % 2);
  }
  if (at != s.size()) return fail("trailing bytes");
  // Each record is a 16-bit corner count n, n 16-bit corners, then a 16-bit surface number, 2n + 4
  // bytes in all. For example, "3 2 1 0 1" is a triangle on surface 1 in 10 bytes.
  for (auto [p, end] : pols) {
    while (p < end) {
      const int n = static_cast<int>(Be(s, p, 2));
      if (n < 1 || p + 2 + 2 * static_cast<size_t>(n) + 2 > end) return fail("polygon record cut");
      for (int k = 0; k < n; ++k) {
        const int corner = static_cast<int>(Be(s, p + 2 + 2 * static_cast<size_t>(k), 2));
        if (corner >= c.points) return fail("corner beyond the points");
        c.highestCorner = std::max(c.highestCorner, corner);
      }
      // Read as signed, so that a high bit shows as a negative surface number.
      const auto surface = static_cast<int16_t>(Be(s, p + 2 + 2 * static_cast<size_t>(n), 2));
      // Surface numbers count from 1 into the SRFS names.
      if (surface < 1 || surface > static_cast<int>(c.surfaces.size())) {
        // Negative numbers introduce detail polygons, which the reference
        // file does not use and we never write.
        return fail("surface number out of range");
      }
      ++c.polygons;
      ++c.polygonsBySize[n];
      p += 2 + 2 * static_cast<size_t>(n) + 2;
    }
  }
  return c;
}

// --- 3DMF text: a recursive-descent parser ---------------------------------

class C3dmfParser {
 public:
  // One parsed object: its name, its bare numbers as raw text, and its nested objects, each kept
  // in the order written.
  struct Node {
    std::string name;
    std::vector<std::string> numbers;  // in order, as written
    std::vector<Node> children;
  };

  // Keeps a reference to `text`, so the string must outlive the parser.
  explicit C3dmfParser(const std::string& text) : m_text(text) {}

  // file := "3DMetafile" "(" int int ident label ")" object*
  bool ParseFile(std::vector<Node>& objects) {
    // Next treats only space, tab and CR as separators, so a line feed would end up inside a
    // token. It is refused here instead.
    if (m_text.find('\n') != std::string::npos) return Fail("a line feed; lines end with CR");
    if (Next() != "3DMetafile" || Next() != "(") return Fail("no 3DMetafile header");
    if (!IsInt(Next()) || !IsInt(Next())) return Fail("header version");
    if (!IsIdent(Next())) return Fail("header type");
    const std::string label = Next();
    // The label is an identifier ending in '>', such as "Label0>".
    if (label.size() < 2 || label.back() != '>' || !IsIdent(label.substr(0, label.size() - 1)))
      return Fail("header label");
    if (Next() != ")") return Fail("header not closed");
    // Peek gives an empty token only at the end of the text, so this reads objects until the input
    // runs out.
    while (!Peek().empty()) {
      Node n;
      if (!ParseObject(n)) return false;
      objects.push_back(std::move(n));
    }
    return true;
  }

  const std::string& Error() const { return m_error; }

 private:
  // object := ident "(" (number | object)* ")"
  bool ParseObject(Node& node) {
    node.name = Next();
    if (!IsIdent(node.name)) return Fail("object name expected, got '" + node.name + "'");
    if (Next() != "(") return Fail(node.name + " not opened");
    for (;;) {
      const std::string t = Peek();
      if (t.empty()) return Fail(node.name + " not closed");
      if (t == ")") {
        Next();
        return true;
      }
      // A bare number belongs to the enclosing object. Anything else must open a nested object.
      if (IsNumber(t)) {
        node.numbers.push_back(Next());
        continue;
      }
      Node child;
      if (!ParseObject(child)) return false;
      node.children.push_back(std::move(child));
    }
  }

  // Looks ahead one token by saving and restoring the read position.
  std::string Peek() {
    const size_t keep = m_at;
    std::string t = Next();
    m_at = keep;
    return t;
  }
  // Returns "(" and ")" as tokens of their own, and any other run of bytes up to a separator or
  // parenthesis as one token. At the end it returns an empty string.
  std::string Next() {
    while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\r')) ++m_at;
    if (m_at >= m_text.size()) return {};
    if (m_text[m_at] == '(' || m_text[m_at] == ')') return std::string(1, m_text[m_at++]);
    const size_t start = m_at;
    while (m_at < m_text.size() && !std::strchr(" \t\r()", m_text[m_at])) ++m_at;
    return m_text.substr(start, m_at - start);
  }
  static bool IsIdent(const std::string& t) {
    // An identifier is a letter followed by letters or digits, so "0,000" is neither a name nor a
    // number.
    if (t.empty() || !std::isalpha(static_cast<unsigned char>(t[0]))) return false;
    return std::all_of(t.begin(), t.end(), [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)); });
  }
  static bool IsInt(const std::string& t) {
    // An optional leading minus and then at least one digit, e.g. "-12". The caller must not pass
    // an empty string.
    const size_t digits = t[0] == '-' ? 1 : 0;
    return t.size() > digits && t.find_first_not_of("0123456789", digits) == std::string::npos;
  }
  static bool IsNumber(const std::string& t) {
    if (t.empty()) return false;
    const size_t dot = t.find('.');
    if (dot == std::string::npos) return IsInt(t);
    // A dot needs an integer before it and at least one digit after it, so "1." and ".5" are
    // refused.
    return IsInt(t.substr(0, dot)) && t.size() > dot + 1 &&
           t.find_first_not_of("0123456789", dot + 1) == std::string::npos;
  }
  bool Fail(const std::string& why) {
    // Records only the first failure, with the byte offset reached when it happened.
    if (m_error.empty()) m_error = why + " at byte " + std::to_string(m_at);
    return false;
  }

  const std::string& m_text;
  size_t m_at = 0;
  std::string m_error;
};

// What Read3dmf found in the single Mesh: counts, faces by corner count, and point bounds. `error`
// is empty on success.
struct MeshContent {
  std::string error;
  long vertices = 0, faces = 0;
  std::map<long, long> facesBySize;
  Bounds bounds;
};

// Container ( Mesh ( nV, nV points, nF, contours 0, nF faces ) ).
MeshContent Read3dmf(const std::string& text) {
  MeshContent m;
  C3dmfParser parser(text);
  std::vector<C3dmfParser::Node> objects;
  if (!parser.ParseFile(objects)) {
    m.error = parser.Error();
    return m;
  }
  if (objects.size() != 1 || objects[0].name != "Container" || objects[0].children.size() != 1 ||
      objects[0].children[0].name != "Mesh" || !objects[0].children[0].children.empty()) {
    m.error = "not one Container holding one Mesh";
    return m;
  }
  // The numbers come in order: vertex count, three coordinates per vertex, face count, contour
  // count, then per face its corner count and corner numbers. The golden file gives 12, 36
  // coordinates, 4, 0, "3 0 1 2", and so on.
  const std::vector<std::string>& n = objects[0].children[0].numbers;
  size_t at = 0;
  // Returns false once the numbers run out, so a short list ends in an error rather than a read
  // past the end.
  auto take = [&](double& v) {
    if (at >= n.size()) return false;
    v = std::strtod(n[at++].c_str(), nullptr);
    return true;
  };
  double count = 0;
  // The comma operator sets the error and then returns m.
  if (!take(count)) return m.error = "no vertex count", m;
  m.vertices = static_cast<long>(count);
  for (long i = 0; i < m.vertices; ++i) {
    TVECTORD p;
    if (!take(p.x) || !take(p.y) || !take(p.z)) return m.error = "points cut", m;
    m.bounds.Add(p);
  }
  double contours = -1;
  // The contour count must be exactly 0.
  if (!take(count) || !take(contours) || contours != 0) return m.error = "face or contour count", m;
  m.faces = static_cast<long>(count);
  for (long i = 0; i < m.faces; ++i) {
    double corners = 0;
    if (!take(corners) || corners < 3) return m.error = "face size", m;
    for (long k = 0; k < static_cast<long>(corners); ++k) {
      double v = -1;
      // Corner numbers count from 0 and must be below the vertex count.
      if (!take(v) || v < 0 || v >= static_cast<double>(m.vertices)) return m.error = "vertex number", m;
    }
    ++m.facesBySize[static_cast<long>(corners)];
  }
  // Extra numbers after the declared faces mean the counts are inconsistent.
  if (at != n.size()) m.error = "numbers after the last face";
  return m;
}

// ---------------------------------------------------------------------------

class ExportFormatsToolTest : public CExportFormatsTest {
 protected:
  // Totals the model as the readers should report it. Quads count as two triangles because the
  // tools are checked for triangle counts, and m_world collects the position
  // CExport::WorldPosition gives each vertex.
  void SetUp() override {
    // A moved, turned bumpy grid of quads and triangles, the triangle and
    // quad, and a red triangle: distinct positions, every vertex in use.
    AddGrid(m_model, 14)->SetFaceColor(0x00336699);
    AddTriangleAndQuad(m_model)->SetFaceColor(0x00FF8000);
    AddFace(m_model, {{-5, 2, 1}, {-4, 2, 1}, {-5, 3, 2}}, 0x000000FF);
    for (const C3DObject* o : m_model.GetObjList()) {
      m_vertices += o->m_pVertices->GetSize();
      for (const CFacet* f : *o->m_pFacets) {
        ++m_facets;
        m_triangles += f->GetCount() == 4 ? 2 : 1;
        ++m_bySize[f->GetCount()];
      }
      for (const CVertex* v : *o->m_pVertices) {
        const TVECTOR p = CExport::WorldPosition(o, v);
        m_world.Add({p.x, p.y, p.z});
      }
    }
  }
  // Writes the bytes into the scratch directory and returns the path for the command line.
  std::string Write(const std::string& name, const std::string& bytes) { return m_scratch.Write(name, bytes); }

  // The world bounds turned to Y-up (x, z, -y).
  Bounds YUp() const {
    Bounds b;
    // Negating y swaps its ends: y in [-2, 3] becomes -y in [-3, 2].
    b.lo = {m_world.lo.x, m_world.lo.z, -m_world.hi.y};
    b.hi = {m_world.hi.x, m_world.hi.z, -m_world.lo.y};
    return b;
  }

  C3DObjManager m_model;
  Bounds m_world;
  int m_vertices = 0, m_facets = 0, m_triangles = 0;
  std::map<long, long> m_bySize;
  // Scratch directory holding the files handed to the external tools.
  CScratchDir m_scratch{"zv_exports"};
};

// assimp turns 3D Studio's Z-up axes to its own Y-up, so both files give
// the same bounds: ours in (x, z, -y).
TEST_F(ExportFormatsToolTest, AssimpReadsOurObjAnd3ds) {
  const Bounds expected = YUp();
  // Both files must read as a single mesh, whatever number of objects the model has.
  const std::pair<const char*, std::optional<std::string>> files[] = {{"ours.obj", Run<CExportOBJ>(m_model)},
                                                                      {"ours.3ds", Run<CExport3DS>(m_model)}};
  for (const auto& [name, bytes] : files) {
    ASSERT_TRUE(bytes.has_value()) << name;
    auto [out, status] = RunCommand("assimp info " + Quote(Write(name, *bytes)));
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(NumberAfter(out, "Meshes:"), 1) << name;
    EXPECT_EQ(NumberAfter(out, "Vertices:"), m_vertices) << name << out;
    // Faces are compared with m_triangles, since each quad is expected as two triangles.
    EXPECT_EQ(NumberAfter(out, "Faces:"), m_triangles) << name;
    EXPECT_TRUE(NearPoint(PointAfter(out, "Minimum point"), expected.lo, 1e-4)) << name << out;
    EXPECT_TRUE(NearPoint(PointAfter(out, "Maximum point"), expected.hi, 1e-4)) << name << out;
  }
}

TEST_F(ExportFormatsToolTest, CoinReadsOurVrml) {
#ifndef ZV_COIN_VRML_READER
  // Without the Coin reader built, the whole VRML round trip is skipped.
  GTEST_SKIP() << "Coin is not installed (tools/install-deps brings libcoin-dev)";
#else
  auto coin = [&](const std::string& path) { return RunCommand(std::string(ZV_COIN_VRML_READER) + " " + Quote(path)); };
  const std::optional<std::string> bytes = Run<CExportVRML>(m_model);
  ASSERT_TRUE(bytes.has_value());
  auto [out, status] = coin(Write("ours.wrl", *bytes));
  ASSERT_EQ(status, 0) << out;
  EXPECT_EQ(NumberAfter(out, "points "), m_vertices);
  EXPECT_EQ(NumberAfter(out, "polygons "), m_facets);
  EXPECT_EQ(NumberAfter(out, "triangles "), m_triangles);
  // One group per run of a colour, as "%.2f" gives the channels back.
  auto channel = [](COLORREF c, int shift) {
    // Mirrors the "%.2f" channel text read back and scaled to 0–255. For example, 0x80 = 128 gives
    // 0.50, then 127.5, which lround makes 128; 0x33 = 51 gives 0.20, then 51.
    return std::to_string(std::lround(std::round(((c >> shift) & 0xFF) / 255.0 * 100) / 100 * 255));
  };
  std::string groups;
  const COLORREF grid = (*m_model.GetObjList().begin())->GetFaceColor();
  // The groups must appear in this order and with these triangle counts: the grid gets all but 4,
  // the triangle-and-quad object 3 (1 + 2), and the red triangle 1.
  for (auto [colour, triangles] : {std::pair<COLORREF, int>{grid, m_triangles - 4}, {0x00FF8000, 3}, {0x000000FF, 1}})
    groups += "colour " + channel(colour, 0) + " " + channel(colour, 8) + " " + channel(colour, 16) + " " +
              std::to_string(triangles) + "\n";
  EXPECT_NE(out.find(groups), std::string::npos) << out;
  // Fixed-point thousandths, rounded to the nearest: within half a
  // thousandth of the world bounds on both sides of zero.
  auto bounds = [](const std::string& report, TVECTORD& lo, TVECTORD& hi) {
    const size_t at = report.find("min ");
    // The report must hold "min x y z" and, on the next line, "max x y z"; all six values must
    // parse.
    return at != std::string::npos && std::sscanf(report.c_str() + at, "min %lf %lf %lf\nmax %lf %lf %lf", &lo.x,
                                                  &lo.y, &lo.z, &hi.x, &hi.y, &hi.z) == 6;
  };
  TVECTORD lo, hi;
  ASSERT_TRUE(bounds(out, lo, hi)) << out;
  // Half a thousandth of rounding, plus a little slack for the float conversions.
  EXPECT_TRUE(NearPoint(lo, m_world.lo, 5.01e-4)) << out;
  EXPECT_TRUE(NearPoint(hi, m_world.hi, 5.01e-4)) << out;

  // A model centred on its origin comes back centred, to the digit.
  C3DObjManager centred;
  // Every coordinate here is exactly representable, and the corners are mirror images, so
  // symmetric rounding must give exact equality.
  AddFace(centred, {{-1.25f, -2, -1}, {1.25f, -2, 1}, {-1.25f, 2, 1}});
  AddFace(centred, {{1.25f, 2, -1}, {-1.25f, 2, 1}, {1.25f, -2, 1}});
  auto [centredOut, centredStatus] = coin(Write("centred.wrl", Run<CExportVRML>(centred).value_or("")));
  ASSERT_EQ(centredStatus, 0) << centredOut;
  ASSERT_TRUE(bounds(centredOut, lo, hi)) << centredOut;
  EXPECT_EQ(hi.x, 1.25);
  EXPECT_EQ(hi.y, 2.0);
  EXPECT_EQ(hi.z, 1.0);
  EXPECT_EQ(lo.x, -hi.x) << centredOut;
  EXPECT_EQ(lo.y, -hi.y) << centredOut;
  EXPECT_EQ(lo.z, -hi.z) << centredOut;

  // Points without faces still make a file Coin reads.
  C3DObjManager points;
  AddPoints(points, 3);
  auto [pointsOut, pointsStatus] = coin(Write("points.wrl", Run<CExportVRML>(points).value_or("")));
  EXPECT_EQ(pointsStatus, 0) << pointsOut;
  EXPECT_EQ(NumberAfter(pointsOut, "points "), 3);
  // And Coin does complain about a file without its closing bracket.
  auto [badOut, badStatus] = coin(Write("bad.wrl", bytes->substr(0, bytes->rfind("} #Separator"))));
  EXPECT_NE(badStatus, 0) << badOut;
#endif
}

TEST_F(ExportFormatsToolTest, ChunkWalkerReadsTheReferenceAndOurLightWave) {
  // The walker first proves itself on a LightWave file of another program.
  const std::string reference = TestDataPath("lwo/sphere_with_mat_gloss_10pc.lwo");
  // TestDataPath gives an empty string when the reference file is absent, and the walker
  // self-check is then skipped.
  if (!reference.empty()) {
    const LwoContent theirs = WalkLwo(ReadWholeFile(reference));
    ASSERT_EQ(theirs.error, "");
    EXPECT_EQ(theirs.points, 266);
    EXPECT_EQ(theirs.polygons, 288);
    EXPECT_EQ(theirs.polygonsBySize, (std::map<int, int>{{3, 48}, {4, 240}}));
    EXPECT_EQ(theirs.surfDefs, std::vector<std::string>{"Default"});
  }

  const std::optional<std::string> bytes = Run<CExportLWO>(m_model);
  ASSERT_TRUE(bytes.has_value());
  Write("ours.lwo", *bytes);
  const LwoContent ours = WalkLwo(*bytes);
  ASSERT_EQ(ours.error, "");
  EXPECT_EQ(ours.points, m_vertices);
  EXPECT_EQ(ours.polygons, m_facets);
  EXPECT_EQ(ours.polygonsBySize, (std::map<int, int>{{3, static_cast<int>(m_bySize[3])}, {4, static_cast<int>(m_bySize[4])}}));
  EXPECT_EQ(ours.surfaces, std::vector<std::string>{"Surface0"});
  EXPECT_EQ(ours.surfDefs, std::vector<std::string>{"Surface0"});
  // Metres, with (x, z, y) of the model.
  const TVECTORD lo{m_world.lo.x / 1000, m_world.lo.z / 1000, m_world.lo.y / 1000};
  const TVECTORD hi{m_world.hi.x / 1000, m_world.hi.z / 1000, m_world.hi.y / 1000};
  EXPECT_TRUE(NearPoint(ours.bounds.lo, lo, 1e-6));
  EXPECT_TRUE(NearPoint(ours.bounds.hi, hi, 1e-6));

  // The last vertex number that fits the 16-bit corners is written as it is.
  C3DObjManager full;
  // A 256 x 256 grid holds exactly 65,536 vertices, numbered 0 to 65535.
  C3DObject* grid = AddFlatGrid(full, 256, 256, 2, false);
  CVertexPtrArray& v = *grid->m_pVertices;
  // Uses vertex 65535 as a corner, the largest value a 16-bit corner number can hold.
  grid->m_pFacets->AddFacet(v[65535 - 256], v[65534], v[65535], nullptr);
  const LwoContent most = WalkLwo(Run<CExportLWO>(full).value_or(""));
  ASSERT_EQ(most.error, "");
  EXPECT_EQ(most.points, 65536);
  EXPECT_EQ(most.highestCorner, 65535);
}

TEST_F(ExportFormatsToolTest, ThreeDmfParsesAsTheTextForm) {
  const std::optional<std::string> bytes = Run<CExport3DMF>(m_model);
  ASSERT_TRUE(bytes.has_value());
  Write("ours.3dmf", *bytes);
  const MeshContent mesh = Read3dmf(*bytes);
  ASSERT_EQ(mesh.error, "");
  EXPECT_EQ(mesh.vertices, m_vertices);
  EXPECT_EQ(mesh.faces, m_facets);
  EXPECT_EQ(mesh.facesBySize, m_bySize);
  EXPECT_TRUE(NearPoint(mesh.bounds.lo, m_world.lo, 5.01e-4));
  EXPECT_TRUE(NearPoint(mesh.bounds.hi, m_world.hi, 5.01e-4));

  // The parser refuses what is not the text form.
  std::string unclosed = *bytes;
  // Drops the final ")\r" that closes the Container.
  unclosed.erase(unclosed.size() - 2);  // the container's ")"
  std::string lf = *bytes;
  // Only the first CR becomes a line feed, which the LF check alone must catch.
  lf[lf.find('\r')] = '\n';
  std::string comma = *bytes;
  // A decimal comma splits no token, so the text "0,000" is neither a number nor an identifier.
  comma.replace(comma.find("0.000"), 5, "0,000");
  for (const std::string& bad : {unclosed, lf, comma}) EXPECT_NE(Read3dmf(bad).error, "");
}

}  // namespace
