// The model's calls into the outside libraries: with the real libraries,
// with stand-ins that lack an export, and with stand-ins that hand back
// broken results.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

#include "ModelFixtures.h"
#include "base/OutsideExchange.h"
#include "base/Progress.h"
#include "base/testsupport/SparseCube.h"
#include "document/OutsideLibraries.h"
#include "mesh/MeshCheck.h"
#include "mesh/tests/MeshFixtures.h"
#include "platform/Messages.h"

namespace {

// The folder of the real outside libraries comes from ZV_BIN_DIR when it is set, and otherwise
// from the fallback fixed at build time.
std::string RealFolder() {
  const char* bin = std::getenv("ZV_BIN_DIR");
  return bin ? bin : ZV_BIN_DIR_FALLBACK;
}
std::string FakeFolder(const std::string& name) { return std::string(ZV_FAKE_OUTSIDE_DIR) + "/" + name; }

// Reads the whole file as raw bytes. A missing file gives an empty vector, so comparing against an
// expected vector also fails when a file was never written.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}
// Replaces the file at path with exactly these bytes. The temporary stream is flushed and closed
// at the end of the statement.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Overwrites four bytes at `at` with value in the machine's byte order, to spoil a stored record
// in place. at + 4 must not pass the end of bytes, because nothing checks it.
void Put(std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(&bytes[at], &value, 4); }
// Like Put, but writes a double over the eight bytes at `at`.
void PutDouble(std::vector<uint8_t>& bytes, size_t at, double value) { std::memcpy(&bytes[at], &value, 8); }

// Runs each test against the real libraries unless it points the library folder elsewhere. Every
// message the model shows is recorded in m_messages instead of being displayed.
class OutsideLibrariesTest : public CModelTest {
 protected:
  void SetUp() override {
    CModelTest::SetUp();
    // The sink is installed after the document exists, and TearDown removes it before the document
    // goes, so every message in between lands in m_messages.
    m_sink = std::make_unique<CScopedMessageSink>(&m_messages);
    SetOutsideLibraryFolder(RealFolder());
  }
  void TearDown() override {
    SetOutsideLibraryFolder("");
    for (const char* v : {"ZV_FAKE_LOG", "ZV_FAKE_RESULT", "ZV_FAKE_RETURN", "ZV_FAKE_KEEP"}) ::unsetenv(v);
    m_sink.reset();
    CModelTest::TearDown();
  }

  // A closed unit cube of six quads, placed by `dx` along x in its matrix.
  C3DObject* AddCube(const std::string& name, float dx = 0) {
    // Corner i takes y from bit 1 and z from bit 2, and x from bit 0 XOR bit 1. So corners 0 to 3
    // run (0,0,0), (1,0,0), (1,1,0), (0,1,0) around the bottom square, and 4 to 7 repeat them at z
    // = 1.
    C3DObject* obj = NewObject(name);
    CVertexPtrArray& v = *obj->m_pVertices;
    CVertex* c[8];
    for (int i = 0; i < 8; ++i)
      c[i] = v.AddNewVertex({static_cast<float>((i & 1) ^ ((i >> 1) & 1)), static_cast<float>((i >> 1) & 1),
                             static_cast<float>(i >> 2)});
    // Each face lists four corners in order around its edge. For example {0, 3, 2, 1} is the
    // bottom and {4, 5, 6, 7} is the top.
    const int faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& f : faces) obj->m_pFacets->AddFacet(c[f[0]], c[f[1]], c[f[2]], c[f[3]]);
    // The offset goes into the matrix, not the vertices, so the world positions differ from the
    // stored ones.
    obj->m_matrix.SetTranslate({dx, 0, 0});
    return obj;
  }
  // Scanner points on a slope, seen from above.
  C3DObject* AddScan(const std::string& name) {
    // A 41 by 41 grid, 1681 points, 0.25 apart over x and y from 0 to 10. z rises by 0.1 per
    // column, so z = 0.4 x.
    C3DObject* obj = NewObject(name);
    for (int j = 0; j <= 40; ++j)
      for (int i = 0; i <= 40; ++i) obj->m_pVertices->AddNewVertex({i * 0.25f, j * 0.25f, 0.1f * i});
    // This direction is the one written out with each point.
    obj->m_direction = {0, 0, 1};
    return obj;
  }

  // The whole state of the model: every object's record and name, the
  // current index, and the undo stack.
  struct State {
    std::vector<std::vector<uint8_t>> records;
    std::vector<std::string> names;
    int current;
    int undo;
    bool operator==(const State&) const = default;
  };
  State Snapshot() {
    // Captures the names, the current index and the undo count first; each object's archive record
    // is appended below. Two snapshots compare equal only if every one of these matches.
    State s{{}, ObjNames(), Model().GetCurrentIndex(), Undo().GetCount()};
    for (C3DObject* o : Model().GetObjList()) s.records.push_back(RecordBytes(o));
    return s;
  }
  // Our exchange and result files left in the private folder.
  std::vector<std::string> LeftFiles() const {
    std::vector<std::string> names;
    // Only names starting ZVX, OST or DRN count. Other files in the folder, such as the test's own
    // ZELresult.tmp, are ignored.
    for (const auto& e : std::filesystem::directory_iterator(m_folder)) {
      const std::string n = e.path().filename().string();
      if (n.rfind("ZVX", 0) == 0 || n.rfind("OST", 0) == 0 || n.rfind("DRN", 0) == 0) names.push_back(n);
    }
    return names;
  }

  CRecordingMessageSink m_messages;
  std::unique_ptr<CScopedMessageSink> m_sink;
};

// The exact text and MB_OK type that every failed binding case expects.
const char kMessage144[] = "File required by Zelvane not found. Please Reinstall.";

}  // namespace

TEST_F(OutsideLibrariesTest, AMissingLibraryOrExportGivesMessage144AndNothingIsCalled) {
  struct Case {
    const char* folder;
    bool drunel;
    COstrelIf::Use use;
    bool bound;
  };
  // A folder lacking GetCrossLine still binds for a cut, and one lacking CutByPlane still binds
  // for cross lines. Every Drunel export is needed.
  const Case cases[] = {
      {"drunel-no-GetDLLVersion", true, COstrelIf::cut, false},
      {"drunel-no-Load", true, COstrelIf::cut, false},
      {"drunel-no-GetPolyMesh", true, COstrelIf::cut, false},
      {"drunel-no-Test", true, COstrelIf::cut, false},
      {"ostrel-no-GetDLLVersion", false, COstrelIf::cut, false},
      {"ostrel-no-GetCrossLine", false, COstrelIf::crossLine, false},
      {"ostrel-no-GetCrossLine", false, COstrelIf::cut, true},
      {"ostrel-no-CutByPlane", false, COstrelIf::cut, false},
      {"ostrel-no-CutByPlane", false, COstrelIf::crossLine, true},
      {"nothing-here", true, COstrelIf::cut, false},
      {"nothing-here", false, COstrelIf::crossLine, false},
  };
  const std::string log = m_base + "/calls.log";
  ::setenv("ZV_FAKE_LOG", log.c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + (c.use == COstrelIf::cut ? " cut" : " cross line"));
    std::filesystem::remove(log);
    m_messages.m_entries.clear();
    SetOutsideLibraryFolder(FakeFolder(c.folder));
    CDrunelIf drunel;
    COstrelIf ostrel;
    const BOOL bound = c.drunel ? drunel.Bind() : ostrel.Bind(c.use);
    EXPECT_EQ(bound != FALSE, c.bound);
    if (c.bound) {
      EXPECT_TRUE(m_messages.m_entries.empty());
      // A successful binding runs GetDLLVersion once and no other export.
      EXPECT_EQ(ReadBytes(log), (std::vector<uint8_t>{'G', 'e', 't', 'D', 'L', 'L', 'V', 'e', 'r', 's', 'i', 'o', 'n', '\n'}));
      continue;
    }
    ASSERT_EQ(m_messages.m_entries.size(), 1u);
    EXPECT_EQ(m_messages.m_entries[0].text, kMessage144);
    EXPECT_EQ(m_messages.m_entries[0].type, static_cast<UINT>(MB_OK));
    EXPECT_FALSE(std::filesystem::exists(log)) << "an export was called";
    // The model calls refuse an unbound library.
    const State before = Snapshot();
    CDetachedObjects pieces;
    EXPECT_FALSE(Model().Repolygonize(drunel, kDefaultPolyMeshOption, m_prefs));
    EXPECT_FALSE(Model().RunTest(drunel, 0, m_prefs));
    EXPECT_EQ(Model().CutByPlane(ostrel, {0, 0, 0}, {0, 0, 1}, TRUE, m_prefs, pieces), -1);
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_F(OutsideLibrariesTest, RepolygonizeReplacesTheSelectedObjectsByOneMesh) {
  AddScan("scan");
  AddTriangle("kept");
  // Two scans that differ only by the 0.5 lift in z, both selected, are to be merged into a single
  // mesh.
  C3DObject* second = AddScan("second scan");
  second->m_matrix.SetTranslate({0, 0, 0.5f});
  Find("kept")->SetSelected(FALSE);
  CDrunelIf drunel;
  ASSERT_TRUE(drunel.Bind());
  // Both scans are replaced by one object named "Polygon Mesh". It is appended after the
  // unselected triangle and becomes both selected and current, at index 1.
  ASSERT_TRUE(Model().Repolygonize(drunel, kDefaultPolyMeshOption, m_prefs));
  EXPECT_EQ(ObjNames(), (std::vector<std::string>{"kept", "Polygon Mesh"}));
  C3DObject* mesh = Find("Polygon Mesh");
  EXPECT_TRUE(mesh->IsSelected());
  EXPECT_TRUE(mesh->m_name.shown);
  EXPECT_FALSE(Find("kept")->IsSelected());
  EXPECT_EQ(Model().GetCurrentIndex(), 1);
  EXPECT_GT(mesh->m_pFacets->GetSize(), 100);
  EXPECT_GT(mesh->m_pRidges->GetSize(), 0);
  EXPECT_TRUE(m_messages.m_entries.empty());
  // The exchange files written for the library call must all be gone afterwards.
  EXPECT_EQ(LeftFiles(), std::vector<std::string>{});
}

// The points exported from a 20 mm cube, sparse but for the letters on
// three faces: the polygon mesh spans the cube seen from above, not a
// scrap around the top letter.
TEST_F(OutsideLibrariesTest, ASparseCloudIsRepolygonizedOverItsExtent) {
  C3DObject* cloud = NewObject("cube points");
  for (const auto& p : SparseCubePoints())
    cloud->m_pVertices->AddNewVertex({static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])});
  // The cloud is shifted by (-30, 5) in its matrix, so the bounds below are checked in world
  // positions.
  cloud->m_matrix.SetTranslate({-30, 5, 0});
  CDrunelIf drunel;
  ASSERT_TRUE(drunel.Bind());
  ASSERT_TRUE(Model().Repolygonize(drunel, kDefaultPolyMeshOption, m_prefs));
  EXPECT_EQ(ObjNames(), std::vector<std::string>{"Polygon Mesh"});
  const C3DObject* mesh = Find("Polygon Mesh");
  TVECTOR lo, hi;
  // The TRUE argument asks for the box in world coordinates. That is why the bounds add the
  // cloud's (-30, 5) offset.
  ASSERT_TRUE(mesh->m_pVertices->GetBoundingBox(lo, hi, TRUE));
  // Vertices stand at the mean of their cell's points: within a quarter of
  // the cube of its sides, in world positions.
  EXPECT_LE(lo.x, -30 + 5.0f);
  // The mesh must reach at least from 5 to 15 along x and y of the cloud's own frame. A patch
  // around a single letter would fail one of these bounds.
  EXPECT_GE(hi.x, -30 + 15.0f);
  EXPECT_LE(lo.y, 5 + 5.0f);
  EXPECT_GE(hi.y, 5 + 15.0f);
  EXPECT_TRUE(m_messages.m_entries.empty());
  EXPECT_EQ(LeftFiles(), std::vector<std::string>{});
}

// Points that make no surface along the axis: the library fails, the user
// is told, and the model and its files are as they were.
TEST_F(OutsideLibrariesTest, PointsThatMakeNoSurfaceAreToldAndKept) {
  // Edge-on along z: a slanted wall, and a stray point on its line.
  C3DObject* wall = NewObject("wall");
  // The points satisfy x = y, so seen along z the whole wall collapses onto one line and no
  // surface can be made.
  for (int i = 0; i <= 20; ++i)
    for (int k = 0; k <= 10; ++k) wall->m_pVertices->AddNewVertex({0.5f * i, 0.5f * i, 0.5f * k});
  AddTriangle("kept")->SetSelected(FALSE);
  const State before = Snapshot();
  CDrunelIf drunel;
  ASSERT_TRUE(drunel.Bind());
  // The failure must leave the model and undo stack untouched. It must also show one warning, not
  // the MB_OK used for missing libraries.
  EXPECT_FALSE(Model().Repolygonize(drunel, kDefaultPolyMeshOption, m_prefs));
  EXPECT_EQ(Snapshot(), before);
  ASSERT_EQ(m_messages.m_entries.size(), 1u);
  EXPECT_EQ(m_messages.m_entries[0].text,
            "No surface can be made from the points of the selected objects along the chosen axis. The objects are "
            "left as they were.");
  EXPECT_EQ(m_messages.m_entries[0].type, static_cast<UINT>(MB_ICONWARNING));
  EXPECT_EQ(LeftFiles(), std::vector<std::string>{});
  // Seen along x the same points make a surface.
  m_messages.m_entries.clear();
  tagPOLYMESH_OPTION alongX = kDefaultPolyMeshOption;
  alongX.orientation = POLYMESH_AXIS_X;
  // The same points seen along x spread over y and z and make a surface. This shows the failure
  // came from the chosen axis.
  EXPECT_TRUE(Model().Repolygonize(drunel, alongX, m_prefs));
  EXPECT_TRUE(m_messages.m_entries.empty());
}

TEST_F(OutsideLibrariesTest, ThePointsGoOutInWorldPositionsWithTheirDirection) {
  C3DObject* scan = AddScan("scan");
  AddSquare("square", 2);
  Find("square")->m_matrix.SetTranslate({0, 0, 3});
  // Seen from below: the square's normal is +z, the direction -z.
  Find("square")->m_direction = {0, 0, -1};
  AddTriangle("unselected")->SetSelected(FALSE);
  const std::string kept = m_base + "/input.bin";
  ::setenv("ZV_FAKE_KEEP", kept.c_str(), 1);
  SetOutsideLibraryFolder(FakeFolder("drunel-scripted"));
  CDrunelIf drunel;
  ASSERT_TRUE(drunel.Bind());
  // No result file is prepared, so the call fails. The input has already been sent by then.
  EXPECT_FALSE(Model().Repolygonize(drunel, kDefaultPolyMeshOption, m_prefs));  // no result prepared
  // The expected input has two objects, counting only the selected ones, each with its point
  // count. The scan is written with direction angle 0. The square's z is raised by its 3
  // translation and written with 180 for its downward direction.
  const std::vector<uint8_t> expected = StoreBytes([&](CArchive& ar) {
    ar << int32_t{2} << static_cast<int32_t>(scan->m_pVertices->GetSize());
    for (const CVertex* v : *scan->m_pVertices) WriteExchangePoint(ar, v->x, v->y, v->z, 1, 0.0);
    ar << int32_t{4};
    for (const CVertex* v : *Find("square")->m_pVertices) WriteExchangePoint(ar, v->x, v->y, v->z + 3.0, 1, 180.0);
  });
  EXPECT_EQ(ReadBytes(kept), expected);
  EXPECT_EQ(LeftFiles(), std::vector<std::string>{});
}

TEST_F(OutsideLibrariesTest, TheTestCommandAppendsTheCubeAndMakesTheFirstObjectCurrent) {
  AddTriangle("first")->SetSelected(FALSE);
  AddTriangle("second");
  CDrunelIf drunel;
  ASSERT_TRUE(drunel.Bind());
  ASSERT_TRUE(Model().RunTest(drunel, 0, m_prefs));
  ASSERT_EQ(Model().GetObjCount(), 3);
  C3DObject* cube = Model().GetObjAt(2);
  EXPECT_EQ(cube->m_pVertices->GetSize(), 8);
  EXPECT_EQ(cube->m_pFacets->GetSize(), 6);
  EXPECT_EQ(cube->m_pRidges->GetSize(), 12);
  EXPECT_EQ(Model().GetCurrentIndex(), 0);
  EXPECT_TRUE(Model().GetObjAt(0)->IsSelected());
  EXPECT_EQ(LeftFiles(), std::vector<std::string>{});
}

TEST_F(OutsideLibrariesTest, CrossLinesComeBackInWorldPositions) {
  // The cube is at x from 5 to 6 after its translation. The plane z = 0.5 meets it in one closed
  // square.
  AddCube("cube", 5);
  AddCube("unselected", 10)->SetSelected(FALSE);
  COstrelIf ostrel;
  ASSERT_TRUE(ostrel.Bind(COstrelIf::crossLine));
  std::vector<std::vector<TVECTOR>> lines;
  ASSERT_TRUE(Model().GetCrossLines(ostrel, {0, 0, 0.5f}, {0, 0, 1}, lines));
  ASSERT_EQ(lines.size(), 1u);
  // Four corners plus the first repeated at the end, which closes the loop.
  ASSERT_EQ(lines[0].size(), 5u);
  EXPECT_TRUE(lines[0].front() == lines[0].back());
  for (const TVECTOR& p : lines[0]) {
    EXPECT_EQ(p.z, 0.5f);
    EXPECT_TRUE(p.x == 5 || p.x == 6);
  }
  EXPECT_EQ(LeftFiles(), std::vector<std::string>{});
}

// CutByPlane only reads the pieces into the detached list and leaves the model unchanged.
// LoadCutResult then adds them and empties the list.
TEST_F(OutsideLibrariesTest, CutPiecesAreReadBeforeTheModelChanges) {
  AddCube("a");
  AddCube("kept", 3)->SetSelected(FALSE);
  AddCube("b", 6);
  COstrelIf ostrel;
  ASSERT_TRUE(ostrel.Bind(COstrelIf::cut));
  const State before = Snapshot();
  CDetachedObjects pieces;
  // Two selected cubes give two pieces each. The unselected cube "kept" is not cut.
  ASSERT_EQ(Model().CutByPlane(ostrel, {0, 0, 0.25f}, {0, 0, 1}, TRUE, m_prefs, pieces), 4);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(LeftFiles(), std::vector<std::string>{});
  ASSERT_TRUE(Model().LoadCutResult(pieces));
  EXPECT_EQ(pieces.GetSize(), 0);
  EXPECT_EQ(ObjNames(), (std::vector<std::string>{"kept", "Cut-0", "Cut-1", "Cut-2", "Cut-3"}));
  for (int i = 1; i <= 4; ++i) {
    C3DObject* piece = Model().GetObjAt(i);
    // Closed: every edge between two facets.
    for (const CRidge* r : *piece->m_pRidges) EXPECT_EQ(r->GetFacetCount(), 2);
    // m[12] holds the x placement, as AddCube sets it. Cut-0 and Cut-1 come from "a" at 0, and
    // Cut-2 and Cut-3 from "b" at 6.
    EXPECT_EQ(piece->m_matrix.m[12], i <= 2 ? 0.0f : 6.0f);
    EXPECT_EQ(piece->GetFaceColor(), m_prefs.faceColor);
  }
}

namespace {

// A library call that works for a while and fails, telling when it ran.
std::atomic<int64_t> g_slowFrom{0}, g_slowTo{0};
// Records the monotonic start and end of a 300 ms sleep, then returns 0. The model calls below
// treat that return as a failure.
int32_t WorkAWhile() {
  g_slowFrom = MonotonicMilliseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  g_slowTo = MonotonicMilliseconds();
  return 0;
}
int32_t SlowCrossLine(const char*, char*, const double*, const double*) { return WorkAWhile(); }
int32_t SlowCut(const char*, char*, const double*, const double*, int32_t) { return WorkAWhile(); }

// When the running progress kept its window painted (on the thread that
// runs the progress).
class CKeepAliveTimes : public CNullProgressSink {
 public:
  // Records the time of each keep-alive call. The flag it is given is ignored.
  void KeepAlive(bool) override { m_times.push_back(MonotonicMilliseconds()); }
  // Counts the keep-alive calls that fell inside the closed interval [from, to].
  int Within(int64_t from, int64_t to) const {
    int n = 0;
    for (int64_t t : m_times) n += t >= from && t <= to ? 1 : 0;
    return n;
  }

 private:
  std::vector<int64_t> m_times;
};

}  // namespace

// The cut library tells nothing of its progress: while it works, the
// window of the running progress is kept painted all the same.
TEST_F(OutsideLibrariesTest, TheWindowIsKeptPaintedWhileTheCutLibraryWorks) {
  AddCube("a");
  const std::pair<const char*, std::function<void()>> calls[] = {
      {"cut",
       [&] {
         COstrelIf ostrel;
         // The export is set by hand, so the call reaches the sleeping function. Its 0 makes the
         // cut fail with -1.
         ostrel.CutByPlane = &SlowCut;
         CDetachedObjects pieces;
         EXPECT_EQ(Model().CutByPlane(ostrel, {0, 0, 0.25f}, {0, 0, 1}, TRUE, m_prefs, pieces), -1);
       }},
      {"cross lines",
       [&] {
         COstrelIf ostrel;
         ostrel.GetCrossLine = &SlowCrossLine;
         std::vector<std::vector<TVECTOR>> lines;
         EXPECT_FALSE(Model().GetCrossLines(ostrel, {0, 0, 0.25f}, {0, 0, 1}, lines));
       }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    const State before = Snapshot();
    CKeepAliveTimes sink;
    CProgress progress(&sink);
    // A progress must be running, because the keep-alive calls go to the sink of the running
    // progress.
    ASSERT_TRUE(progress.Begin("", 0, 1, 1, 1, FALSE));
    // Both times are reset before each call. The check against 0 below then proves the slow
    // function actually ran in this round.
    g_slowFrom = g_slowTo = 0;
    call();
    progress.End();
    ASSERT_GT(g_slowTo.load(), 0);
    // Every few milliseconds while it works; two at least on a busy machine.
    EXPECT_GE(sink.Within(g_slowFrom, g_slowTo), 2);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(LeftFiles(), std::vector<std::string>{});
  }
}

// Whatever a library hands back, a result that is missing, short or out of
// range leaves the model and the undo stack as they were and no file behind.
TEST_F(OutsideLibrariesTest, BadResultsLeaveTheModelUnchanged) {
  AddCube("a");
  AddCube("kept", 3)->SetSelected(FALSE);
  const std::string result = m_base + "/result.bin";
  ::setenv("ZV_FAKE_RESULT", result.c_str(), 1);

  // Good results, to be spoiled.
  CExchangeMesh tri;
  // A one-triangle mesh is written once as a Drunel mesh result and once as a one-object exchange.
  // Each case copies one of them and spoils the copy.
  tri.AddVertex(0, 0, 0), tri.AddVertex(1, 0, 0), tri.AddVertex(0, 1, 0);
  const int32_t c[3] = {0, 1, 2};
  tri.AddFacet(c, 3);
  const std::vector<uint8_t> meshResult = StoreBytes([&](CArchive& ar) { WriteMeshResult(ar, tri); });
  const std::vector<uint8_t> exchange = StoreBytes([&](CArchive& ar) {
    ar << int32_t{1};
    WriteObjectExchange(ar, tri);
  });
  // These are the byte offsets of the first facet's corner count in each record. The offset +4 is
  // its first vertex number and +8 its second. In the exchange, 4 + 128 + 4 skips the object
  // count, the 128-byte block the placement case writes into, and the vertex count. The vertices
  // are 28 bytes each.
  const size_t resultFacet = 4 + 3 * 24 + 4, exchangeFacet = 4 + 128 + 4 + 3 * 28 + 4;

  // The order matters: `op <= test` picks the two Drunel calls, which read the mesh result, and
  // the rest read the exchange.
  enum Op { repolygonize, test, crossLine, cut };
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>(Op)> bytes;  // empty: no result at all
    const char* handBack = nullptr;                  // cut library: the name it returns
  };
  auto spoiled = [&](size_t resultAt, size_t exchangeAt, int32_t value) {
    return [=](Op op) {
      // With resultFacet + 4 and the value 3, for example, the first facet names vertex 3. The
      // triangle has only vertices 0 to 2, so the number is out of range.
      std::vector<uint8_t> b = op <= test ? meshResult : exchange;
      Put(b, op <= test ? resultAt : exchangeAt, value);
      return b;
    };
  };
  // A coordinate of the second vertex (k: 0 x, 1 y, 2 z).
  auto spoiledCoordinate = [&](int k, double value) {
    return [=](Op op) {
      std::vector<uint8_t> b = op <= test ? meshResult : exchange;
      // The second vertex starts after the first one: 4 + 24 in the mesh result, 4 + 128 + 4 + 28
      // in the exchange. Each coordinate is eight bytes, so k picks x, y or z.
      PutDouble(b, op <= test ? 4 + 24 + 8 * k : 4 + 128 + 4 + 28 + 8 * k, value);
      return b;
    };
  };
  const std::string outside = m_base + "/OSTelsewhere.tmp";
  WriteBytes(outside, exchange);
  const std::string linked = m_folder + "/OSTlinked.tmp";
  // A link inside our folder that points to a file outside it. The link is the only file this test
  // expects to remain there.
  ASSERT_EQ(::symlink(outside.c_str(), linked.c_str()), 0);
  const std::string wrongPrefix = m_folder + "/ZELresult.tmp";
  WriteBytes(wrongPrefix, exchange);
  const Case cases[] = {
      {"no result", [](Op) { return std::vector<uint8_t>(); }},
      {"cut short", [&](Op op) {
         std::vector<uint8_t> b = op <= test ? meshResult : exchange;
         b.resize(b.size() - 2);
         return b;
       }},
      {"vertex number out of range", spoiled(resultFacet + 4, exchangeFacet + 4, 3)},
      {"negative vertex number", spoiled(resultFacet + 8, exchangeFacet + 8, -1)},
      {"corner count 5", spoiled(resultFacet, exchangeFacet, 5)},
      {"a coordinate that is no number", spoiledCoordinate(0, std::nan(""))},
      {"a coordinate no float holds", spoiledCoordinate(2, -1e39)},
      // Only the cut places its pieces by the record's matrix.
      {"a placement no float holds",
       [&](Op op) {
         std::vector<uint8_t> b;
         if (op == cut) {
           b = exchange;
           // Eight bytes at 4 + 12 * 8, inside the 128-byte block after the count, are overwritten
           // with a value too large for a float.
           PutDouble(b, 4 + 12 * 8, 1e39);
         }
         return b;
       }},
      {"negative count", spoiled(0, 0, -2)},
      {"huge count", spoiled(0, 0, 0x7fffffff)},
      {"bytes after the record", [&](Op op) {
         std::vector<uint8_t> b = op <= test ? meshResult : exchange;
         b.push_back(0);
         return b;
       }},
      {"a name outside our folder", [&](Op op) { return op <= test ? std::vector<uint8_t>() : exchange; }, outside.c_str()},
      {"a link in our folder", [&](Op op) { return op <= test ? std::vector<uint8_t>() : exchange; }, linked.c_str()},
      {"another prefix", [&](Op op) { return op <= test ? std::vector<uint8_t>() : exchange; }, wrongPrefix.c_str()},
      {"a name without an end", [&](Op op) { return op <= test ? std::vector<uint8_t>() : exchange; }, "unterminated"},
  };
  for (const Case& k : cases) {
    for (Op op : {repolygonize, test, crossLine, cut}) {
      SCOPED_TRACE(std::string(k.name) + " in call " + std::to_string(op));
      const std::vector<uint8_t> bytes = k.bytes(op);
      std::filesystem::remove(result);
      if (!bytes.empty()) WriteBytes(result, bytes);
      if (k.handBack) {
        ::setenv("ZV_FAKE_RETURN", k.handBack, 1);
      } else {
        ::unsetenv("ZV_FAKE_RETURN");
      }
      m_messages.m_entries.clear();
      const State before = Snapshot();
      if (op <= test) {
        SetOutsideLibraryFolder(FakeFolder("drunel-scripted"));
        CDrunelIf drunel;
        ASSERT_TRUE(drunel.Bind());
        EXPECT_FALSE(op == test ? Model().RunTest(drunel, 0, m_prefs)
                                : Model().Repolygonize(drunel, kDefaultPolyMeshOption, m_prefs));
      } else {
        SetOutsideLibraryFolder(FakeFolder("ostrel-scripted"));
        COstrelIf ostrel;
        ASSERT_TRUE(ostrel.Bind(op == cut ? COstrelIf::cut : COstrelIf::crossLine));
        if (op == cut) {
          CDetachedObjects pieces;
          EXPECT_EQ(Model().CutByPlane(ostrel, {0, 0, 0.5f}, {0, 0, 1}, TRUE, m_prefs, pieces), -1);
          // A refused cut must not leave half-read pieces in the detached list.
          EXPECT_EQ(pieces.GetSize(), 0);
        } else {
          std::vector<std::vector<TVECTOR>> lines;
          EXPECT_FALSE(Model().GetCrossLines(ostrel, {0, 0, 0.5f}, {0, 0, 1}, lines));
          EXPECT_TRUE(lines.empty());
        }
      }
      EXPECT_EQ(Snapshot(), before);
      // Anything a library hands back that we refuse is reported, and so
      // is a re-polygonization that made no surface; the other libraries
      // say why they fail themselves.
      const bool refused = !bytes.empty() || (op >= crossLine && k.handBack);
      EXPECT_EQ(m_messages.m_entries.size(), refused || op == repolygonize ? 1u : 0u);
      // Only the link made above may remain. Every file that was refused has to be removed.
      EXPECT_EQ(LeftFiles(), std::vector<std::string>{"OSTlinked.tmp"});
    }
  }
  // What is not ours is left alone.
  EXPECT_EQ(ReadBytes(outside), exchange);
  EXPECT_EQ(ReadBytes(wrongPrefix), exchange);
}

// A facet that names a vertex twice loses the repeat; one left with fewer
// than three corners is not made. No facet a library hands back keeps a
// vertex twice.
TEST_F(OutsideLibrariesTest, RepeatedCornersOfAResultAreDropped) {
  AddCube("a");
  const std::string result = m_base + "/result.bin";
  ::setenv("ZV_FAKE_RESULT", result.c_str(), 1);
  CExchangeMesh mesh;
  for (int i = 0; i < 4; ++i) mesh.AddVertex(i & 1, i >> 1, 0);
  // The quad repeats vertex 1, which leaves the triangle 0, 1, 3. The second facet keeps only two
  // distinct corners and is dropped.
  const int32_t quad[] = {0, 1, 1, 3}, none[] = {2, 2, 0};
  mesh.AddFacet(quad, 4);
  mesh.AddFacet(none, 3);
  MeshCheckOptions options;
  options.noRepeatedCorners = true;
  auto expectOneTriangle = [&](const C3DObject* o) {
    EXPECT_EQ(CheckMesh(*o->m_pVertices, *o->m_pFacets, o->m_pRidges, options), std::vector<std::string>{});
    ASSERT_EQ(o->m_pFacets->GetSize(), 1);
    EXPECT_TRUE((*o->m_pFacets)[0]->HasSameVertexSet((*o->m_pVertices)[0], (*o->m_pVertices)[1],
                                                     (*o->m_pVertices)[3], nullptr));
  };

  WriteBytes(result, StoreBytes([&](CArchive& ar) { WriteMeshResult(ar, mesh); }));
  SetOutsideLibraryFolder(FakeFolder("drunel-scripted"));
  CDrunelIf drunel;
  ASSERT_TRUE(drunel.Bind());
  // The cube from RunTest is appended after "a", so it is object 1.
  ASSERT_TRUE(Model().RunTest(drunel, 0, m_prefs));
  ASSERT_EQ(Model().GetObjCount(), 2);
  expectOneTriangle(Model().GetObjAt(1));

  WriteBytes(result, StoreBytes([&](CArchive& ar) {
    ar << int32_t{1};
    WriteObjectExchange(ar, mesh);
  }));
  SetOutsideLibraryFolder(FakeFolder("ostrel-scripted"));
  COstrelIf ostrel;
  ASSERT_TRUE(ostrel.Bind(COstrelIf::cut));
  CDetachedObjects pieces;
  // The cut reads the same mesh from an exchange with one object, so exactly one piece comes back.
  // Its facets must follow the same rule.
  ASSERT_EQ(Model().CutByPlane(ostrel, {0, 0, 0.5f}, {0, 0, 1}, TRUE, m_prefs, pieces), 1);
  expectOneTriangle(pieces.GetAt(0));
  EXPECT_TRUE(m_messages.m_entries.empty());
}
