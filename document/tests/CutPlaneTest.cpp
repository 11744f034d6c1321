#include "document/CutPlane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "glview/Transform.h"
#include "glview/ViewVertex.h"
#include "glview/tests/FakeEngines.h"
#include "platform/Archive.h"
#include "platform/Exceptions.h"
#include "platform/File.h"
#include "platform/Messages.h"

namespace {

using Lines = std::vector<std::vector<TVECTOR>>;

// Returns the bytes of one write into memory as a string, so whole files can be compared exactly.
std::string Written(const CContours& c, int type, int separator = 0) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  EXPECT_TRUE(c.Write(ar, type, separator));
  ar.Close();
  return {file.Data().begin(), file.Data().end()};
}

// A 2D VERTEX entity: group 0 gives the type, 8 the layer, 10 and 20 the x and y, with each code
// and value on its own CRLF line and no 30 group.
std::string Vertex2D(const char* layer, const char* x, const char* y) {
  return std::string("  0\r\nVERTEX\r\n  8\r\n") + layer + "\r\n 10\r\n" + x + "\r\n 20\r\n" + y + "\r\n";
}

// The expected files hold only an ENTITIES section followed by EOF.
std::string Dxf(const std::string& body) {
  return "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n" + body + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
}

// Group 66 set to 1 says that vertices follow, 70 carries the flag (8 for the 3D polylines below,
// 0 for the 2D ones), and SEQEND closes the vertex list.
std::string Polyline(const char* layer, const char* flag, const std::string& vertices) {
  return std::string("  0\r\nPOLYLINE\r\n  8\r\n") + layer + "\r\n 66\r\n1\r\n 70\r\n" + flag + "\r\n" + vertices +
         "  0\r\nSEQEND\r\n";
}

// A square at height 5 and a two-point line.
const Lines kSquareAndLine = {{{1, 2, 5}, {3, 2, 5}, {3, 4, 5}, {1, 4, 5}}, {{7, 8, 9}, {7.5f, 8, 9}}};

// The point lies on the plane when its offset along the normal is under 1e-4; the normal is
// expected to be unit length.
bool OnPlane(const TVECTOR& p, const TVECTOR& point, const TVECTOR& normal) {
  return std::fabs((p - point).Dot(normal)) < 1e-4f;
}

// An orthographic camera at z = 50 showing x from -20 to 20 and y from -10 to 10 on a 200 by 100
// pixel viewport.
tagGLVIEW_CAMERA Camera() {
  tagGLVIEW_CAMERA c{};
  c.eye = {0, 0, 50};
  c.up = {0, 1, 0};
  c.nearZ = 1;
  c.farZ = 100;
  c.viewport = {0, 0, 199, 99};
  c.perspective = 0;
  c.orthoLeft = -20;
  c.orthoRight = 20;
  c.orthoTop = 10;
  c.orthoBottom = -10;
  return c;
}

}  // namespace

TEST(CutPlane, StartsThroughTheMiddleFacingMinusXAndFollowsTheDrag) {
  CObjCutPlane plane;
  // The plane starts through the box's middle, with its second point one unit along the normal.
  ASSERT_TRUE(plane.Create({0, 0, 0}, {2, 4, 6}));
  EXPECT_TRUE(plane.GetCentre().IsIdentical({1, 2, 3}));
  EXPECT_TRUE(plane.GetSecond().IsIdentical({0, 2, 3}));
  EXPECT_TRUE(plane.GetNormal().IsIdentical({-1, 0, 0}));
  EXPECT_EQ(plane.GetBox().GetVertices().GetSize(), 8);
  EXPECT_EQ(plane.GetBox().GetFacets().GetSize(), 6);

  // The section exists only after UpdateTransform.
  plane.UpdateTransform();
  // x = 1 crosses the four sides parallel to x: one segment each.
  ASSERT_EQ(plane.GetSection().GetSize(), 8);
  // Each section vertex gets a render vertex whose transformed position equals its own, so the
  // section is already in world coordinates.
  for (const CVertex* v : plane.GetSection()) {
    EXPECT_FLOAT_EQ(v->x, 1);
    ASSERT_NE(v->renderVertex, nullptr);
    EXPECT_TRUE(v->renderVertex->GetTransformed()->IsIdentical(v->GetPosition()));
  }

  // A drag: half a turn about z through the centre and a step along x.
  plane.RotateZ(90, plane.GetCentre());
  // The drag is only applied to the matrix, so UpdateTransform must follow before the moved centre
  // and section can be read.
  plane.Translate({0.5f, 0, 0});
  plane.UpdateTransform();
  EXPECT_EQ(plane.GetCentreT(), TVECTOR(1.5f, 2, 3));
  EXPECT_EQ(plane.GetNormal(), TVECTOR(0, -1, 0));
  EXPECT_EQ(plane.GetCentre(), TVECTOR(1, 2, 3));  // until the drag ends
  // After the turn, the normal is -Y, so the section lies in y = 2.
  for (const CVertex* v : plane.GetSection()) EXPECT_NEAR(v->y, 2, 1e-5);
  // Commit moves the transformed centre into the stored one and resets the matrix to identity; the
  // normal keeps its turned direction.
  plane.Commit();
  EXPECT_EQ(plane.GetCentre(), TVECTOR(1.5f, 2, 3));
  EXPECT_TRUE(plane.GetMatrix().IsIdentity());
  EXPECT_EQ(plane.GetNormal(), TVECTOR(0, -1, 0));
}

// Cube from 0 to 2 with centre (1, 1, 1). A plane normal to the diagonal through the centre cuts a
// hexagon. Moved a third of the way to the origin, it is x + y + z = 2 and passes through three
// corners. At the origin it only touches one corner, giving no segment. A plane lying on the top
// face gives 4, and one outside gives none.
TEST(CutPlane, SectionSegmentsPairUpThroughCorners) {
  // The plane starts through (1, 1, 1) facing -X; a turn about y by `tilt`
  // and about z by `turn`, then a step, place it.
  struct Case {
    const char* name;
    float tilt, turn;
    TVECTOR step;
    int segments;
  };
  const float tilt = -35.26439f;  // -X onto -(1, 1, 1) with a 45 degree turn
  const Case cases[] = {
      {"hexagon", tilt, 45, {0, 0, 0}, 6},
      {"through three corners", tilt, 45, TVECTOR(-1, -1, -1) * (1 / 3.0f), 3},
      {"touching one corner", tilt, 45, {-1, -1, -1}, 0},
      {"through two edges", 0, 45, {0, 0, 0}, 6},
      {"on a face", 90, 0, {0, 0, 1}, 4},
      {"outside", 90, 0, {0, 0, 5}, 0},
  };
  // Each case starts from a fresh plane, because the moves accumulate in its matrix.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CObjCutPlane plane;
    ASSERT_TRUE(plane.Create({0, 0, 0}, {2, 2, 2}));
    plane.RotateY(c.tilt, plane.GetCentre());
    plane.RotateZ(c.turn, plane.GetCentre());
    plane.Translate(c.step);
    plane.UpdateTransform();
    const CVertexPtrArray& section = plane.GetSection();
    ASSERT_EQ(section.GetSize(), 2 * c.segments);
    // Segments are consecutive pairs of vertices. Their two ends differ, lie on the moved plane,
    // and share a box face: some coordinate is 0 at both ends or 2 at both ends.
    for (int i = 0; i < section.GetSize(); i += 2) {
      const TVECTOR a = section[i]->GetPosition(), b = section[i + 1]->GetPosition();
      EXPECT_NE(a, b);
      EXPECT_TRUE(OnPlane(a, plane.GetCentreT(), plane.GetNormal()));
      EXPECT_TRUE(OnPlane(b, plane.GetCentreT(), plane.GetNormal()));
      // Both ends on one side of the box.
      auto onSide = [](float u, float v) { return (std::fabs(u) < 1e-5f && std::fabs(v) < 1e-5f) ||
                                                  (std::fabs(u - 2) < 1e-5f && std::fabs(v - 2) < 1e-5f); };
      EXPECT_TRUE(onSide(a.x, b.x) || onSide(a.y, b.y) || onSide(a.z, b.z)) << i;
    }
  }
}

TEST(CutPlane, DrawsTheFrameGreyAndTheSectionYellowOnBlack) {
  CObjCutPlane plane;
  ASSERT_TRUE(plane.Create({0, 0, 0}, {2, 2, 2}));
  plane.UpdateTransform();
  C3DSoftTransform view;
  view.SetCamera(Camera(), 0, 0, 0);
  // Screens 0 and 3 are projected; screen 3's centre must match the view's own world-to-pixel
  // mapping.
  for (int screen : {0, 3}) {
    plane.Project(screen, view);
    plane.ComputePixelPoints(screen, view);
  }
  TVECTOR n;
  POINT32 centre;
  view.WorldToNormalized(plane.GetCentreT(), n);
  view.NormalizedToPixel(n, centre);
  EXPECT_EQ(plane.GetCentrePix(3).x, centre.x);
  EXPECT_EQ(plane.GetCentrePix(3).y, centre.y);
  EXPECT_TRUE(plane.GetCentreNorm(3).IsIdentical(n));

  FakeEngine engine;
  FakeEngine2D draw(&engine);
  plane.Draw(&draw, 0);
  std::vector<std::string> pens;
  int lines = 0;
  // Each run of line calls is reduced to a count, which is attached to the next non-line call.
  for (const std::string& call : draw.calls) {
    if (call.rfind("line", 0) == 0) {
      ++lines;
    } else {
      pens.push_back(call + (lines > 0 ? " after " + std::to_string(lines) : ""));
      lines = 0;
    }
  }
  // 24 frame edges, then the 4 section segments twice.
  EXPECT_EQ(pens, (std::vector<std::string>{"hollow brush", "pen 1 8421504", "delete pen after 24", "pen 4 0",
                                            "delete pen after 4", "pen 2 65535", "delete pen after 4",
                                            "delete brush"}));
}

// The third line has one point and is left out, so two polylines remain. The square's repeated
// start gives it four edges, each from point i to point i + 1. The normal (0, 0, 2) comes back
// unit length.
TEST(CutPlane, ContoursFromPolylines) {
  Lines lines = kSquareAndLine;
  lines.push_back({{1, 1, 1}});  // one point is no line
  lines[0].push_back(lines[0][0]);  // closed by repeating its start
  std::unique_ptr<CContours> c = CContours::FromPolylines({0, 0, 2}, lines);
  ASSERT_EQ(c->GetPolylines().GetSize(), 2);
  EXPECT_EQ(c->GetVertices().GetSize(), 7);
  EXPECT_TRUE(c->GetNormal().IsIdentical({0, 0, 1}));
  const CRidgePtrArray& square = *c->GetPolylines()[0];
  ASSERT_EQ(square.GetSize(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(square[i]->start->GetPosition().IsIdentical(lines[0][i]));
    EXPECT_TRUE(square[i]->end->GetPosition().IsIdentical(lines[0][i + 1]));
  }
  EXPECT_EQ(c->GetPolylines()[1]->GetSize(), 1);
  EXPECT_FALSE(c->IsEmpty());
  // A set made only of one-point lines is empty.
  EXPECT_TRUE(CContours::FromPolylines({0, 0, 1}, {{{1, 1, 1}}})->IsEmpty());
}

TEST(CutPlane, ContoursAreDrawnMagentaOnBlackOnceProjected) {
  std::unique_ptr<CContours> c = CContours::FromPolylines({0, 0, 1}, kSquareAndLine);
  FakeEngine engine;
  FakeEngine2D draw(&engine);
  c->Draw(&draw, 0);
  // Before projection there are no pixel points, so Draw records nothing.
  EXPECT_TRUE(draw.calls.empty());
  C3DSoftTransform view;
  view.SetCamera(Camera(), 0, 0, 0);
  c->TransformVertices();
  c->Project(0, view);
  c->ComputePixelPoints(0, view);
  ASSERT_TRUE(c->IsReady());
  c->Draw(&draw, 0);
  // Each polyline is drawn twice: first with a wide black pen, then with a narrow magenta one. The
  // square's four points are not closed, so it has three segments.
  const std::vector<std::string> expected = {"hollow brush", "pen 4 0", "line", "line", "line", "delete pen",
                                             "pen 2 16711935", "line", "line", "line", "delete pen",
                                             "pen 4 0", "line", "delete pen", "pen 2 16711935", "line",
                                             "delete pen", "delete brush"};
  std::vector<std::string> calls;
  // Coordinates are dropped to compare the call sequence; the first line is then checked exactly
  // below.
  for (const std::string& call : draw.calls) calls.push_back(call.rfind("line", 0) == 0 ? "line" : call);
  EXPECT_EQ(calls, expected);
  // The square's first edge from (1, 2) to (3, 2): 5 pixels a unit, y = 10 at the top.
  EXPECT_EQ(draw.calls[2], "line 105 39 115 39");
}

TEST(CutPlane, PointTextInEachSeparator) {
  std::unique_ptr<CContours> c = CContours::FromPolylines({0, 0, 1}, {{{1, 2, 3}, {-0.5f, 1e-7f, 12345.125f}}});
  // Each vertex is x, y, z with six decimals and a CRLF; separator 0 gives commas, 1 spaces, 2
  // tabs. 1e-7 prints as 0.000000.
  EXPECT_EQ(Written(*c, CUTLINE_POINTTEXT, 0), "1.000000,2.000000,3.000000\r\n-0.500000,0.000000,12345.125000\r\n");
  EXPECT_EQ(Written(*c, CUTLINE_POINTTEXT, 1), "1.000000 2.000000 3.000000\r\n-0.500000 0.000000 12345.125000\r\n");
  EXPECT_EQ(Written(*c, CUTLINE_POINTTEXT, 2),
            "1.000000\t2.000000\t3.000000\r\n-0.500000\t0.000000\t12345.125000\r\n");
}

TEST(CutPlane, DxfFilesToTheByte) {
  std::unique_ptr<CContours> c = CContours::FromPolylines({0, 0, 1}, kSquareAndLine);
  // 3D: the positions as they are, each polyline on the layer of its number.
  const std::string v3 = "  0\r\nVERTEX\r\n  8\r\n0\r\n 10\r\n";
  // Polyline i goes on layer i, with flag 8 and a 30 group for z.
  EXPECT_EQ(Written(*c, CUTLINE_DXF3D),
            Dxf(Polyline("0", "8",
                         v3 + "1.000000\r\n 20\r\n2.000000\r\n 30\r\n5.000000\r\n" + v3 +
                             "3.000000\r\n 20\r\n2.000000\r\n 30\r\n5.000000\r\n" + v3 +
                             "3.000000\r\n 20\r\n4.000000\r\n 30\r\n5.000000\r\n" + v3 +
                             "1.000000\r\n 20\r\n4.000000\r\n 30\r\n5.000000\r\n") +
                Polyline("1", "8",
                         "  0\r\nVERTEX\r\n  8\r\n1\r\n 10\r\n7.000000\r\n 20\r\n8.000000\r\n 30\r\n9.000000\r\n"
                         "  0\r\nVERTEX\r\n  8\r\n1\r\n 10\r\n7.500000\r\n 20\r\n8.000000\r\n 30\r\n9.000000\r\n")));
  // 2D with the normal +Z: no turn, moved so that the smallest x and y are 0.
  const std::string flatSquare = Vertex2D("0", "0.000000", "0.000000") + Vertex2D("0", "2.000000", "0.000000") +
                                 Vertex2D("0", "2.000000", "2.000000") + Vertex2D("0", "0.000000", "2.000000");
  const std::string flatLine = Vertex2D("1", "6.000000", "6.000000") + Vertex2D("1", "6.500000", "6.000000");
  // The smallest x is 1 and the smallest y is 2 over both lines, so the square's (1, 2)–(3, 4)
  // becomes (0, 0)–(2, 2), and the line's (7, 8) becomes (6, 6).
  EXPECT_EQ(Written(*c, CUTLINE_DXF2D), Dxf(Polyline("0", "0", flatSquare) + Polyline("1", "0", flatLine)));
  // The normal -Z turns the lines half round about x: y runs the other way.
  std::unique_ptr<CContours> down = CContours::FromPolylines({0, 0, -1}, kSquareAndLine);
  // Turning about x negates y, so the square's y of 2 and 4 becomes -2 and -4, and the line's y
  // becomes -8. The shift by +8 then gives 6 and 4 for the square and 0 for the line, while x
  // still shifts by -1.
  const std::string turnedSquare = Vertex2D("0", "0.000000", "6.000000") + Vertex2D("0", "2.000000", "6.000000") +
                                   Vertex2D("0", "2.000000", "4.000000") + Vertex2D("0", "0.000000", "4.000000");
  const std::string turnedLine = Vertex2D("1", "6.000000", "0.000000") + Vertex2D("1", "6.500000", "0.000000");
  EXPECT_EQ(Written(*down, CUTLINE_DXF2D), Dxf(Polyline("0", "0", turnedSquare) + Polyline("1", "0", turnedLine)));
  // Writing leaves the vertices where they were.
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(down->GetVertices()[i]->GetPosition().IsIdentical(kSquareAndLine[0][static_cast<size_t>(i)]));
}

TEST(CutPlane, TheFlatteningTurnsAnyNormalOntoZ) {
  // Fixed seed: the 500 random normals are the same on every run, added to the axes, diagonals and
  // a normal just off -Z.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(-1, 1);
  std::vector<TVECTOR> normals = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1},
                                  {1, 1, 0}, {0, 1, 1},  {1, 0, 1}, {-1, -1, -1}, {1e-6f, 0, -1}};
  for (int i = 0; i < 500; ++i) normals.push_back({unit(rng), unit(rng), unit(rng)});
  for (const TVECTOR& n : normals) {
    SCOPED_TRACE(testing::Message() << n.x << " " << n.y << " " << n.z);
    if (n.Length() < 1e-3f) continue;
    const tagTMATRIX m = CutLineFlatteningMatrix(n);
    EXPECT_EQ(m.TransformVector(n.Normalized()), TVECTOR(0, 0, 1));
    // A rotation: lengths and the origin stay.
    EXPECT_NEAR(m.TransformVector({1, 2, 3}).Length(), std::sqrt(14.0f), 1e-4);
    EXPECT_TRUE(m.Transform({0, 0, 0}).IsIdentical({0, 0, 0}));
  }
  // No normal at all: the bounded turn gives up instead of spinning.
  CutLineFlatteningMatrix({0, 0, 0});
}

// Writing empty contours returns FALSE and leaves the file untouched. A file whose every Write
// throws ENOSPC must also give FALSE, with exactly one message reaching the recording sink.
TEST(CutPlane, WritingNothingOrFailingGivesFalse) {
  CRecordingMessageSink messages;
  CScopedMessageSink scope(&messages);
  CContours empty;
  empty.Init({0, 0, 1});
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    EXPECT_FALSE(empty.Write(ar, CUTLINE_DXF2D, 0));
    ar.Close();
  }
  EXPECT_TRUE(file.Data().empty());

  class CFullFile : public CMemFile {
   public:
    void Write(const void*, size_t) override { CFileException::ThrowErrno(ENOSPC, "cut.dxf"); }
  } full;
  std::unique_ptr<CContours> c = CContours::FromPolylines({0, 0, 1}, kSquareAndLine);
  CArchive ar(&full, CArchive::store, 16);
  EXPECT_FALSE(c->Write(ar, CUTLINE_DXF3D, 0));
  EXPECT_EQ(messages.m_entries.size(), 1u);
  // The archive is ended with Abort, not Close, after the failed write.
  ar.Abort();
}
