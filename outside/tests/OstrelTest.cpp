// The merge-and-cut library, loaded by absolute path and driven only
// through its exports and files.
#include <dlfcn.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>

#include "MeshChecks.h"
#include "platform/Exceptions.h"

namespace {

// Holds the loaded library and its three entry points. Bind loads libostrel.so from the binaries
// folder and resolves each export, stopping at the first failure with `error` set; the suite's
// SetUpTestSuite calls it once, so every test shares one binding.
struct Ostrel {
  CDynamicLibrary lib;
  PFN_OutsideGetDLLVersion GetDLLVersion = nullptr;
  PFN_OstrelGetCrossLine GetCrossLine = nullptr;
  PFN_OstrelCutByPlane CutByPlane = nullptr;
  static bool Bind(Ostrel& o, std::string& error) {
    return o.lib.Load(LibraryPath("libostrel.so"), &error) &&
           o.lib.ResolveAll({Sym("GetDLLVersion", o.GetDLLVersion), Sym("GetCrossLine", o.GetCrossLine),
                             Sym("CutByPlane", o.CutByPlane)},
                            &error);
  }
};

// The entry points live in the shared s_lib, while each test gets its own m_dir scratch folder.
// Every call below writes into that folder, so an empty folder afterwards shows that the library
// left nothing behind.
class OstrelLib : public CLoadedLibraryTest<Ostrel> {
 protected:
  // Runs one export on the objects; the records of its output, which is
  // then removed. Empty and *ok FALSE when the library fails.
  std::vector<CExchangeMesh> Run(const std::vector<CExchangeMesh>& objects, std::array<double, 3> point,
                                 std::array<double, 3> normal, int fill, bool* ok = nullptr) {
    // The input goes into the scratch folder so that any file left there, input or output, fails
    // the emptiness checks.
    const std::string input = m_dir.Path("ZVXinput.tmp");
    WriteObjectExchangeFile(input, objects);
    return RunOnFile(input, point, normal, fill, ok);
  }
  std::vector<CExchangeMesh> RunOnFile(const std::string& input, std::array<double, 3> point,
                                       std::array<double, 3> normal, int fill, bool* ok = nullptr) {
    // The buffer is filled with '#' first, so the checks below can see whether the library wrote a
    // terminator: at out[0] when it fails, somewhere inside the buffer when it succeeds.
    char out[kOutsidePathSize];
    std::memset(out, '#', sizeof out);
    // A negative fill (kCrossLine) selects GetCrossLine, which takes no fill flag; any other value
    // goes to CutByPlane as its fill argument, with 1 filling the section and 0 leaving it open.
    const int32_t r = fill < 0 ? s_lib->GetCrossLine(input.c_str(), out, point.data(), normal.data())
                               : s_lib->CutByPlane(input.c_str(), out, point.data(), normal.data(), fill);
    if (ok) *ok = r != 0;
    // The input is removed on both paths before the folder is checked, so only files the library
    // wrote can make Files() non-empty.
    std::filesystem::remove(input);
    if (r == 0) {
      EXPECT_EQ(out[0], '\0');
      EXPECT_TRUE(m_dir.Files().empty()) << "a failed call left a file";
      return {};
    }
    EXPECT_NE(std::memchr(out, '\0', sizeof out), nullptr);
    const std::string path(out);
    // rfind with position 0 is a prefix test: the output must sit in the input's folder and have a
    // name starting with OST.
    EXPECT_EQ(path.rfind(m_dir.Dir() + "/OST", 0), 0u) << path;
    std::vector<CExchangeMesh> records = ReadObjectExchangeFile(path);
    std::filesystem::remove(path);
    return records;
  }

  static constexpr int kCrossLine = -1;
};

// Cube [0,1]^3 made of six outward quads on eight shared vertices, volume 1.
CExchangeMesh UnitCube() { return VoxelMesh({{0, 0, 0}}); }

// Sums the lengths of consecutive segments. A closed line repeats its first vertex at the end, so
// the unit cube's section square, with 5 vertices, gives 4.
double Perimeter(const CExchangeMesh& line) {
  double sum = 0;
  for (int32_t i = 0; i + 1 < line.VertexCount(); ++i) {
    double d2 = 0;
    for (int k = 0; k < 3; ++k) d2 += std::pow(line.xyz[3 * (i + 1) + k] - line.xyz[3 * i + k], 2);
    sum += std::sqrt(d2);
  }
  return sum;
}

// Closed means at least four vertices with the last one bit-equal to the first; three would be a
// segment that goes out and comes back.
bool IsClosedLine(const CExchangeMesh& line) {
  const int32_t n = line.VertexCount();
  return n >= 4 && std::equal(line.xyz.begin(), line.xyz.begin() + 3, line.xyz.end() - 3);
}

// Every vertex of a piece is either an input vertex at exactly its input
// position, or lies on the plane.
void ExpectVerticesExactOrOnPlane(const CExchangeMesh& piece, const CExchangeMesh& object, std::array<double, 3> point,
                                  std::array<double, 3> normal) {
  // Input vertices are matched exactly on their local coordinates. Every other vertex is mapped to
  // world space through the matrix, and its distance to the plane is taken along the normalised
  // normal.
  std::set<std::array<double, 3>> input;
  for (int32_t i = 0; i < object.VertexCount(); ++i)
    input.insert({object.xyz[3 * i], object.xyz[3 * i + 1], object.xyz[3 * i + 2]});
  const double len = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
  for (int32_t i = 0; i < piece.VertexCount(); ++i) {
    if (input.count({piece.xyz[3 * i], piece.xyz[3 * i + 1], piece.xyz[3 * i + 2]})) continue;
    const auto w = World(piece, i);
    const double d = ((w[0] - point[0]) * normal[0] + (w[1] - point[1]) * normal[1] + (w[2] - point[2]) * normal[2]) / len;
    EXPECT_NEAR(d, 0, 1e-12) << "vertex " << i;
  }
}

}  // namespace

// None of these symbol names may resolve, and neither may Load; only the three bound exports are
// meant to be visible.
TEST_F(OstrelLib, ExportsOnlyItsEntryPoints) {
  EXPECT_EQ(s_lib->GetDLLVersion(), 100);
  for (const char* name : {"_Z15AppendCutPiecesRK13CExchangeMeshRK9CCutPlanebRSt6vectorIS_SaIS_EE", "_Z9FillLoopsRKSt6vectorIdSaIdEERKS_IS_IiSaIiEESaIS5_EERS5_",
                           "_Z20CreateUniqueTempFileRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES6_"})
    EXPECT_EQ(dlsym(s_lib->lib.Handle(), name), nullptr) << name;
  EXPECT_EQ(dlsym(s_lib->lib.Handle(), "Load"), nullptr);
}

// The section of the cube at z = 0.5 is a square with perimeter 4. It has five vertices because
// the first is repeated, and no facets because a cross line is only a polyline.
TEST_F(OstrelLib, CrossLineOfTheUnitCubeIsOneClosedSquare) {
  const std::vector<CExchangeMesh> lines = Run({UnitCube()}, {0.5, 0.5, 0.5}, {0, 0, 1}, kCrossLine);
  ASSERT_EQ(lines.size(), 1u);
  const CExchangeMesh& line = lines[0];
  EXPECT_TRUE(IsClosedLine(line));
  EXPECT_EQ(line.VertexCount(), 5);
  EXPECT_EQ(line.FacetCount(), 0);
  EXPECT_NEAR(Perimeter(line), 4.0, 1e-12);
  for (int32_t i = 0; i < line.VertexCount(); ++i) EXPECT_EQ(line.xyz[3 * i + 2], 0.5);
  // The record keeps an identity-like matrix, with diagonal entries at indices 0 and 5 and no x
  // translation at index 12.
  EXPECT_TRUE(CExchangeMesh().matrix[0] == line.matrix[0] && line.matrix[5] == 1 && line.matrix[12] == 0);
}

TEST_F(OstrelLib, CrossLinesGoThroughTheModelMatrixAndFollowEveryChain) {
  // A tube section has two loops; an open strip has a chain with two ends.
  CExchangeMesh tube = VoxelMesh(Minus(Box(0, 0, 0, 3, 3, 2), Box(1, 1, 0, 2, 2, 2)));
  // World adds matrix[12..14] as the translation, so the tube's world x lies in [10, 13].
  tube.matrix[12] = 10;  // moved by 10 along x
  CExchangeMesh strip;
  for (int i = 0; i < 3; ++i) strip.AddVertex(i, 0, 0), strip.AddVertex(i, 0, 1);
  for (int i = 0; i < 2; ++i) {
    const int32_t q[4] = {2 * i, 2 * i + 2, 2 * i + 3, 2 * i + 1};
    strip.AddFacet(q, 4);
  }
  // The plane is z = 0.25 with a normal that is not unit length. The tube gives an outer loop of
  // 12 and an inner loop of 4, and the strip gives an open chain from x = 0 to 2.
  const std::vector<CExchangeMesh> lines = Run({tube, strip}, {0, 0, 0.25}, {0, 0, 2}, kCrossLine);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(IsClosedLine(lines[0]) && IsClosedLine(lines[1]));
  std::multiset<long> perimeters{std::lround(Perimeter(lines[0])), std::lround(Perimeter(lines[1]))};
  EXPECT_EQ(perimeters, (std::multiset<long>{4, 12}));
  // Both closed loops come from the tube, which is the first object, so lines[0] must carry the
  // shift through the matrix.
  for (int32_t i = 0; i < lines[0].VertexCount(); ++i) EXPECT_GE(lines[0].xyz[3 * i], 10.0);
  EXPECT_FALSE(IsClosedLine(lines[2]));
  EXPECT_EQ(lines[2].VertexCount(), 3);
  EXPECT_NEAR(Perimeter(lines[2]), 2.0, 1e-12);
}

// Cuts with fill: both pieces closed and oriented, volumes as computed by
// hand, input vertices exact and new ones on the plane.
TEST_F(OstrelLib, FilledCutsGiveClosedPiecesOfTheRightVolume) {
  struct Case {
    const char* name;
    CExchangeMesh object;
    std::array<double, 3> point, normal;
    // pieces[0] is the piece on the normal's side and pieces.back() the other. A value of -1 means
    // two pieces whose volumes are not checked.
    double positive, negative;  // volumes; 0: no such piece
  };
  CExchangeMesh moved = UnitCube();
  // Scaled by 2, turned a quarter about z, moved to (5, 0, 0).
  const double m[16] = {0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 5, 0, 0, 1};
  std::copy(m, m + 16, moved.matrix);
  // Worked examples. For "tilted off the centre", the plane x + y = 0.5 cuts off a prism with
  // triangle legs 0.5: 0.5·0.5/2·1 = 0.125. For the ring, each layer holds 16 + 1 voxels, and z =
  // 1.25 leaves 17·0.75 above and 17·1.25 below.
  const Case cases[] = {
      {"unit cube at z = 0.5", UnitCube(), {0.5, 0.5, 0.5}, {0, 0, 1}, 0.5, 0.5},
      {"tilted through the centre", UnitCube(), {0.5, 0.5, 0.5}, {1, 1, 1}, 0.5, 0.5},
      {"tilted off the centre", UnitCube(), {0.5, 0, 0}, {1, 1, 0}, 0.875, 0.125},
      {"through two vertical edges", UnitCube(), {1, 0, 0}, {1, 1, 0}, 0.5, 0.5},
      {"through three vertices", UnitCube(), {1, 0, 0}, {1, 1, 1}, 1 - 1.0 / 6, 1.0 / 6},
      {"through a vertex only", UnitCube(), {0, 0, 0}, {1, 1, 1}, 1, 0},
      {"along the bottom face, normal up", UnitCube(), {0, 0, 0}, {0, 0, 1}, 1, 0},
      {"along the bottom face, normal down", UnitCube(), {0, 0, 0}, {0, 0, -1}, 0, 1},
      {"beside the object", UnitCube(), {3, 0, 0}, {1, 0, 0}, 0, 1},
      {"placed by its matrix", moved, {4, 1, 1}, {0, 1, 0}, 4, 4},
      {"tube across its hole", VoxelMesh(Minus(Box(0, 0, 0, 3, 3, 3), Box(1, 1, 0, 2, 2, 3))), {0, 0, 1.5}, {0, 0, 1}, 12, 12},
      {"tube through a layer of vertices", VoxelMesh(Minus(Box(0, 0, 0, 3, 3, 3), Box(1, 1, 0, 2, 2, 3))), {0, 0, 1}, {0, 0, -1}, 8, 16},
      {"ring around a bar: holes by even-odd", VoxelMesh(Plus(Minus(Box(0, 0, 0, 5, 5, 2), Box(1, 1, 0, 4, 4, 2)), Box(2, 2, 0, 3, 3, 2))),
       {0, 0, 1.25}, {0, 0, 1}, 17 * 0.75, 17 * 1.25},
      {"steps with a face in the plane", VoxelMesh(Plus(Box(0, 0, 0, 3, 1, 1), Box(0, 0, 1, 1, 1, 2))), {0, 0, 1}, {0, 0, 1}, 1, 3},
      {"steps, tilted", VoxelMesh(Plus(Box(0, 0, 0, 3, 1, 1), Box(0, 0, 1, 1, 1, 2))), {1, 0, 1}, {1, 0.3, 1}, -1, -1},
      {"sliver near a vertex", UnitCube(), {1e-9, 0, 0}, {1, 0, 0}, 1 - 1e-9, 1e-9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double total = Volume(c.object);
    const std::vector<CExchangeMesh> pieces = Run({c.object}, c.point, c.normal, 1);
    // When no count is given, only non-empty sides count, so a plane touching a single vertex or
    // lying beside the object yields one piece.
    const size_t expected = c.positive < 0 ? 2u : (c.positive > 0) + (c.negative > 0);
    ASSERT_EQ(pieces.size(), expected);
    double sum = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(ClosedSurfaceProblems(pieces[i]), std::vector<std::string>{}) << "piece " << i;
      EXPECT_TRUE(std::equal(pieces[i].matrix, pieces[i].matrix + 16, c.object.matrix));
      ExpectVerticesExactOrOnPlane(pieces[i], c.object, c.point, c.normal);
      sum += Volume(pieces[i]);
    }
    // The tolerance is relative, so a scaled object such as the one with volume 8 is held to the
    // same precision.
    EXPECT_NEAR(sum, total, 1e-9 * total);
    if (c.positive > 0) {
      EXPECT_NEAR(Volume(pieces[0]), c.positive, 1e-9);
    }
    if (c.negative > 0) {
      EXPECT_NEAR(Volume(pieces.back()), c.negative, 1e-9);
    }
  }
}

TEST_F(OstrelLib, CutsWithoutFillShareTheNewVerticesAlongTheSection) {
  const CExchangeMesh tube = VoxelMesh(Minus(Box(0, 0, 0, 3, 3, 3), Box(1, 1, 0, 2, 2, 3)));
  // A fill of 0 cuts without closing the section, so each piece stays open along the plane.
  const std::vector<CExchangeMesh> pieces = Run({tube}, {0, 0, 1.5}, {0, 0, 1}, 0);
  ASSERT_EQ(pieces.size(), 2u);
  for (const CExchangeMesh& piece : pieces) {
    // Open only along the section: each boundary edge lies in the plane,
    // and the two section loops have 12 + 4 edges.
    std::map<std::pair<int32_t, int32_t>, int> use;
    for (int32_t f = 0; f < piece.FacetCount(); ++f)
      for (int k = 0; k < piece.FacetSize(f); ++k) {
        int32_t a = piece.Facet(f)[k], b = piece.Facet(f)[(k + 1) % piece.FacetSize(f)];
        // Edges are keyed without direction, so the two facets sharing an edge add to one count.
        ++use[{std::min(a, b), std::max(a, b)}];
      }
    int open = 0;
    for (const auto& [e, n] : use) {
      // No edge may carry more than two facets, even at the cut.
      ASSERT_LE(n, 2);
      if (n == 1) {
        ++open;
        EXPECT_EQ(piece.xyz[3 * e.first + 2], 1.5);
        EXPECT_EQ(piece.xyz[3 * e.second + 2], 1.5);
      }
    }
    EXPECT_EQ(open, 16);
  }
}

// Cutting at z = 1 splits the 2×2×2 box into 4 and 4 and leaves the cube at z 5..6 whole above.
// The tall bar gives 2 above and 1 below: the positive side comes first within each object,
// objects in input order.
TEST_F(OstrelLib, SeveralObjectsGivePiecesInObjectOrderAndTheSameBytesEachTime) {
  const std::vector<CExchangeMesh> objects = {VoxelMesh(Box(0, 0, 0, 2, 2, 2)), VoxelMesh(Box(0, 0, 5, 1, 1, 6)),
                                              VoxelMesh(Box(3, 0, 0, 4, 1, 3))};
  const std::vector<CExchangeMesh> pieces = Run(objects, {0, 0, 1}, {0, 0, 1}, 1);
  ASSERT_EQ(pieces.size(), 5u);
  const double volumes[5] = {4, 4, 1, 2, 1};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(Volume(pieces[i]), volumes[i], 1e-12) << i;

  const std::string a = m_dir.Path("a.bin"), b = m_dir.Path("b.bin");
  // RunOnFile removes the library's own output, so the records are written out again and the two
  // files are compared byte for byte.
  WriteObjectExchangeFile(a, Run(objects, {0.1, 0.2, 1.3}, {0.3, -0.2, 1}, 1));
  WriteObjectExchangeFile(b, Run(objects, {0.1, 0.2, 1.3}, {0.3, -0.2, 1}, 1));
  std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(fa), {}, std::istreambuf_iterator<char>(fb), {}));
}

TEST_F(OstrelLib, BadInputsFailWithNothingLeftBehind) {
  const std::string input = m_dir.Path("ZVXbad.tmp");
  auto writeBytes = [&](const std::vector<uint8_t>& bytes) {
    std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  // The cube's file, then spoiled in several ways.
  WriteObjectExchangeFile(input, {UnitCube()});
  std::vector<uint8_t> good;
  {
    std::ifstream f(input, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(f), {});
  }
  // Going by the cases below, offset 0 holds the object count and 4 + 128 the vertex count. The
  // cube's 8 vertices take 28 bytes each, so facetsAt is where the facets begin, with the first
  // facet's corner count at +4 and its first corner at +8. Index 8 is one past the last vertex.
  const size_t facetsAt = 4 + 128 + 4 + 8 * 28;
  struct Bad {
    const char* name;
    std::function<std::vector<uint8_t>()> bytes;
  };
  auto patched = [&](size_t at, int32_t value) {
    std::vector<uint8_t> b = good;
    std::memcpy(&b[at], &value, 4);
    return b;
  };
  const Bad cases[] = {
      {"cut short", [&] { return std::vector<uint8_t>(good.begin(), good.end() - 3); }},
      {"corner out of range", [&] { return patched(facetsAt + 4 + 4, 8); }},
      {"five corners", [&] { return patched(facetsAt + 4, 5); }},
      {"negative object count", [&] { return patched(0, -1); }},
      {"huge vertex count", [&] { return patched(4 + 128, 0x7fffffff); }},
  };
  bool ok = true;
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(c.bytes());
    // RunOnFile deletes the input after every case, and writeBytes writes it afresh for the next
    // one.
    EXPECT_TRUE(RunOnFile(input, {0, 0, 0.5}, {0, 0, 1}, 1, &ok).empty());
    EXPECT_FALSE(ok);
  }
  // A zero normal, and an input that is not there.
  EXPECT_TRUE(Run({UnitCube()}, {0, 0, 0.5}, {0, 0, 0}, kCrossLine, &ok).empty());
  EXPECT_FALSE(ok);
  EXPECT_TRUE(RunOnFile(m_dir.Path("missing"), {0, 0, 0.5}, {0, 0, 1}, 1, &ok).empty());
  EXPECT_FALSE(ok);
}

// Random planes, many through vertices and along edges of the voxel
// shapes: the filled pieces are always closed and add up to the whole.
// Where a plane runs along a concave edge, two parts of a piece touch
// along that edge and share it.
TEST_F(OstrelLib, RandomPlanesAlwaysGiveClosedPiecesThatAddUp) {
  // The torus has 24 steps around the axis and 12 around the tube, with radii 3 and 1. Vertex (i,
  // j) has index i·nv + j, and the modulo wraps the quads at both seams, so the surface is closed.
  CExchangeMesh torus;
  const int nu = 24, nv = 12;
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      const double u = 2 * M_PI * i / nu, v = 2 * M_PI * j / nv;
      torus.AddVertex((3 + std::cos(v)) * std::cos(u), (3 + std::cos(v)) * std::sin(u), std::sin(v));
    }
  for (int i = 0; i < nu; ++i)
    for (int j = 0; j < nv; ++j) {
      const int32_t q[4] = {i * nv + j, ((i + 1) % nu) * nv + j, ((i + 1) % nu) * nv + (j + 1) % nv, i * nv + (j + 1) % nv};
      torus.AddFacet(q, 4);
    }
  const CExchangeMesh shapes[] = {
      torus, VoxelMesh(Minus(Box(0, 0, 0, 3, 3, 3), Box(1, 1, 0, 2, 2, 3))),
      VoxelMesh(Plus(Minus(Box(0, 0, 0, 5, 5, 2), Box(1, 1, 0, 4, 4, 2)), Box(2, 2, 0, 3, 3, 2))),
      VoxelMesh(Plus(Plus(Box(0, 0, 0, 4, 1, 1), Box(0, 0, 1, 1, 1, 3)), Box(3, 0, 1, 4, 3, 2)))};
  // A fixed seed makes every round repeatable from the trace message.
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> lattice(-1, 5), small(-2, 2);
  std::uniform_real_distribution<double> any(-1, 1);
  for (int round = 0; round < 120; ++round) {
    for (const CExchangeMesh& shape : shapes) {
      // Even rounds use integer points and small integer normals, so planes often run through
      // voxel vertices and along edges. With -1 % 3 being -1, the point's z ranges over -1..2. A
      // zero normal is replaced by +z.
      const bool onLattice = round % 2 == 0;
      const std::array<double, 3> point = {double(lattice(rng)), double(lattice(rng)), double(lattice(rng) % 3)};
      std::array<double, 3> normal = onLattice ? std::array<double, 3>{double(small(rng)), double(small(rng)), double(small(rng))}
                                               : std::array<double, 3>{any(rng), any(rng), any(rng)};
      if (normal == std::array<double, 3>{0, 0, 0}) normal[2] = 1;
      SCOPED_TRACE(::testing::Message() << "round " << round << " point " << point[0] << "," << point[1] << ","
                                        << point[2] << " normal " << normal[0] << "," << normal[1] << "," << normal[2]);
      const std::vector<CExchangeMesh> pieces = Run({shape}, point, normal, 1);
      ASSERT_GE(pieces.size(), 1u);
      double sum = 0;
      for (const CExchangeMesh& piece : pieces) {
        // With manifold false, edge uses only need to balance by direction, which allows two parts
        // of one piece to touch along a concave edge.
        EXPECT_EQ(ClosedSurfaceProblems(piece, false), std::vector<std::string>{});
        sum += Volume(piece);
      }
      EXPECT_NEAR(sum, Volume(shape), 1e-9 * Volume(shape));
    }
  }
}
