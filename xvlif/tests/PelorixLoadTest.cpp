// The built library, loaded by absolute path and bound by name exactly as
// the editor binds it, and driven only through its exports.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "TestSupport.h"
#include "platform/DynamicLibrary.h"
#include "platform/Module.h"
#include "xvlif/Pelorix.h"

namespace {

// The exports, bound by name after the library is loaded once for the whole suite. A pointer left
// null means its symbol was not resolved.
struct PelorixBinding {
  CDynamicLibrary lib;
  PFN_GetDLLVersion GetDLLVersion = nullptr;
  PFN_GetLatticeCopyright GetLatticeCopyright = nullptr;
  PFN_WriteXVL WriteXVL = nullptr;
  PFN_WriteXVL WriteXVL_Double = nullptr;
  PFN_ReadXVL ReadXVL = nullptr;
  PFN_ReadXVL ReadXVL_Double = nullptr;
  PFN_PelorixInitInstance InitInstance = nullptr;
  PFN_PelorixExitInstance ExitInstance = nullptr;
};

std::vector<std::string> g_messages;
int32_t RecordMessage(const char* text, uint32_t) {
  g_messages.emplace_back(text);
  return 1;
}

// The absolute path is supplied at build time by ZV_PELORIX_PATH.
std::string LibraryPath() { return ZV_PELORIX_PATH; }

class PelorixLoad : public ::testing::Test {
 public:
  // Loads and binds all eight exports, then starts the library's kernel with RecordMessage as its
  // message callback. It also starts this process's own theApp, used to load what the library
  // writes.
  static void SetUpTestSuite() {
    s_pel = new PelorixBinding;
    std::string error;
    ASSERT_TRUE(s_pel->lib.Load(LibraryPath(), &error)) << error;
    ASSERT_TRUE(s_pel->lib.ResolveAll({Sym("GetDLLVersion", s_pel->GetDLLVersion),
                                       Sym("GetLatticeCopyright", s_pel->GetLatticeCopyright),
                                       Sym("WriteXVL", s_pel->WriteXVL), Sym("WriteXVL_Double", s_pel->WriteXVL_Double),
                                       Sym("ReadXVL", s_pel->ReadXVL), Sym("ReadXVL_Double", s_pel->ReadXVL_Double),
                                       Sym("PelorixInitInstance", s_pel->InitInstance),
                                       Sym("PelorixExitInstance", s_pel->ExitInstance)},
                                      &error))
        << error;
    ASSERT_EQ(s_pel->InitInstance(RecordMessage), 1);
    // The test's own kernel reads back what the library wrote.
    ASSERT_TRUE(theApp.InitInstance(nullptr));
  }
  // The test's kernel stops first, then the library's. The null check covers a suite whose binding
  // failed.
  static void TearDownTestSuite() {
    theApp.ExitInstance();
    if (s_pel->ExitInstance) s_pel->ExitInstance();
    delete s_pel;
    s_pel = nullptr;
  }

 protected:
  // A failed suite setup leaves s_pel null or unbound, so every test stops here instead of calling
  // through null.
  void SetUp() override {
    ASSERT_NE(s_pel, nullptr);
    ASSERT_NE(s_pel->WriteXVL, nullptr);
    g_messages.clear();
  }

  // A null rgb means no material is written, as MaterialOnlyWithAColour shows.
  tagXVL_WRITE_OPTION WriteOption(const float* rgb = nullptr) const {
    return tagXVL_WRITE_OPTION{FALSE, 1, rgb, FALSE, 100};
  }
  static tagXVL_READ_OPTION ReadOption(int divide = 1, int mode = 1, double tolerance = 0) {
    return tagXVL_READ_OPTION{divide, mode, tolerance};
  }

  // Exports a mesh; the scene file is checked against the schema.
  int Export(const CXvlExchangeMesh& mesh, const std::string& xv3, const tagXVL_WRITE_OPTION& option,
             bool doubles = false) {
    // The library must delete the exchange file whether the export succeeds or fails. Only a
    // successful scene is checked against the schema.
    std::string exchange = m_dir.Path("export.bin");
    WriteMeshExchangeFile(exchange, mesh, doubles);
    int r = (doubles ? s_pel->WriteXVL_Double : s_pel->WriteXVL)(xv3.c_str(), exchange.c_str(), &option);
    EXPECT_FALSE(std::filesystem::exists(exchange)) << "the exchange file was not deleted";
    if (r == 1) ExpectValidScene(xv3);
    return r;
  }

  // Imports a scene file; empty mesh when the import fails.
  CXvlExchangeMesh Import(const std::string& xv3, const tagXVL_READ_OPTION& option, bool doubles = false,
                          int* result = nullptr) {
    // An empty exchange file is made first, so a failed import is seen as an unchanged empty file.
    // Any result other than 1 gives an empty mesh.
    std::string exchange = m_dir.Path("import.bin");
    WriteBytes(exchange, "");
    int r = (doubles ? s_pel->ReadXVL_Double : s_pel->ReadXVL)(xv3.c_str(), exchange.c_str(), &option);
    if (result) *result = r;
    if (r != 1) return {};
    return ReadTessellationExchangeFile(exchange, doubles);
  }

  CScratchFolder m_dir;
  static PelorixBinding* s_pel;
};
PelorixBinding* PelorixLoad::s_pel = nullptr;

// A float export stores coordinates as float32, so the expected mesh is rounded the same way
// before comparing.
CXvlExchangeMesh RoundedToFloat(CXvlExchangeMesh m) {
  for (double& c : m.coords) c = static_cast<float>(c);
  return m;
}

// Coordinates that float32 cannot hold exactly, and a five-cornered face.
CXvlExchangeMesh AwkwardMesh() {
  CXvlExchangeMesh m = TriangleAndQuad();
  // Scaling by 0.1 and adding 1/3 gives values float32 cannot hold. The pentagon's corners are
  // 2*pi/5 apart on a unit circle around (10, 0), lifted to z = 1e-7.
  for (double& c : m.coords) c = c * 0.1 + 1.0 / 3.0;
  const int32_t base = m.VertexCount();
  for (int i = 0; i < 5; ++i) m.AddVertex(10 + std::cos(i * 1.2566370614359172), std::sin(i * 1.2566370614359172), 1e-7);
  m.AddFace({base, base + 1, base + 2, base + 3, base + 4});
  return m;
}

// Distinct vertex positions: repeated coordinates collapse into one entry.
std::set<std::array<double, 3>> Positions(const CXvlExchangeMesh& m) {
  std::set<std::array<double, 3>> s;
  for (size_t i = 0; i + 2 < m.coords.size(); i += 3) s.insert({m.coords[i], m.coords[i + 1], m.coords[i + 2]});
  return s;
}

// Edge -> number of faces using it (positions, unordered).
std::map<std::pair<int32_t, int32_t>, int> EdgeUse(const CXvlExchangeMesh& m) {
  std::map<std::pair<int32_t, int32_t>, int> use;
  std::vector<int32_t> face;
  for (int32_t w : m.faceWords) {
    if (w != -1) {
      face.push_back(w);
      continue;
    }
    for (size_t i = 0; i < face.size(); ++i) {
      int32_t a = face[i], b = face[(i + 1) % face.size()];
      ++use[{std::min(a, b), std::max(a, b)}];
    }
    face.clear();
  }
  return use;
}

}  // namespace

TEST_F(PelorixLoad, ExportsOnlyItsEntryPoints) {
  // Internals stay inside the library.
  for (const char* name : {"_Z9ltStartupv", "_Z14FormatShortestd", "_Z13MeshFileToXvlPKcS0_PK19tagXVL_WRITE_OPTIONi",
                           "theApp", "_ZN11CPelorixApp13GetDLLVersionEv"})
    EXPECT_EQ(dlsym(s_pel->lib.Handle(), name), nullptr) << name;
}

TEST_F(PelorixLoad, VersionIs110) {
  // Called twice to see the value is stable. The file's version record must read 1,1,0,0.
  EXPECT_EQ(s_pel->GetDLLVersion(), 110);
  EXPECT_EQ(s_pel->GetDLLVersion(), 110);
  DWORD most = 0, least = 0;
  ASSERT_TRUE(ReadVersionRecord(LibraryPath(), most, least, nullptr));
  EXPECT_EQ(FormatVersionText(most, least), "1,1,0,0");
}

TEST_F(PelorixLoad, CopyrightBufferProtocol) {
  // A null buffer of size 0 returns the needed size including the terminator. A buffer of that
  // size gets the whole text and returns n-1.
  const int32_t n = s_pel->GetLatticeCopyright(nullptr, 0);
  ASSERT_GT(n, 1);
  std::vector<char> full(static_cast<size_t>(n), 'x');
  EXPECT_EQ(s_pel->GetLatticeCopyright(full.data(), n), n - 1);
  const std::string text(full.data());
  EXPECT_EQ(static_cast<int32_t>(text.size()), n - 1);
  EXPECT_NE(text.find("own XML scene format"), std::string::npos);
  EXPECT_NE(text.find("XVL files written by other programs are not read"), std::string::npos);
  EXPECT_NE(text.find('\n'), std::string::npos);

  // Every smaller size must give a terminated prefix of at most size-1 bytes and leave buf[size]
  // untouched.
  for (int32_t size = 1; size < n; ++size) {
    std::vector<char> buf(static_cast<size_t>(size) + 1, '#');
    int32_t got = s_pel->GetLatticeCopyright(buf.data(), size);
    ASSERT_GE(got, 0);
    ASSERT_LE(got, size - 1);
    EXPECT_EQ(buf[static_cast<size_t>(got)], '\0');
    EXPECT_EQ(buf[static_cast<size_t>(size)], '#') << "wrote past the buffer";
    EXPECT_EQ(std::string(buf.data()), text.substr(0, static_cast<size_t>(got)));
    // Only a character that does not fit is left out.
    if (got < size - 1) {
      // When the copy stops short of size-1, the byte after the cut's first byte must be a
      // continuation byte (10xxxxxx). So only a multi-byte character that did not fit was left
      // out.
      EXPECT_EQ(static_cast<unsigned char>(text[static_cast<size_t>(got) + 1]) & 0xC0, 0x80);
    }
  }
  char untouched = '#';
  // Size 0 with a real buffer writes nothing and returns 0.
  EXPECT_EQ(s_pel->GetLatticeCopyright(&untouched, 0), 0);
  EXPECT_EQ(untouched, '#');
}

TEST_F(PelorixLoad, RoundTripsInFloatAndDouble) {
  for (bool doubles : {false, true}) {
    SCOPED_TRACE(doubles ? "double" : "float");
    for (const CXvlExchangeMesh& mesh : {AwkwardMesh(), CubeCage(), SphereMesh(6, 8, 3.3)}) {
      const std::string xv3 = m_dir.Path("rt.xv3");
      ASSERT_EQ(Export(mesh, xv3, WriteOption(), doubles), 1);
      CXvlExchangeMesh back = Import(xv3, ReadOption(), doubles);
      // Float round trips compare against the rounded mesh and double round trips against the mesh
      // itself. The vertex count equals the distinct positions because equal positions come back
      // welded.
      EXPECT_EQ(FaceMultiset(back), FaceMultiset(doubles ? mesh : RoundedToFloat(mesh)));
      // Shared positions come back as one vertex.
      EXPECT_EQ(back.VertexCount(), static_cast<int32_t>(Positions(mesh).size()));
    }
  }
}

TEST_F(PelorixLoad, DoubleExchangeFilesHold24BytesPerVertex) {
  const std::string xv3 = m_dir.Path("sizes.xv3");
  ASSERT_EQ(Export(TriangleAndQuad(), xv3, WriteOption()), 1);
  for (bool doubles : {false, true}) {
    std::string exchange = m_dir.Path("sizes.bin");
    tagXVL_READ_OPTION option = ReadOption();
    ASSERT_EQ((doubles ? s_pel->ReadXVL_Double : s_pel->ReadXVL)(xv3.c_str(), exchange.c_str(), &option), 1);
    // 7 vertices, 2 faces of 3 and 4 corners.
    EXPECT_EQ(std::filesystem::file_size(exchange), 4 + 7 * (doubles ? 24u : 12u) + 4 + 9 * 4u);
  }
}

TEST_F(PelorixLoad, EmptyMeshGivesAnEmptyScene) {
  const std::string xv3 = m_dir.Path("empty.xv3");
  EXPECT_EQ(Export(CXvlExchangeMesh{}, xv3, WriteOption()), 1);
  int result = 0;
  CXvlExchangeMesh back = Import(xv3, ReadOption(), false, &result);
  EXPECT_EQ(result, 1);
  // An empty scene imports as the two zero counts, 8 bytes.
  EXPECT_EQ(std::filesystem::file_size(m_dir.Path("import.bin")), 8u);
  EXPECT_EQ(back.VertexCount(), 0);
}

TEST_F(PelorixLoad, MaterialOnlyWithAColour) {
  const float rgb[3] = {0.25f, 0.5f, 0.1f};
  const std::string xv3 = m_dir.Path("colour.xv3");
  ASSERT_EQ(Export(TriangleAndQuad(), xv3, WriteOption(rgb)), 1);
  std::unique_ptr<ltScene> scene = ltLoadScene(xv3, ltLoadModeScene);
  ASSERT_EQ(scene->Materials().size(), 1u);
  const ltMaterial& m = scene->Materials()[0];
  EXPECT_EQ(m.name, "Material0");
  EXPECT_EQ(m.ambient, 0.2);
  EXPECT_EQ(m.shininess, 0.5);
  EXPECT_EQ(m.diffuse.r, 0.25);
  EXPECT_EQ(m.diffuse.g, 0.5);
  // 0.1f is not exactly 0.1, so the expected value is the float widened to double.
  EXPECT_EQ(m.diffuse.b, static_cast<double>(0.1f));
  EXPECT_EQ(m.specular.b, static_cast<double>(0.1f));
  EXPECT_EQ(m.emissive.r + m.emissive.g + m.emissive.b, 0.0);
  for (ltBody* body : scene->CollectBodies())
    for (const ltFace& f : body->faces) EXPECT_EQ(f.material, 0);

  // Without a colour no material is written, every face carries ltNoMaterial, and the file holds
  // no face-materials text.
  ASSERT_EQ(Export(TriangleAndQuad(), xv3, WriteOption(nullptr)), 1);
  scene = ltLoadScene(xv3, ltLoadModeScene);
  EXPECT_TRUE(scene->Materials().empty());
  for (ltBody* body : scene->CollectBodies())
    for (const ltFace& f : body->faces) EXPECT_EQ(f.material, ltNoMaterial);
  EXPECT_EQ(ReadBytes(xv3).find("face-materials"), std::string::npos);
}

TEST_F(PelorixLoad, Reduce100KeepsEverythingReduce1KeepsTheBoundary) {
  const CXvlExchangeMesh grid = QuadGrid(12);
  const std::string xv3 = m_dir.Path("reduce.xv3");
  tagXVL_WRITE_OPTION option = WriteOption();
  option.reduce = TRUE;
  option.reducePercent = 100;
  ASSERT_EQ(Export(grid, xv3, option), 1);
  // At 100 percent the faces come back unchanged.
  EXPECT_EQ(FaceMultiset(Import(xv3, ReadOption())), FaceMultiset(grid));

  option.reducePercent = 1;
  ASSERT_EQ(Export(grid, xv3, option), 1);
  const std::string first = ReadBytes(xv3);
  CXvlExchangeMesh reduced = Import(xv3, ReadOption());
  EXPECT_LT(reduced.FaceCount(), grid.FaceCount());
  std::set<std::array<double, 3>> kept = Positions(reduced);
  // At 1 percent all 52 grid points on the 12 by 12 border must survive, 13 on each side.
  for (int i = 0; i <= 12; ++i) {
    for (std::array<double, 3> p : {std::array<double, 3>{double(i), 0, 0}, {double(i), 12, 0}, {0, double(i), 0},
                                    {12, double(i), 0}})
      EXPECT_TRUE(kept.count(p)) << "boundary point " << p[0] << "," << p[1] << " was removed";
  }
  // Every triangle still faces up.
  std::vector<int32_t> f;
  for (int32_t w : reduced.faceWords) {
    if (w != -1) {
      f.push_back(w);
      continue;
    }
    ASSERT_EQ(f.size(), 3u);
    auto at = [&](int k, int c) { return reduced.coords[static_cast<size_t>(f[static_cast<size_t>(k)]) * 3 + c]; };
    // The z part of the triangle's cross product in the plane. Positive means counter-clockwise
    // seen from +z, so the triangle faces up.
    double nz = (at(1, 0) - at(0, 0)) * (at(2, 1) - at(0, 1)) - (at(1, 1) - at(0, 1)) * (at(2, 0) - at(0, 0));
    EXPECT_GT(nz, 0);
    f.clear();
  }
  // The same input gives the same file.
  ASSERT_EQ(Export(grid, xv3, option), 1);
  EXPECT_EQ(ReadBytes(xv3), first);
}

TEST_F(PelorixLoad, CurvedExportTessellatesWithoutCracks) {
  const std::string xv3 = m_dir.Path("curved.xv3");
  tagXVL_WRITE_OPTION option = WriteOption();
  option.curved = TRUE;
  ASSERT_EQ(Export(CubeCage(), xv3, option), 1);
  EXPECT_NE(ReadBytes(xv3).find("form=\"curved\""), std::string::npos);
  // Division 4 cuts each of 6 faces into 16 pieces. The vertices are 9 inside each face, 3 inside
  // each of 12 edges and the 8 corners: 54 + 36 + 8 = 98.
  CXvlExchangeMesh back = Import(xv3, ReadOption(4, 1, 0));
  EXPECT_EQ(back.FaceCount(), 6 * 16);
  EXPECT_EQ(back.VertexCount(), 6 * 9 + 12 * 3 + 8);
  for (const auto& p : Positions(CubeCage())) EXPECT_TRUE(Positions(back).count(p)) << "corner not interpolated";
  for (const auto& [edge, n] : EdgeUse(back)) EXPECT_EQ(n, 2) << "crack or fold at an edge";
}

TEST_F(PelorixLoad, ExchangeFileGoneTargetNewOrIntact) {
  const std::string xv3 = m_dir.Path("target.xv3");
  const std::string exchange = m_dir.Path("export.bin");
  WriteBytes(xv3, "old contents");
  tagXVL_WRITE_OPTION option = WriteOption();

  // A missing exchange file: nothing written.
  EXPECT_EQ(s_pel->WriteXVL(xv3.c_str(), exchange.c_str(), &option), 0);
  EXPECT_EQ(ReadBytes(xv3), "old contents");

  // A corrupt exchange file (a corner out of range).
  CXvlExchangeMesh bad = TriangleAndQuad();
  bad.faceWords[1] = 99;
  EXPECT_EQ(Export(bad, xv3, option), 0);
  EXPECT_EQ(ReadBytes(xv3), "old contents");

  // A kernel failure: curved surfaces over an edge of three faces.
  CXvlExchangeMesh fin = TriangleAndQuad();
  fin.AddVertex(0, 0, 1);
  fin.AddVertex(0, 0, -1);
  // With these two faces, edge 0-1 is used by three faces, which curved conversion refuses.
  fin.AddFace({0, 1, 7});
  fin.AddFace({1, 0, 8});
  option.curved = TRUE;
  EXPECT_EQ(Export(fin, xv3, option), 0);
  EXPECT_EQ(ReadBytes(xv3), "old contents");
  option.curved = FALSE;

  // A target that cannot be replaced (a folder): no half-written file left.
  const std::string folder = m_dir.Path("folder.xv3");
  std::filesystem::create_directory(folder);
  // A folder as the target cannot be replaced, so the call fails and the folder stays.
  EXPECT_EQ(Export(TriangleAndQuad(), folder, option), 0);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // A folder that does not exist.
  EXPECT_EQ(Export(TriangleAndQuad(), m_dir.Path("nowhere/x.xv3"), option), 0);

  // Success replaces the old file and keeps its permissions.
  ::chmod(xv3.c_str(), 0640);
  EXPECT_EQ(Export(TriangleAndQuad(), xv3, option), 1);
  EXPECT_NE(ReadBytes(xv3), "old contents");
  struct stat st {};
  ASSERT_EQ(::stat(xv3.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(m_dir.Files(), (std::vector<std::string>{"folder.xv3", "target.xv3"})) << "stray files left";
}

TEST_F(PelorixLoad, ForeignAndDamagedScenesAreNotRead) {
  const std::string exchange = m_dir.Path("import.bin");
  tagXVL_READ_OPTION option = ReadOption();
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"binary", std::string("xvl3\0\x01\x02\x03", 8)},
      {"other XML", "<?xml version=\"1.0\"?><scene><body/></scene>"},
      {"empty", ""},
  };
  // Each foreign or empty scene is refused. The exchange file is left existing and empty.
  for (const Case& c : cases) {
    const std::string xv3 = m_dir.Path("foreign.xv3");
    WriteBytes(xv3, c.bytes);
    WriteBytes(exchange, "");
    EXPECT_EQ(s_pel->ReadXVL(xv3.c_str(), exchange.c_str(), &option), 0) << c.what;
    EXPECT_TRUE(std::filesystem::exists(exchange)) << c.what;
    EXPECT_EQ(std::filesystem::file_size(exchange), 0u) << c.what;
  }
  EXPECT_EQ(s_pel->ReadXVL(m_dir.Path("missing.xv3").c_str(), exchange.c_str(), &option), 0);
  // None of these refusals shows a message.
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(PelorixLoad, TwoPlacedBodiesBecomeOneWeldedSet) {
  // Two triangles, the second moved by its node's chain (its own transform
  // first, then the outer one) so that it shares an edge with the first.
  const std::string xv3 = m_dir.Path("two.xv3");
  WriteBytes(xv3, R"(<?xml version="1.0" encoding="UTF-8"?>
<scene xmlns="urn:zelvane:xv3" version="1">
  <node name="A"><body form="polygon" points="3" faces="1">
    <points>0 0 0 1 0 0 0 1 0</points><faces>0 1 2 -1</faces></body></node>
  <node name="B">
    <transform matrix="0 -1 0 0  1 0 0 0  0 0 1 0"/>
    <transform matrix="1 0 0 1  0 1 0 0  0 0 1 0"/>
    <body form="polygon" points="3" faces="1">
      <points>0 1 0 1 0 0 1 1 0</points><faces>0 1 2 -1</faces></body></node>
</scene>
)");
  ExpectValidScene(xv3);
  CXvlExchangeMesh back = Import(xv3, ReadOption());
  EXPECT_EQ(back.FaceCount(), 2);
  // Rotated by 90 degrees, then moved by 1 in x: (0,1)->(0,0), (1,0)->(1,1), (1,1)->(0,1).
  EXPECT_EQ(back.VertexCount(), 4);
  EXPECT_EQ(Positions(back), (std::set<std::array<double, 3>>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
}

TEST_F(PelorixLoad, SceneWithoutBodies) {
  const std::string xv3 = m_dir.Path("nobody.xv3");
  WriteBytes(xv3, "<scene xmlns='urn:zelvane:xv3' version='1'><node name='empty'/></scene>");
  ExpectValidScene(xv3);
  int result = 0;
  CXvlExchangeMesh back = Import(xv3, ReadOption(), true, &result);
  EXPECT_EQ(result, 1);
  // A scene with no body imports as two zero counts, written in the double variant.
  EXPECT_EQ(ReadBytes(m_dir.Path("import.bin")), std::string(8, '\0'));
}

TEST_F(PelorixLoad, ExchangeWriteFailureIsReported) {
  const std::string xv3 = m_dir.Path("ok.xv3");
  ASSERT_EQ(Export(TriangleAndQuad(), xv3, WriteOption()), 1);
  tagXVL_READ_OPTION option = ReadOption();
  // The exchange file's folder does not exist. The call returns 0 and shows one message naming the
  // file.
  EXPECT_EQ(s_pel->ReadXVL(xv3.c_str(), m_dir.Path("nowhere/x.bin").c_str(), &option), 0);
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_NE(g_messages[0].find("x.bin"), std::string::npos) << g_messages[0];
}

TEST_F(PelorixLoad, MissingArgumentsAndStoppedKernelFail) {
  const std::string exchange = m_dir.Path("export.bin");
  const std::string xv3 = m_dir.Path("x.xv3");
  WriteMeshExchangeFile(exchange, TriangleAndQuad(), false);
  tagXVL_WRITE_OPTION w = WriteOption();
  tagXVL_READ_OPTION r = ReadOption();
  // Each null argument makes the call return 0. The exchange file is not consumed and still exists
  // afterwards.
  EXPECT_EQ(s_pel->WriteXVL(nullptr, exchange.c_str(), &w), 0);
  EXPECT_EQ(s_pel->WriteXVL(xv3.c_str(), nullptr, &w), 0);
  EXPECT_EQ(s_pel->WriteXVL(xv3.c_str(), exchange.c_str(), nullptr), 0);
  EXPECT_EQ(s_pel->ReadXVL(nullptr, exchange.c_str(), &r), 0);
  EXPECT_EQ(s_pel->ReadXVL(xv3.c_str(), nullptr, &r), 0);
  EXPECT_EQ(s_pel->ReadXVL(xv3.c_str(), exchange.c_str(), nullptr), 0);
  EXPECT_TRUE(std::filesystem::exists(exchange));

  // Once the library is stopped, the export fails and writes no scene. Starting it again lets the
  // same export succeed without any message.
  s_pel->ExitInstance();
  EXPECT_EQ(s_pel->WriteXVL(xv3.c_str(), exchange.c_str(), &w), 0);
  EXPECT_FALSE(std::filesystem::exists(xv3));
  ASSERT_EQ(s_pel->InitInstance(RecordMessage), 1);
  EXPECT_EQ(s_pel->WriteXVL(xv3.c_str(), exchange.c_str(), &w), 1);
  EXPECT_TRUE(g_messages.empty());
}
