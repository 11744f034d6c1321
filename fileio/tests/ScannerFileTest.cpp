// The scanner's data files: every variant and line end read alike, the
// conversion to millimetres, the old rows, the zipper, the stitching of
// sub-areas, the merging and naming of scans, and hostile files.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "FileioFixtures.h"
#include "fileio/ScannerFile.h"
#include "fileio/testsupport/ScannerWriters.h"

using namespace scanfix;

namespace {

// The line ends the text variants are written with: CR LF, LF alone and CR alone.
const char* const kLineEnds[] = {"\r\n", "\n", "\r"};

// An object as plain values: positions in vertex order and facets as
// vertex numbers.
struct Mesh {
  // Vertex positions in the order of the object's vertex array.
  std::vector<std::array<float, 3>> points;
  // Only the measured bit of each vertex's flags is kept, so other flags never make two meshes
  // differ.
  std::vector<uint32_t> flags;
  // Each facet's corners as indices into points, in the facet's own corner order.
  std::vector<std::vector<int>> facets;
  // The defaulted comparison compares all three vectors. Two meshes are equal only with the same
  // points, flags and facets in the same order.
  bool operator==(const Mesh&) const = default;
};

// Numbers each vertex by its place in the array, then maps each facet corner through that map.
// number.at throws if a facet uses a vertex outside the object's array.
Mesh MeshOf(const C3DObject* object) {
  Mesh m;
  std::map<const CVertex*, int> number;
  for (const CVertex* v : *object->m_pVertices) {
    number[v] = static_cast<int>(m.points.size());
    m.points.push_back({v->x, v->y, v->z});
    m.flags.push_back(v->flags & ScannerFile::kMeasuredFlag);
  }
  for (const CFacet* f : *object->m_pFacets) {
    std::vector<int> corners;
    for (int k = 0; k < f->GetCount(); ++k) corners.push_back(number.at(f->GetVertex(k)));
    m.facets.push_back(corners);
  }
  return m;
}

// Millimetres of a scanner point, worked out in double precision.
std::array<double, 3> ExpectedPoint(const Point& q, const tagSCANPARAM& p, const float rot[3]) {
  const double d2r = M_PI / 180.0;
  // Resolutions count raw units per inch. A length is raw times 25.4 over its resolution, in
  // millimetres, and an angle is raw times 360 over its resolution, in degrees.
  const double r0 = p.resolution[0], r1 = p.resolution[1], r2 = p.resolution[2];
  double x, y, z;
  // coordSys[0] == 1 is a cylinder about Y: z gives the radius and x the angle. For example x =
  // 900 at resolution 3600 is 90 degrees, which puts the whole radius on x and none on z.
  if (p.coordSys[0] == 1) {
    const double radius = q.z * 25.4 / r2, a = q.x * 360.0 / r0 * d2r;
    x = radius * std::sin(a), y = q.y * 25.4 / r1, z = radius * std::cos(a);
  } else if (p.coordSys[1] == 1) {
    const double h = q.y * 25.4 / r1, a = q.z * 360.0 / r2 * d2r;
    x = q.x * 25.4 / r0, y = h * std::sin(a), z = h * std::cos(a);
  } else {
    x = q.x * 25.4 / r0, y = q.y * 25.4 / r1, z = q.z * 25.4 / r2;
  }
  // Turns the pair (u, v) by angle a in its own plane, from u towards v.
  auto turn = [](double& u, double& v, double a) {
    const double nu = u * std::cos(a) - v * std::sin(a), nv = u * std::sin(a) + v * std::cos(a);
    u = nu, v = nv;
  };
  // The rotary axis turns the point before the object rotation is applied. rotateAxis 1 turns
  // about X, 2 about Y, and any other value turns nothing. For example, angle 100 of 400 steps is
  // 90 degrees.
  if (p.rotateAngle != 0) {
    const double a = p.rotateAngle * 360.0 / p.axisRotReso * d2r;
    if (p.rotateAxis == 1) turn(y, z, a);
    if (p.rotateAxis == 2) turn(z, x, a);
  }
  // The object rotation comes last, about X, then Y, then Z. The order matters: the "X, then Y,
  // then Z" row ends at a place no other order reaches.
  turn(y, z, rot[0] * d2r);
  turn(z, x, rot[1] * d2r);
  turn(x, y, rot[2] * d2r);
  return {x, y, z};
}

class ScannerFileTest : public CFileioTest {
 protected:
  // Runs the scanner import over `bytes`; a file name gives the objects
  // their title.
  BOOL Import(C3DObjManager& model, const std::vector<uint8_t>& bytes, const std::string& fileName = {},
              BOOL excludeEmpty = FALSE, BOOL triangulate = FALSE) {
    tagIMPORT_OPTION option;
    option.foreColor = 0x111111;
    option.faceColor = 0x222222;
    option.excludeEmpty = excludeEmpty;
    option.triangulate = triangulate;
    CImportQMX reader(m_prefs);
    CScopedMessageSink scope(&m_messages);
    // Without a file name the bytes are read from memory. With one, they are written to a disk
    // file first and read back through CFile, so the import sees a real path.
    if (fileName.empty()) {
      CMemFile file(bytes);
      CArchive ar(&file, CArchive::load);
      return reader.ImportFile(ar, &model, option);
    }
    CDiskFile disk(fileName, bytes);
    CFile file(disk.Path(), CFile::modeRead);
    CArchive ar(&file, CArchive::load);
    return reader.ImportFile(ar, &model, option);
  }
  // Tells whether any message recorded during the import mentions a bad format, which is how these
  // tests recognise a format error.
  bool ReportedBadFormat() const {
    for (const auto& e : m_messages.m_entries)
      if (e.text.find("bad format") != std::string::npos) return true;
    return false;
  }
};

TEST_F(ScannerFileTest, EveryVariantAndLineEndReadsTheSameScans) {
  const ScanFile f = TwoScans();
  std::vector<std::pair<std::string, std::vector<uint8_t>>> variants;
  // Labels each text variant by its line end: "\r" is CR, "\n" is LF, and anything else is CRLF.
  for (const char* eol : kLineEnds) variants.push_back({"text " + std::string(eol == std::string("\r") ? "CR" : eol == std::string("\n") ? "LF" : "CRLF"), Bytes(TextScanFile(f, eol))});
  variants.push_back({"binary LE", BinaryScanFile(f, false)});
  variants.push_back({"binary BE", BinaryScanFile(f, true)});

  // Holds the two meshes of the first variant. Every later variant must give exactly the same
  // meshes, not just ones within the tolerance.
  std::vector<Mesh> first;
  for (const auto& [label, bytes] : variants) {
    SCOPED_TRACE(label);
    C3DObjManager model;
    ASSERT_TRUE(Import(model, bytes));
    EXPECT_TRUE(m_messages.m_entries.empty());
    ASSERT_EQ(model.GetObjCount(), 2);
    for (int k = 0; k < 2; ++k) {
      const C3DObject* object = model.GetObjAt(k);
      const Scan& scan = f.scans[static_cast<size_t>(k)];
      const Mesh mesh = MeshOf(object);
      // The point without a face is gone; the others keep their order.
      const size_t used = k == 0 ? 5 : 6;
      ASSERT_EQ(mesh.points.size(), used);
      for (size_t i = 0; i < used; ++i) {
        // Each kept point is compared with its double-precision expectation to within 2e-4 mm, and
        // its measured flag with the scan's.
        const auto e = ExpectedPoint(scan.points[i], scan.param, f.objRot);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(mesh.points[i][c], e[c], 2e-4) << "point " << i;
        EXPECT_EQ(mesh.flags[i] != 0, scan.points[i].measured) << "point " << i;
      }
      std::vector<std::vector<int>> faces;
      for (const auto& c : scan.faces) faces.push_back(std::vector<int>(c.begin(), c.end()));
      EXPECT_EQ(mesh.facets, faces);
      EXPECT_EQ(object->GetForeColor(), 0x111111u);
      EXPECT_EQ(object->GetFaceColor(), 0x222222u);
      EXPECT_EQ(object->m_name.name, f.names[static_cast<size_t>(k)].first);
      EXPECT_EQ(object->m_name.group, "Parts");
      EXPECT_EQ(object->m_name.groupNumber, 0);
      if (first.size() < 2)
        first.push_back(mesh);
      else
        EXPECT_EQ(mesh, first[static_cast<size_t>(k)]) << "differs from the first variant";
    }
    // Only plane scans of newer files look along -z, turned like the scan.
    EXPECT_TRUE(model.GetObjAt(0)->m_direction.IsIdentical(TVECTOR()));
    // The direction of the second scan is checked against the point (0, 0, -1) turned by a quarter
    // turn about X (1 of 4 steps) and by the object rotation. Dividing by 25.4 undoes the
    // millimetre factor that ExpectedPoint applies.
    const TVECTOR dir = model.GetObjAt(1)->m_direction;
    tagSCANPARAM turned = Cartesian(1, {});
    turned.rotateAxis = 1, turned.axisRotReso = 4, turned.rotateAngle = 1;
    const auto dt = ExpectedPoint({0, 0, -1}, turned, f.objRot);
    EXPECT_NEAR(dir.x, dt[0] / 25.4, 1e-5);
    EXPECT_NEAR(dir.y, dt[1] / 25.4, 1e-5);
    EXPECT_NEAR(dir.z, dt[2] / 25.4, 1e-5);
  }
}

TEST_F(ScannerFileTest, ConversionTable) {
  struct Row {
    const char* what;
    Point p;
    int coordSys[2];
    int resolution[3];
    int rotateAxis, axisRotReso, rotateAngle;
    float rot[3];
    float expected[3];
  };
  // r is the cylinders' radius: raw 2032 at 1016 per inch is 50.8 mm. yy is raw 1016, which is
  // 25.4 mm.
  const float r = 2032 * 25.4f / 1016, yy = 1016 * 25.4f / 1016;
  const Row rows[] = {
      {"Cartesian", {1016, 2032, 508}, {0, 0}, {1016, 1016, 1016}, 0, 0, 0, {0, 0, 0}, {25.4f, 50.8f, 12.7f}},
      {"own resolution per axis", {100, 200, 400}, {0, 0}, {100, 200, 400}, 0, 0, 0, {0, 0, 0}, {25.4f, 25.4f, 25.4f}},
      {"cylinder about Y, quarter turn", {900, 1016, 2032}, {1, 0}, {3600, 1016, 1016}, 0, 0, 0, {0, 0, 0}, {r, yy, 0}},
      {"cylinder about Y, no turn", {0, 1016, 2032}, {1, 0}, {3600, 1016, 1016}, 0, 0, 0, {0, 0, 0}, {0, yy, r}},
      {"cylinder about X, quarter turn", {1016, 2032, 900}, {0, 1}, {1016, 1016, 3600}, 0, 0, 0, {0, 0, 0}, {25.4f, 50.8f, 0}},
      {"rotary axis X, quarter turn", {0, 1016, 0}, {0, 0}, {1016, 1016, 1016}, 1, 400, 100, {0, 0, 0}, {0, 0, 25.4f}},
      {"rotary axis Y, quarter turn", {1016, 0, 0}, {0, 0}, {1016, 1016, 1016}, 2, 400, 100, {0, 0, 0}, {0, 0, -25.4f}},
      {"rotary axis 0 turns nothing", {1016, 0, 0}, {0, 0}, {1016, 1016, 1016}, 0, 400, 100, {0, 0, 0}, {25.4f, 0, 0}},
      {"object rotation X", {0, 1016, 0}, {0, 0}, {1016, 1016, 1016}, 0, 0, 0, {90, 0, 0}, {0, 0, 25.4f}},
      {"object rotation Z", {1016, 0, 0}, {0, 0}, {1016, 1016, 1016}, 0, 0, 0, {0, 0, 90}, {0, 25.4f, 0}},
      {"X, then Y, then Z", {1016, 0, 0}, {0, 0}, {1016, 1016, 1016}, 0, 0, 0, {90, 90, 90}, {0, 0, -25.4f}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    tagSCANPARAM p;
    p.coordSys[0] = row.coordSys[0], p.coordSys[1] = row.coordSys[1];
    std::copy(row.resolution, row.resolution + 3, p.resolution);
    p.rotateAxis = row.rotateAxis, p.axisRotReso = row.axisRotReso, p.rotateAngle = row.rotateAngle;
    CImportQMX reader(m_prefs);
    // The object rotation is set on the reader, and every later conversion by this reader uses it.
    reader.SetObjectRotation(row.rot);
    const TVECTOR got = reader.ConvertScanPoint(static_cast<float>(row.p.x), static_cast<float>(row.p.y),
                                                static_cast<float>(row.p.z), p);
    EXPECT_NEAR(got.x, row.expected[0], 2e-5);
    EXPECT_NEAR(got.y, row.expected[1], 2e-5);
    EXPECT_NEAR(got.z, row.expected[2], 2e-5);
    // The array conversion does the same arithmetic.
    CVertexPtrArray one;
    one.AddNewVertex({static_cast<float>(row.p.x), static_cast<float>(row.p.y), static_cast<float>(row.p.z)});
    // ConvertScanPoints converts the vertices in place, and its result must match ConvertScanPoint
    // bit for bit.
    reader.ConvertScanPoints(one, p);
    EXPECT_TRUE(one[0]->GetPosition().IsIdentical(got));
    one.DeleteAll();
  }
  // The first row exactly as stated: 25.4, 50.8 and 12.7 millimetres.
  CImportQMX reader(m_prefs);
  const TVECTOR p = reader.ConvertScanPoint(1016, 2032, 508, Cartesian());
  EXPECT_FLOAT_EQ(p.x, 25.4f);
  EXPECT_FLOAT_EQ(p.y, 50.8f);
  EXPECT_FLOAT_EQ(p.z, 12.7f);
}

// --- Rows of old files -------------------------------------------------------------------

TEST_F(ScannerFileTest, OldRowsFillGapsAndThin) {
  struct Row {
    const char* what;
    std::vector<float> x;
    int step;
    RECT32 area;
    std::vector<float> expected;
  };
  // The last gap row shows the cap: area width 30 at step 10 allows 30 / 10 * 2 = 6 points in one
  // gap, so 10 to 60 are added and the rest of the way to 1000 stays open.
  const Row rows[] = {
      {"regular", {0, 10, 20}, 10, {0, 0, 100, 0}, {0, 10, 20}},
      {"one gap filled at steps", {0, 30}, 10, {0, 0, 100, 0}, {0, 10, 20, 30}},
      {"uneven gap", {0, 25}, 10, {0, 0, 100, 0}, {0, 10, 20, 25}},
      {"wide gap after the next point", {0, 10, 40, 50}, 10, {0, 0, 100, 0}, {0, 10, 20, 30, 40, 50}},
      {"dense points thinned", {0, 3, 6, 10, 20}, 10, {0, 0, 100, 0}, {0, 10, 20}},
      {"a gap fills no more than twice the area's steps", {0, 1000}, 10, {0, 0, 30, 0}, {0, 10, 20, 30, 40, 50, 60, 1000}},
      {"a single point", {5}, 10, {0, 0, 100, 0}, {5}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CVertexPtrArray v;
    for (float x : row.x) v.AddNewVertex({x, 7, 3});
    // A budget of 1000 is more than any of these rows needs.
    int64_t budget = 1000;
    CImportQMX::RegulariseRow(v, row.step, row.area, budget);
    std::vector<float> got;
    for (const CVertex* p : v) {
      got.push_back(p->x);
      EXPECT_EQ(p->y, 7);
    }
    EXPECT_EQ(got, row.expected);
    v.DeleteAll();
  }
  // Gap filling that would go beyond its budget is a format error.
  CVertexPtrArray v;
  v.AddNewVertex({0, 0, 0});
  v.AddNewVertex({100, 0, 0});
  int64_t budget = 5;
  // Filling 0 to 100 at step 1 needs 99 new points, but the budget allows only 5.
  EXPECT_THROW(CImportQMX::RegulariseRow(v, 1, {0, 0, 1000, 0}, budget), CImportException);
  v.DeleteAll();
}

namespace {

using RowPoint = std::array<float, 3>;

// The gap filling as first written, kept as the reference: every new point
// is inserted into the row where it belongs, shifting the rest of the row.
// Returns false where the fill runs out of budget.
bool ReferenceFill(std::vector<RowPoint>& row, int step, const RECT32& area, int64_t budget) {
  const double s = step;
  // The most points one gap may take: the area's width in steps, rounded up, times two, and never
  // below 0. For example width 30 at step 10 gives 6. The width is worked out in 64 bits, so right
  // minus left cannot overflow.
  const int64_t maxPerGap = std::max<int64_t>(0, (int64_t{area.right} - area.left + step - 1) / step * 2);
  auto x = [&](size_t i) { return static_cast<double>(row[i][0]); };
  // When a point lies less than a step from both its neighbours, the gap after it is skipped. flag
  // is then cleared, so the point after it is never skipped as well.
  bool flag = true;
  for (size_t i = 0; i + 1 < row.size(); ++i) {
    const double c = x(i), n = x(i + 1);
    if (i > 0) {
      if (flag && c - x(i - 1) < s && n - c < s) {
        flag = false;
        continue;
      }
      flag = true;
    }
    // If the gap after the next point is wider than a step, one point is added instead of a run.
    // It goes one step past n if c to n is exactly one step, otherwise one step past c. It is kept
    // only if it lands strictly inside a gap. For example, {0, 10, 40} at step 10 gets 20 after
    // 10.
    if (i + 2 < row.size() && x(i + 2) - n > s) {
      const double nx = n - c == s ? n + s : c + s;
      const RowPoint p{static_cast<float>(nx), row[i + 1][1], row[i + 1][2]};
      if (n < nx && nx < x(i + 2)) {
        if (--budget < 0) return false;
        row.insert(row.begin() + static_cast<long>(i) + 2, p);
      } else if (c < nx && nx < n) {
        if (--budget < 0) return false;
        row.insert(row.begin() + static_cast<long>(i) + 1, p);
      }
      continue;
    }
    // Otherwise the gap c to n is filled at c + s, c + 2s and so on: k = ceil((n - c) / s) - 1
    // points, capped at maxPerGap. For example, 0 to 25 at step 10 gives k = 2, the points 10 and
    // 20.
    const int64_t k = std::min(n > c ? static_cast<int64_t>(std::ceil((n - c) / s)) - 1 : 0, maxPerGap);
    if (k <= 0) continue;
    // Once the budget is used up the reference gives up at once. Its partly filled row is never
    // compared with anything.
    if ((budget -= k) < 0) return false;
    std::vector<RowPoint> fill;
    for (int64_t j = 1; j <= k; ++j) fill.push_back({static_cast<float>(c + static_cast<double>(j) * s), row[i][1], row[i][2]});
    row.insert(row.begin() + static_cast<long>(i) + 1, fill.begin(), fill.end());
    // Steps past the points just inserted, so they are not treated as gaps again.
    i += static_cast<size_t>(k);
  }
  return true;
}

std::vector<RowPoint> PointsOf(const CVertexPtrArray& row) {
  std::vector<RowPoint> points;
  for (const CVertex* v : row) points.push_back({v->x, v->y, v->z});
  return points;
}

}  // namespace

// The one-pass fill makes the reference's points in the reference's order,
// on rows of every kind of spacing (repeats, dense runs, single and double
// steps, gaps just over a step, wide gaps, points going back), and refuses
// the same rows for lack of budget, leaving such a row as it was.
TEST_F(ScannerFileTest, GapFillingMatchesTheReferenceOnRandomRows) {
  // A fixed seed makes every run produce the same 600 rows.
  std::mt19937 rng(2908);
  // The pool's live count is read before and after, to show that each vertex made along the way is
  // freed, in refused rounds too.
  const size_t live = CVertex::Pool().GetLiveCount();
  int refused = 0;
  for (int round = 0; round < 600; ++round) {
    const int step = std::uniform_int_distribution<int>(1, 12)(rng);
    const int length = std::uniform_int_distribution<int>(0, 60)(rng);
    std::vector<RowPoint> points;
    int x = std::uniform_int_distribution<int>(-50, 50)(rng);
    for (int i = 0; i < length; ++i) {
      points.push_back({static_cast<float>(x), static_cast<float>(round % 7), static_cast<float>(i)});
      const int kind = std::uniform_int_distribution<int>(0, 9)(rng);
      // The moves give repeats (0), dense runs (1 and step / 2), single and double steps, gaps
      // just over a step, wide gaps and a point going back (-step). Kind 6 instead draws a wide
      // gap of one to 40 steps.
      const int moves[] = {0, 1, step / 2, step, step, 2 * step, 2 * step, step + 1, 5 * step + 3, -step};
      x += kind == 6 ? std::uniform_int_distribution<int>(step, 40 * step)(rng) : moves[kind];
    }
    // The area's width, anywhere from 0 to 30 steps, sets the per-gap cap.
    const RECT32 area{0, 0, std::uniform_int_distribution<int>(0, 30 * step)(rng), 0};
    // Every fifth round gets a budget of 0 to 40, so that some fills are refused. The other rounds
    // have far more than they need.
    const int64_t budget = round % 5 == 0 ? std::uniform_int_distribution<int64_t>(0, 40)(rng) : 100000;
    SCOPED_TRACE("round " + std::to_string(round));

    std::vector<RowPoint> expected = points;
    const bool fits = ReferenceFill(expected, step, area, budget);
    CVertexPtrArray row;
    for (const RowPoint& p : points) row.AddNewVertex({p[0], p[1], p[2]});
    int64_t left = budget;
    // Where the reference fits its budget, FillRowGaps must produce the same points. Where it does
    // not, FillRowGaps must throw and leave the row exactly as it was.
    if (fits) {
      CImportQMX::FillRowGaps(row, step, area, left);
      EXPECT_EQ(PointsOf(row), expected);
    } else {
      ++refused;
      EXPECT_THROW(CImportQMX::FillRowGaps(row, step, area, left), CImportQMX::CImportException);
      EXPECT_EQ(PointsOf(row), points);
    }
    row.DeleteAll();
  }
  // Checks that the refusal branch really ran, and more than a few times.
  EXPECT_GT(refused, 10);
  EXPECT_EQ(CVertex::Pool().GetLiveCount(), live);
}

// A long row asks for progress every few thousand points; a cancel ends the
// fill with the row as it was and nothing new left over.
TEST_F(ScannerFileTest, GapFillingAsksForProgressAndTakesCancel) {
  const size_t live = CVertex::Pool().GetLiveCount();
  // 50,000 points two steps apart: one new point in each gap.
  auto make = [](CVertexPtrArray& row) {
    // Points 20 apart at step 10 leave one point for each of the 49,999 gaps, which makes 99,999
    // in all.
    for (int i = 0; i < 50000; ++i) row.AddNewVertex({20.0f * i, 3, 4});
  };
  int calls = 0;
  CVertexPtrArray row;
  make(row);
  int64_t budget = 1 << 20;
  // The callback answers true to go on. Here it only counts how often it is asked.
  CImportQMX::FillRowGaps(row, 10, {0, 0, 1000000, 0}, budget, [&] { return ++calls > 0; });
  EXPECT_EQ(row.GetSize(), 99999);
  // The fill asks at least about once every kRowProgressPoints points of the filled row.
  EXPECT_GE(calls, 99999 / static_cast<int>(CImportQMX::kRowProgressPoints) - 1);
  row.DeleteAll();

  make(row);
  const std::vector<RowPoint> before = PointsOf(row);
  calls = 0;
  budget = 1 << 20;
  try {
    // The third answer is false, and that cancels the fill.
    CImportQMX::FillRowGaps(row, 10, {0, 0, 1000000, 0}, budget, [&] { return ++calls < 3; });
    ADD_FAILURE() << "the cancel was not taken";
  } catch (const CImportQMX::CImportException& e) {
    EXPECT_EQ(e.m_code, CImportQMX::CImportException::IMPORTEXC_CANCELLED);
  }
  // Exactly three calls: the fill asks no more once it has been told to stop.
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(PointsOf(row), before);
  row.DeleteAll();
  EXPECT_EQ(CVertex::Pool().GetLiveCount(), live);
}

// The import's progress is kept alive while a row of an old file is
// filled, and the user's Cancel is taken there: a file whose two rows of
// 25,001 points five steps apart fill with 100,000 points each.
TEST_F(ScannerFileTest, CancelWhileAnOldRowIsFilledEndsTheImport) {
  OldSubArea sparse;
  sparse.step = 10;
  sparse.area = {0, 0, 1250000, 10};
  for (int y : {0, 10})
    for (int x = 0; x <= 1250000; x += 50) sparse.points.push_back({x, y, 5});
  const std::vector<uint8_t> bytes = Bytes(OldScanFile({sparse}, "\r\n"));
  const size_t live = CVertex::Pool().GetLiveCount();
  {
    CCountingProgressSink counting;
    counting.cancelAfter = 1 << 30;  // counts, never cancels
    CScopedProgressSink scope(&counting);
    C3DObjManager model;
    ASSERT_TRUE(Import(model, bytes));
    ASSERT_EQ(model.GetObjCount(), 1);
    EXPECT_EQ(model.GetObjAt(0)->m_pVertices->GetSize(), 2 * 125001);
    EXPECT_GE(counting.checks, 2 * 100000 / static_cast<int>(CImportQMX::kRowProgressPoints) - 2);
  }
  EXPECT_EQ(CVertex::Pool().GetLiveCount(), live);
  CCountingProgressSink cancelling;
  cancelling.cancelAfter = 10;
  CScopedProgressSink scope(&cancelling);
  C3DObjManager model;
  Import(model, bytes);
  // The count stops at 11, so the import asks no more after the check that ended it. It adds no
  // object and frees each vertex it made.
  EXPECT_EQ(cancelling.checks, 11);
  EXPECT_EQ(model.GetObjCount(), 0);
  EXPECT_EQ(CVertex::Pool().GetLiveCount(), live);
}

// What the rows of an old file make stays in proportion to the file: its
// gaps may fill a few thousand points, and four more for each point read.
// A file of a few lines whose numbers open gaps of many more is refused
// as soon as a row would take them, and leaves nothing behind; as many
// points read pay for the same fill.
TEST_F(ScannerFileTest, OldRowsFillNoMoreThanTheFileHolds) {
  // Two rows of pointsPerRow points each, gap raw units apart, at step 10. The area is exactly as
  // wide as a row.
  auto file = [](int pointsPerRow, int gap) {
    OldSubArea a;
    a.step = 10;
    a.area = {0, 0, gap * (pointsPerRow - 1), 10};
    for (int y : {0, 10})
      for (int i = 0; i < pointsPerRow; ++i) a.points.push_back({i * gap, y, 5});
    return Bytes(OldScanFile({a}, "\n"));
  };
  const size_t live = CVertex::Pool().GetLiveCount();
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    int vertices;  // 0: refused
  } cases[] = {
      {"two points a row, a gap of 1,000 steps", file(2, 10000), 2 * 1001},
      {"two points a row, a gap of 100,000 steps", file(2, 1000000), 0},
      {"five points a row, gaps of 20,000 steps", file(5, 200000), 0},
      {"5,001 points a row, gaps of 5 steps", file(5001, 50), 2 * 25001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    m_messages.m_entries.clear();
    C3DObjManager model;
    EXPECT_EQ(Import(model, c.bytes), c.vertices > 0 ? TRUE : FALSE);
    if (c.vertices > 0) {
      ASSERT_EQ(model.GetObjCount(), 1);
      EXPECT_EQ(model.GetObjAt(0)->m_pVertices->GetSize(), c.vertices);
      EXPECT_TRUE(m_messages.m_entries.empty());
    } else {
      EXPECT_EQ(model.GetObjCount(), 0);
      EXPECT_TRUE(ReportedBadFormat());
    }
  }
  EXPECT_EQ(CVertex::Pool().GetLiveCount(), live);
}

// --- The row zipper ---------------------------------------------------------------------

TEST_F(ScannerFileTest, ZipperOnTwoRows) {
  struct Row {
    const char* what;
    std::vector<std::array<float, 3>> a, b;
    BOOL triangulate, excludeEmpty;
    std::vector<std::string> expected;
  };
  const Row rows[] = {
      {"equal rows give quads", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, FALSE, FALSE,
       {"B0 A0 A1 B1", "B1 A1 A2 B2"}},
      {"second row longer", {{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 0}, {2, 1, 0}}, FALSE, FALSE,
       {"B0 A0 A1 B1", "B1 A1 B2"}},
      {"first row longer", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 0}, {1, 1, 0}}, FALSE, FALSE,
       {"B0 A0 A1 B1", "B1 A1 A2"}},
      {"rows offset by half a step", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0.5f, 1, 0}, {1.5f, 1, 0}}, FALSE, FALSE,
       {"B0 A0 A1", "B0 A1 B1", "B1 A1 A2"}},
      {"a row of one point makes a fan", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{1, 1, 0}}, FALSE, FALSE,
       {"B0 A0 A1", "B0 A1 A2"}},
      {"two single points make nothing", {{0, 0, 0}}, {{0, 1, 0}}, FALSE, FALSE, {}},
      {"an empty row makes nothing", {}, {{0, 1, 0}, {1, 1, 0}}, FALSE, FALSE, {}},
      {"a folded quad is split along its flatter diagonal", {{0, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {1, 1, 1}}, TRUE,
       FALSE, {"B0 A0 A1", "A1 B1 B0"}},
      {"the other diagonal", {{0, 0, 0}, {1, 0, 1}}, {{0, 1, 0}, {1, 1, 0}}, TRUE, FALSE, {"B0 A0 B1", "A0 A1 B1"}},
      {"a flat quad stays", {{0, 0, 2}, {1, 0, 2}}, {{0, 1, 2}, {1, 1, 2}}, TRUE, FALSE, {"B0 A0 A1 B1"}},
      {"facets at the floor are left out", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 1, 0}, {1, 1, 0}, {2, 1, 5}},
       FALSE, TRUE, {"B1 A1 A2 B2"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CVertexPtrArray A, B;
    std::map<const CVertex*, std::string> label;
    // Each vertex is labelled by its row letter and index, so the facets can be compared as
    // strings such as "B0 A0 A1 B1".
    for (size_t i = 0; i < row.a.size(); ++i) label[A.AddNewVertex({row.a[i][0], row.a[i][1], row.a[i][2]})] = "A" + std::to_string(i);
    for (size_t i = 0; i < row.b.size(); ++i) label[B.AddNewVertex({row.b[i][0], row.b[i][1], row.b[i][2]})] = "B" + std::to_string(i);
    tagIMPORT_OPTION option;
    option.triangulate = row.triangulate;
    option.excludeEmpty = row.excludeEmpty;
    option.faceColor = 0x123456;
    CFacetPtrArray facets;
    // ZipRows joins row A to row B. Each expected string lists a facet's corners in order. With
    // excludeEmpty set, facets lying on the floor (z = 0) are dropped.
    ZipRows(Cartesian(1016, {}, 0), A, B, facets, option);
    std::vector<std::string> got;
    for (const CFacet* f : facets) {
      std::string s;
      for (int k = 0; k < f->GetCount(); ++k) s += (k ? " " : "") + label.at(f->GetVertex(k));
      got.push_back(s);
      // Every facet takes the colour from option.faceColor.
      EXPECT_EQ(f->colour, 0x123456u);
    }
    EXPECT_EQ(got, row.expected);
    // The facets and both rows own separate objects, and each must be freed on its own.
    facets.DeleteAll();
    A.DeleteAll();
    B.DeleteAll();
  }
}

// --- Old files: line ends, stitching -----------------------------------------------------

// Checks that a flat stitched mesh is closed inside `inside` (open box, in
// millimetres): no edge there has one facet only, none has more than two,
// and every facet faces up.
void ExpectClosedInside(C3DObject* object, float x0, float y0, float x1, float y1) {
  // The ridges are built first so that each edge knows how many facets share it.
  object->BuildRidges();
  int boundaryInside = 0;
  for (const CRidge* r : *object->m_pRidges) {
    EXPECT_LE(r->GetFacetCount(), 2);
    // An edge with one facet is allowed only on the outline of the union. The edge's midpoint
    // decides whether it lies strictly inside the box, where it would be a hole.
    const float mx = (r->start->x + r->end->x) / 2, my = (r->start->y + r->end->y) / 2;
    if (r->GetFacetCount() == 1 && mx > x0 && mx < x1 && my > y0 && my < y1) ++boundaryInside;
  }
  EXPECT_EQ(boundaryInside, 0);
  for (CFacet* f : *object->m_pFacets) EXPECT_GT(f->GetNormal(TRUE).z, 0.99f);
}

// Adds up the signed area of each facet's outline in the xy plane, using the shoelace formula.
// Counter-clockwise facets count positive, so facets that overlap would add their shared area
// twice.
double ProjectedArea(const C3DObject* object) {
  double area = 0;
  for (const CFacet* f : *object->m_pFacets) {
    const int n = f->GetCount();
    for (int k = 0; k < n; ++k) {
      const CVertex* a = f->GetVertex(k);
      const CVertex* b = f->GetVertex((k + 1) % n);
      area += 0.5 * (static_cast<double>(a->x) * b->y - static_cast<double>(b->x) * a->y);
    }
  }
  return area;
}

TEST_F(ScannerFileTest, OldFilesStitchSideBySideSubAreasIntoOneClosedSurface) {
  // Two 11 x 11 grids 10 mm apart, the second overlapping the first by
  // 40 mm.
  const std::vector<OldSubArea> areas = {OldGrid(0, 0, 11, 11, 400, 200), OldGrid(2400, 0, 11, 11, 400, 200)};
  std::vector<Mesh> meshes;
  for (const char* eol : kLineEnds) {
    C3DObjManager model;
    ASSERT_TRUE(Import(model, Bytes(OldScanFile(areas, eol))));
    EXPECT_TRUE(m_messages.m_entries.empty());
    ASSERT_EQ(model.GetObjCount(), 1);
    C3DObject* object = model.GetObjAt(0);
    // The first grid spans 0 to 100 mm and the second 60 to 160 mm in x, both 0 to 100 mm in y, so
    // the union is 160 by 100 mm.
    ExpectClosedInside(object, 0, 0, 160, 100);
    // Closed and without overlaps: the facets cover the union exactly.
    EXPECT_NEAR(ProjectedArea(object), 160.0 * 100.0, 1e-2);
    for (const CVertex* v : *object->m_pVertices) EXPECT_FLOAT_EQ(v->z, 5.0f);
    EXPECT_TRUE(object->m_direction.IsIdentical(TVECTOR()));
    meshes.push_back(MeshOf(object));
  }
  // All three line ends give exactly the same mesh.
  EXPECT_EQ(meshes[1], meshes[0]);
  EXPECT_EQ(meshes[2], meshes[0]);
}

TEST_F(ScannerFileTest, OldFilesStitchOverlapsInBothDirectionsAndSeveralPasses) {
  struct Case {
    const char* what;
    std::vector<OldSubArea> areas;
    float inside[4];
  };
  const Case cases[] = {
      {"diagonal overlap", {OldGrid(0, 0, 11, 11, 400, 200), OldGrid(2400, 2400, 11, 11, 400, 200)}, {50, 50, 100, 100}},
      {"three in a row",
       {OldGrid(0, 0, 11, 6, 400, 200), OldGrid(3200, 0, 11, 6, 400, 200), OldGrid(6400, 0, 11, 6, 400, 200)},
       {0, 0, 260, 50}},
      {"a later area inside an earlier one", {OldGrid(0, 0, 11, 11, 400, 200), OldGrid(1200, 1200, 4, 4, 400, 200)}, {20, 20, 70, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    C3DObjManager model;
    ASSERT_TRUE(Import(model, Bytes(OldScanFile(c.areas, "\r\n"))));
    ASSERT_EQ(model.GetObjCount(), 1);
    ExpectClosedInside(model.GetObjAt(0), c.inside[0], c.inside[1], c.inside[2], c.inside[3]);
  }
}

// A file with a single sub-area is stitched to nothing. Its 3 x 3 grid gives 9 vertices and 4
// quads, named as the first surface of the first plane.
TEST_F(ScannerFileTest, OldFileWithOneScanIsAPlaneScanWithoutStitching) {
  C3DObjManager model;
  ASSERT_TRUE(Import(model, Bytes(OldScanFile({OldGrid(0, 0, 3, 3, 40, 0)}, "\n")), "part.qmx"));
  ASSERT_EQ(model.GetObjCount(), 1);
  const C3DObject* object = model.GetObjAt(0);
  EXPECT_EQ(object->m_name.name, "Surface-1");
  EXPECT_EQ(object->m_name.group, "Plane-1");
  EXPECT_EQ(object->m_pFacets->GetSize(), 4);
  EXPECT_EQ(object->m_pVertices->GetSize(), 9);
  EXPECT_EQ(object->GetFaceColor(), 0x222222u);
}

// --- Newer files: merging, naming, options ----------------------------------------------

TEST_F(ScannerFileTest, PlaneScansOfNewerFilesAreMergedAndWelded) {
  // Version 300 marks a newer file.
  ScanFile f;
  f.version = 300;
  for (int k = 0; k < 3; ++k) f.scans.push_back(GridScan(Cartesian(), k * 200, 0, 3, 3, 100, 50));
  C3DObjManager model;
  ASSERT_TRUE(Import(model, Bytes(TextScanFile(f, "\n"))));
  ASSERT_EQ(model.GetObjCount(), 1);
  const C3DObject* object = model.GetObjAt(0);
  // Three 3 x 3 grids sharing two columns: 7 x 3 distinct points.
  EXPECT_EQ(object->m_pVertices->GetSize(), 21);
  // Each 3 x 3 grid gives 4 quads. Welding merges points, not facets, so 3 x 4 = 12 facets remain.
  EXPECT_EQ(object->m_pFacets->GetSize(), 12);
  // As many distinct xy positions as vertices means that no two vertices were left at one place.
  std::set<std::array<float, 2>> distinct;
  for (const CVertex* v : *object->m_pVertices) distinct.insert({v->x, v->y});
  EXPECT_EQ(distinct.size(), 21u);
}

// Points of one scan at the same place become one vertex when the scans
// are welded: a sliver triangle between two of them goes, a quad keeps its
// other three corners. No facet is left with a vertex twice.
TEST_F(ScannerFileTest, MergingScansDropsTheFacetsWhoseCornersBecomeOne) {
  ScanFile f;
  Scan a = GridScan(Cartesian(), 0, 0, 2, 2, 100, 50);
  // The extra point 4 makes face {1, 4, 3} a sliver once welded, and quad {0, 4, 1, 2} a triangle
  // of 0, 1 and 2.
  a.points.push_back(a.points[1]);  // 4 lies on 1
  a.faces.push_back({1, 4, 3});
  a.faces.push_back({0, 4, 1, 2});
  f.scans.push_back(a);
  f.scans.push_back(GridScan(Cartesian(), 100, 0, 2, 2, 100, 50));
  for (bool binary : {false, true}) {
    SCOPED_TRACE(binary);
    C3DObjManager model;
    ASSERT_TRUE(Import(model, binary ? BinaryScanFile(f, false) : Bytes(TextScanFile(f, "\n"))));
    ASSERT_EQ(model.GetObjCount(), 1);
    ExpectSoundMeshes(model);
    const Mesh m = MeshOf(model.GetObjAt(0));
    EXPECT_EQ(m.points.size(), 6u);
    std::multiset<size_t> corners;
    for (const auto& facet : m.facets) corners.insert(facet.size());
    // The two 2 x 2 grids share an edge, giving 6 points. The sliver goes, leaving the first
    // grid's quad, the triangle and the second grid's quad.
    EXPECT_EQ(corners, (std::multiset<size_t>{3, 4, 4}));
  }
}

TEST_F(ScannerFileTest, ObjectsAreNamedAfterTheirKindOfScan) {
  ScanFile f;
  f.version = 300;
  Scan rotary = GridScan(Cartesian(), 0, 0, 2, 2, 100, 50);
  rotary.param.coordSys[0] = 1;
  const RECT32 a{0, 0, 100, 100}, b{0, 0, 200, 100};
  f.scans = {rotary, GridScan(Cartesian(1016, a), 0, 0, 2, 2, 100, 50), GridScan(Cartesian(1016, a), 0, 0, 2, 2, 100, 60),
             GridScan(Cartesian(1016, b), 0, 0, 2, 2, 100, 70)};
  Scan named = GridScan(Cartesian(1016, b), 0, 0, 2, 2, 100, 80);
  named.param.kind = 2;
  f.scans.push_back(named);

  C3DObjManager model;
  ASSERT_TRUE(Import(model, Bytes(TextScanFile(f, "\r\n")), "bracket.v2.qmx"));
  // Importing the same file twice shows that the numbers go on from the first import: the rotary
  // scan becomes Rotary-2, and the planes become Plane-3 and Plane-4.
  ASSERT_TRUE(Import(model, Bytes(TextScanFile(f, "\r\n")), "bracket.v2.qmx"));
  struct Name {
    std::string name, group;
    int number;
  };
  // Plane scans over the same area share one Plane group as Surface-1, Surface-2 and so on. A new
  // area opens the next group. The scan of kind 2 is named after the file without its last
  // extension, plus its place (5), and has no group. Objects without a group have number -1.
  const Name expected[] = {{"Rotary-1", "", -1},       {"Surface-1", "Plane-1", 1}, {"Surface-2", "Plane-1", 1},
                           {"Surface-1", "Plane-2", 2}, {"bracket.v2-5", "", -1},    {"Rotary-2", "", -1},
                           {"Surface-1", "Plane-3", 3}, {"Surface-2", "Plane-3", 3}, {"Surface-1", "Plane-4", 4},
                           {"bracket.v2-5", "", -1}};
  ASSERT_EQ(model.GetObjCount(), 10);
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const tagObjNameData& n = model.GetObjAt(i)->m_name;
    EXPECT_EQ(n.name, expected[i].name);
    EXPECT_EQ(n.group, expected[i].group);
    EXPECT_EQ(n.groupNumber, expected[i].number);
  }
}

TEST_F(ScannerFileTest, NameBlocksNumberGroupsAfterTheExistingOnes) {
  C3DObjManager model;
  C3DObject* existing = NewObject(model, "old");
  existing->m_name.groupNumber = 4;
  ScanFile f = TwoScans();
  Scan third = f.scans[0];
  f.scans.push_back(third);
  f.names = {{"a", "G1"}, {"b", "G1"}, {"c", "G2"}};
  ASSERT_TRUE(Import(model, BinaryScanFile(f, true)));
  ASSERT_EQ(model.GetObjCount(), 4);
  // The existing object already holds group number 4, so the new groups G1 and G2 become 5 and 6.
  EXPECT_EQ(model.GetObjAt(1)->m_name.groupNumber, 5);
  EXPECT_EQ(model.GetObjAt(2)->m_name.groupNumber, 5);
  EXPECT_EQ(model.GetObjAt(3)->m_name.groupNumber, 6);
  EXPECT_EQ(model.GetObjAt(3)->m_name.name, "c");

  // Fewer entries than objects: the rest keep their names.
  C3DObjManager other;
  f.names.resize(1);
  ASSERT_TRUE(Import(other, Bytes(TextScanFile(f, "\r"))));
  // With no object in the model before, the one named group is numbered 0.
  EXPECT_EQ(other.GetObjAt(0)->m_name.groupNumber, 0);
  // The second object has no entry, so it keeps an empty name.
  EXPECT_EQ(other.GetObjAt(1)->m_name.name, "");
}

TEST_F(ScannerFileTest, ScanOptionsAndVariantRules) {
  // A quad at the floor is left out with its points; a folded quad is
  // split, a flat one stays.
  ScanFile f;
  f.version = 300;
  Scan s;
  s.param = Cartesian(1016, {0, 0, 300, 100}, 0);
  // Quad 0 lies on the floor. Quad 1 has corners at z 0, 5, 50 and 0 and is folded. Quad 2 lies in
  // one tilted plane.
  s.points = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}, {0, 100, 0}, {200, 0, 5}, {200, 100, 50}, {300, 0, 5}, {300, 100, 50}};
  s.faces = {{0, 1, 2, 3}, {1, 4, 5, 2}, {4, 6, 7, 5}};
  f.scans = {s};
  {
    C3DObjManager model;
    // The trailing arguments set excludeEmpty and triangulate to TRUE.
    ASSERT_TRUE(Import(model, Bytes(TextScanFile(f, "\n")), {}, TRUE, TRUE));
    const C3DObject* object = model.GetObjAt(0);
    EXPECT_EQ(object->m_pVertices->GetSize(), 6);  // 0 and 3 went with the floor quad
    int quads = 0, triangles = 0;
    for (const CFacet* face : *object->m_pFacets) (face->GetCount() == 4 ? quads : triangles)++;
    EXPECT_EQ(quads, 1);  // the flat one
    EXPECT_EQ(triangles, 2);
  }
  {
    // The header of the text variant with a version below 300: objects in
    // the old line format.
    std::string text = std::string(ScannerFile::kIdent) + "\r\nASCII\r\nVERSION=250\r\nObjRot=0,0,0\r\n}\r\n";
    const std::string old = OldScanFile({OldGrid(0, 0, 3, 2, 40, 0)}, "\r\n");
    // Keeps the old file's lines after its own first line and puts the newer header before them.
    text += old.substr(old.find("\r\n") + 2);
    C3DObjManager model;
    ASSERT_TRUE(Import(model, Bytes(text)));
    ASSERT_EQ(model.GetObjCount(), 1);
    // The 3 x 2 grid gives 2 quads.
    EXPECT_EQ(model.GetObjAt(0)->m_pFacets->GetSize(), 2);
  }
  {
    // A line scan between two scans ends the reading of objects.
    ScanFile g = TwoScans();
    // A line scan is placed after the first scan, so only that first scan becomes an object.
    g.lineScanAfter = 1;
    g.withNames = false;
    C3DObjManager model;
    ASSERT_TRUE(Import(model, Bytes(TextScanFile(g, "\r\n"))));
    EXPECT_EQ(model.GetObjCount(), 1);
  }
}

// --- Hostile files ------------------------------------------------------------------------

TEST_F(ScannerFileTest, TruncatedFilesFailCleanly) {
  const ScanFile f = TwoScans();
  const std::vector<std::vector<uint8_t>> files = {
      Bytes(TextScanFile(f, "\r\n")), Bytes(TextScanFile(f, "\r")), BinaryScanFile(f, false), BinaryScanFile(f, true),
      Bytes(OldScanFile({OldGrid(0, 0, 4, 3, 40, 0), OldGrid(80, 0, 4, 3, 40, 0)}, "\n"))};
  for (const auto& bytes : files) {
    // The file is cut at n bytes. n grows by 1 + n / 64, so short prefixes are tried byte by byte
    // and long ones in wider strides.
    for (size_t n = 0; n < bytes.size(); n += 1 + n / 64) {
      C3DObjManager model;
      try {
        Import(model, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
      } catch (const CException&) {
        // A broken name block comes after the objects and reaches the caller.
      }
      // Whatever a cut-off file leaves behind has facets and carries no scan record.
      for (const C3DObject* object : model.GetObjList()) {
        EXPECT_GT(object->m_pFacets->GetSize(), 0);
        EXPECT_EQ(object->m_pScanRecord, nullptr);
      }
    }
  }
}

TEST_F(ScannerFileTest, BadValuesAreFormatErrors) {
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>()> file;
  };
  // Makes a file generator: it edits a copy of TwoScans and writes it as LF text.
  auto text = [](std::function<void(ScanFile&)> edit) {
    return [edit] {
      ScanFile f = TwoScans();
      edit(f);
      return Bytes(TextScanFile(f, "\n"));
    };
  };
  auto binary = [](std::function<void(ScanFile&)> edit) {
    return [edit] {
      ScanFile f = TwoScans();
      edit(f);
      return BinaryScanFile(f, false);
    };
  };
  // Replaces the first occurrence of from in the good text.
  auto replaceIn = [](std::string s, const std::string& from, const std::string& to) {
    s.replace(s.find(from), from.size(), to);
    return Bytes(s);
  };
  // A little-endian binary file with the bytes after its first `tag` word
  // replaced.
  auto patchedAfter = [](const char (&tag)[5], const std::vector<uint8_t>& with) {
    // Capturing tag by reference is sound here, because each caller passes a string literal and
    // literals have static storage.
    return [&tag, with] {
      std::vector<uint8_t> b = BinaryScanFile(TwoScans(), false);
      const uint32_t t = ScannerFile::Tag(tag);
      // Looks for the tag's four bytes in little-endian order and overwrites the bytes just after
      // the first match only.
      for (size_t i = 0; i + 4 + with.size() <= b.size(); ++i) {
        if (b[i] == (t & 0xFF) && b[i + 1] == ((t >> 8) & 0xFF) && b[i + 2] == ((t >> 16) & 0xFF) &&
            b[i + 3] == (t >> 24)) {
          std::copy(with.begin(), with.end(), b.begin() + static_cast<long>(i) + 4);
          break;
        }
      }
      return b;
    };
  };
  const std::string good = TextScanFile(TwoScans(), "\n");
  const std::string old = OldScanFile({OldGrid(0, 0, 3, 3, 40, 0)}, "\n");
  const Case cases[] = {
      {"zero resolution", text([](ScanFile& f) { f.scans[0].param.resolution[1] = 0; })},
      {"zero resolution, binary", binary([](ScanFile& f) { f.scans[1].param.resolution[2] = 0; })},
      {"rotary axis without steps", text([](ScanFile& f) { f.scans[1].param.axisRotReso = 0; })},
      {"face number outside the vertices", text([](ScanFile& f) { f.scans[0].faces[0][2] = 99; })},
      {"negative face number, binary", binary([](ScanFile& f) { f.scans[0].faces[1][0] = -1; })},
      {"huge vertex count", [=] { return replaceIn(good, "Vertices{\n  6", "Vertices{\n  2147483647"); }},
      {"negative vertex count", [=] { return replaceIn(good, "Vertices{\n  6", "Vertices{\n  -6"); }},
      {"vertex count beyond 32 bits", [=] { return replaceIn(good, "Vertices{\n  6", "Vertices{\n  99999999999"); }},
      {"fewer vertex lines than counted", [=] { return replaceIn(good, "Vertices{\n  6", "Vertices{\n  7"); }},
      {"huge vertex count, binary", patchedAfter("VRT{", {0xFF, 0xFF, 0xFF, 0x7F})},
      {"unreadable parameter line", [=] { return replaceIn(good, "Resolution=3600,", "Resolution=x,"); }},
      {"unreadable object rotation", [=] { return replaceIn(good, "ObjRot=10", "ObjRot=nan"); }},
      {"object rotation beyond the float range", [=] { return replaceIn(good, "ObjRot=10", "ObjRot=1e39"); }},
      // 1e39 as a double: finite, but no float holds it.
      {"object rotation beyond the float range, binary", patchedAfter("OROT", {29, 74, 156, 244, 135, 130, 7, 72})},
      {"old file with a zero step", [=] { return replaceIn(old, "X\n40", "X\n0"); }},
      {"old file with a negative step", [=] { return replaceIn(old, "X\n40", "X\n-40"); }},
      {"old file without a step", [=] { return replaceIn(old, "X\n40", "B\n40"); }},
      {"old file whose gaps would fill the memory",
       [] {
         OldSubArea a;
         a.area = {-2000000000, 0, 2000000000, 0};
         a.step = 1;
         // Points alternate between -2,000,000,000 and 2,000,000,000 at step 1. Each gap is
         // 4,000,000,000 steps, more than an int holds, and the cap allows twice as many.
         for (int i = 0; i < 40; ++i) a.points.push_back({i % 2 ? 2000000000 : -2000000000, 0, 0});
         a.points.push_back({0, 1, 0});
         return Bytes(OldScanFile({a}, "\n"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_messages.m_entries.clear();
    C3DObjManager model;
    // Each case must fail the import and report a bad format.
    EXPECT_FALSE(Import(model, c.file()));
    EXPECT_TRUE(ReportedBadFormat());
  }
}

TEST_F(ScannerFileTest, OldFileWithABadKeyValueSaysSoAndEnds) {
  const std::string old = OldScanFile({OldGrid(0, 0, 3, 3, 40, 0)}, "\n");
  std::string bad = old;
  // Replaces the 11 characters of the W value with text that is no number.
  bad.replace(bad.find("W\n0,0,80,80"), 11, "W\n0,0,eighty");
  C3DObjManager model;
  // The report says why nothing was added, naming the file; no second one
  // follows.
  EXPECT_FALSE(Import(model, Bytes(bad), "part.qmx"));
  EXPECT_EQ(model.GetObjCount(), 0);
  ASSERT_EQ(m_messages.m_entries.size(), 1u);
  // The one message names the file by its full path and offers only an OK button.
  EXPECT_EQ(m_messages.m_entries[0].text, "Data is not correct: " + CDiskFile::Folder() + "part.qmx");
  EXPECT_EQ(m_messages.m_entries[0].type, static_cast<UINT>(MB_OK));
}

// A file that gives no facet adds nothing and is no success (an Open
// leaves no document of it); the user is told, with the file's name.
TEST_F(ScannerFileTest, AFileThatGivesNoFacetSaysSo) {
  const std::string text = TextScanFile(TwoScans(), "\n");
  ScanFile lineScanOnly = TwoScans();
  lineScanOnly.lineScanAfter = 0;
  ScanFile floorOnly;
  floorOnly.scans.push_back(GridScan(Cartesian(), 0, 0, 3, 3, 40, 0));
  const std::string name = CDiskFile::Folder() + "part.qmx";
  const std::string nothingRead = "No facet and no point could be read from " + name + ". Nothing was added.";
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    BOOL excludeEmpty;
    std::string message;
  } cases[] = {
      {"ends after its header", Bytes(text.substr(0, text.find("RectScan{"))), FALSE, nothingRead},
      {"ends within the first scan's opening line", Bytes(text.substr(0, text.find("RectScan{") + 5)), FALSE,
       nothingRead},
      {"a line scan only", Bytes(TextScanFile(lineScanOnly, "\n")), FALSE, nothingRead},
      {"old format without a scan", Bytes("VERSION=250\nE\n"), FALSE, nothingRead},
      {"every facet on the floor, left out", Bytes(TextScanFile(floorOnly, "\n")), TRUE,
       "No facet and no point of " + name + " could be kept. Nothing was added."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    C3DObjManager model;
    m_messages.m_entries.clear();
    EXPECT_FALSE(Import(model, c.bytes, "part.qmx", c.excludeEmpty));
    EXPECT_EQ(model.GetObjCount(), 0);
    ASSERT_EQ(m_messages.m_entries.size(), 1u);
    EXPECT_EQ(m_messages.m_entries[0].text, c.message);
  }
}

TEST_F(ScannerFileTest, ABrokenScanKeepsTheScansBeforeItAndOnlyTouchesNewObjects) {
  C3DObjManager model;
  C3DObject* before = NewObject(model, "empty before");  // no facets: not ours to remove
  ScanFile f = TwoScans();
  f.scans.push_back(f.scans[0]);
  // Face number 1000 lies outside the third scan's vertices, so that scan is a format error.
  f.scans[2].faces[0][1] = 1000;
  EXPECT_FALSE(Import(model, Bytes(TextScanFile(f, "\n"))));
  EXPECT_TRUE(ReportedBadFormat());
  // The object from before and the two scans read before the broken one stay. The object from
  // before is kept even though it has no facets.
  ASSERT_EQ(model.GetObjCount(), 3);
  EXPECT_EQ(model.GetObjAt(0), before);
  for (const C3DObject* object : model.GetObjList()) EXPECT_EQ(object->m_pScanRecord, nullptr);
}

}  // namespace
