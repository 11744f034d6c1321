// XVL export and import through the library's two conversions: fake
// conversions that capture what the editor hands over and reply with
// prepared exchange files, and the built library end to end.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "FileioFixtures.h"
#include "base/FileHelpers.h"
#include "fileio/PelorixIf.h"
#include "fileio/Xvl3.h"
#include "platform/StringTable.h"
#include "platform/TempFiles.h"

namespace {

// The fake library's side: what it was handed, and what it answers.
struct FakeLibrary {
  // Counts calls to either fake, so a test can tell whether the library was reached at all.
  int calls = 0;
  std::string xvlPath, exchangePath;
  // Read from the exchange file while the write call is running, before the fake may delete it, so
  // the test still sees the exported mesh.
  std::vector<uint8_t> exchange;  // the bytes handed over
  tagXVL_WRITE_OPTION writeOption{};
  // Filled only when the option carries a colour pointer, so an empty value shows that no colour
  // went along.
  std::optional<std::array<float, 3>> rgb;
  tagXVL_READ_OPTION readOption{};

  // Returned by both fakes; the tests use 1 for success and 0 for a library failure.
  int32_t result = 1;
  // Setting this false leaves the file behind, which checks that the exporter removes it itself.
  bool removesExchange = true;  // as the library does after an export
  std::vector<uint8_t> reply;   // the exchange file of an import
};
// The fakes are plain functions matching the library's entry types, so they reach the current
// test's state through this pointer, set in SetUp and cleared in TearDown.
FakeLibrary* g_fake = nullptr;

int32_t FakeWriteXVL(const char* xvlPath, const char* exchangePath, const tagXVL_WRITE_OPTION* option) {
  ++g_fake->calls;
  g_fake->xvlPath = xvlPath;
  g_fake->exchangePath = exchangePath;
  // Must come before the removal below, which would leave nothing to read.
  g_fake->exchange = ReadAll(exchangePath);
  g_fake->writeOption = *option;
  if (option->rgb != nullptr) g_fake->rgb = std::array<float, 3>{option->rgb[0], option->rgb[1], option->rgb[2]};
  if (g_fake->removesExchange) std::filesystem::remove(exchangePath);
  return g_fake->result;
}

int32_t FakeReadXVL(const char* xvlPath, const char* exchangePath, const tagXVL_READ_OPTION* option) {
  ++g_fake->calls;
  g_fake->xvlPath = xvlPath;
  g_fake->exchangePath = exchangePath;
  g_fake->readOption = *option;
  // Puts the prepared reply where the importer will read it once this call returns.
  WriteAll(exchangePath, g_fake->reply);
  return g_fake->result;
}

using Corners = std::vector<std::array<float, 3>>;

// Each facet as its world corners, started at the smallest corner so that
// the same loop compares equal whatever corner it starts at.
std::multiset<Corners> FacetLoops(C3DObjManager& model, bool selectedOnly = false) {
  // A multiset, because facet order is ignored but a loop that occurs twice must still count
  // twice.
  std::multiset<Corners> loops;
  for (const C3DObject* object : model.GetObjList()) {
    if (selectedOnly && !object->IsSelected()) continue;
    for (const CFacet* f : *object->m_pFacets) {
      Corners c;
      for (int i = 0; i < f->GetCount(); ++i) {
        // World positions include the object's matrix, so a moved object compares by where it is
        // placed, not by its stored coordinates.
        const TVECTOR p = CExport::WorldPosition(object, f->GetVertex(i));
        c.push_back({p.x, p.y, p.z});
      }
      // Arrays compare lexicographically, so corners (1,0,0),(0,0,0),(0,1,0) become
      // (0,0,0),(0,1,0),(1,0,0); direction is kept, so a reversed loop still differs.
      std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
      loops.insert(c);
    }
  }
  return loops;
}

class Xvl3Test : public CFileioTest {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the writable buffer of m_base is
    // handed over.
    m_base = ::testing::TempDir() + "xvl3-XXXXXX";
    ASSERT_NE(::mkdtemp(m_base.data()), nullptr);
    // Moves the private temporary folder inside m_base, so TearDown's remove_all takes every
    // exchange file with it.
    SetTempBaseFolderForTesting(m_base);
    m_tempFolder = GetPrivateTempFolder();
    ASSERT_FALSE(m_tempFolder.empty());
    g_fake = &m_fake;
  }
  void TearDown() override {
    g_fake = nullptr;
    SetTempBaseFolderForTesting("");
    std::filesystem::remove_all(m_base);
  }

  // Exchange files left in the private temporary folder.
  std::vector<std::string> ExchangeFilesLeft() const {
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(m_tempFolder)) {
      const std::string name = e.path().filename();
      // A prefix test: rfind starting at position 0 can only match at the start of the name.
      if (name.rfind("zel", 0) == 0) left.push_back(name);
    }
    return left;
  }

  BOOL Export(C3DObjManager& model, const tagEXPORT_OPTION& option, PFN_WriteXVL writeXvl = FakeWriteXVL) {
    // Collects the messages in m_messages only while this scope lives.
    CScopedMessageSink scope(&m_messages);
    CExportXvl3 exporter(writeXvl);
    // The writer defaults to the fake; the end-to-end test passes the built library's entry
    // instead.
    return exporter.ExportThroughDll(m_xvlPath, &model, option);
  }
  BOOL Import(C3DObjManager& model, PFN_ReadXVL readXvl = FakeReadXVL) {
    CScopedMessageSink scope(&m_messages);
    CImportXvl3 importer(m_prefs, readXvl);
    return importer.ImportThroughDll(m_xvlPath, &model, m_importOption);
  }
  static tagEXPORT_OPTION ExportOption(BOOL selectedOnly) {
    tagEXPORT_OPTION option;
    option.selectedOnly = selectedOnly;
    option.scale = 1000000;
    option.formatFlag = 1;
    option.reducePercent = 50;
    return option;
  }
  // The one message of a failure names the XVL file.
  void ExpectOneFailureNamingTheFile(UINT textId) {
    // An ASSERT failure returns from this helper only; clearing the messages lets the next loop
    // case start empty.
    ASSERT_EQ(m_messages.m_entries.size(), 1u);
    // Position 0 means the message begins with the formatted failure text naming the XVL file.
    EXPECT_EQ(m_messages.m_entries[0].text.rfind(FormatStringId(textId, {m_xvlPath}), 0), 0u)
        << m_messages.m_entries[0].text;
    m_messages.m_entries.clear();
  }

  std::string m_base, m_tempFolder;
  // The name has two dots; the import test expects the object to be named "part.v2", with only the
  // last extension dropped.
  std::string m_xvlPath = ::testing::TempDir() + "part.v2.xv3";
  FakeLibrary m_fake;
  // Distinct values, so each can be checked to arrive in the library's read option.
  tagIMPORT_OPTION m_importOption = [] {
    tagIMPORT_OPTION o;
    o.foreColor = 0x00102030;
    o.faceColor = 0x00405060;
    o.divide = 6;
    o.tessellate = 3;
    o.tolerance = 0.25;
    return o;
  }();
};

// ---- export ------------------------------------------------------------

TEST_F(Xvl3Test, ExportHandsOverTheMeshAndTheOptions) {
  C3DObjManager model;
  C3DObject* obj = AddTriangleAndQuad(model);
  obj->SetFaceColor(RGB(255, 51, 0));
  tagEXPORT_OPTION option = ExportOption(FALSE);
  option.curved = TRUE;
  option.reduce = TRUE;
  option.reducePercent = 37;
  ASSERT_TRUE(Export(model, option));

  CBytes expected;
  // Layout: vertex count, three floats per vertex, word count, then corner numbers with -1 ending
  // each face; 4 + 5 is a triangle and a quad, each with its end word.
  expected.i32(6);
  for (float c : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 2.f, 0.f, .5f, 2.f, 1.f, .5f, 1.f, 1.f, 0.f})
    expected.f32(c);
  expected.i32(4 + 5);
  for (int w : {0, 1, 2, -1, 1, 3, 4, 5, -1}) expected.i32(w);
  EXPECT_EQ(m_fake.exchange, expected.b);

  EXPECT_EQ(m_fake.xvlPath, m_xvlPath);
  EXPECT_EQ(GetFolderPart(m_fake.exchangePath), m_tempFolder);
  EXPECT_EQ(GetFileNamePart(m_fake.exchangePath).rfind("zel", 0), 0u);
  EXPECT_EQ(m_fake.writeOption.curved, TRUE);
  EXPECT_EQ(m_fake.writeOption.formatFlag, 1);
  EXPECT_EQ(m_fake.writeOption.reduce, TRUE);
  EXPECT_EQ(m_fake.writeOption.reducePercent, 37);
  ASSERT_TRUE(m_fake.rgb.has_value());
  // Each channel is scaled by 1/255, so 255 gives 1 and 51 gives 0.2.
  EXPECT_EQ(*m_fake.rgb, (std::array<float, 3>{255 * (1.0f / 255), 51 * (1.0f / 255), 0.0f}));
  EXPECT_TRUE(ExchangeFilesLeft().empty());
  EXPECT_TRUE(m_messages.m_entries.empty());
}

TEST_F(Xvl3Test, ExportWritesWhatIsChosenWherePlaced) {
  // Two objects; the second moved by (10, 0, 0) and coloured apart.
  auto build = [this](C3DObjManager& model) {
    C3DObject* first = AddTriangleAndQuad(model, "first");
    C3DObject* second = AddTriangleAndQuad(model, "second");
    // The exporter must write this object's vertices at x + 10.
    second->m_matrix.SetTranslate({10, 0, 0});
    second->SetFaceColor(RGB(0, 0, 255));
    return std::pair{first, second};
  };
  struct Case {
    const char* what;
    BOOL selectedOnly;
    std::function<void(C3DObject*, C3DObject*)> select;
    int n;
    std::vector<int32_t> words;
    int source;   // the object whose colour goes along, -1: none
    int movedAt;  // where the moved object's first vertex is written, -1: not
  } cases[] = {
      {"everything, numbered across the objects", FALSE, [](C3DObject*, C3DObject*) {}, 12,
       {0, 1, 2, -1, 1, 3, 4, 5, -1, 6, 7, 8, -1, 7, 9, 10, 11, -1}, 0, 6},
      {"the selected object only", TRUE, [](C3DObject* a, C3DObject*) { a->SetSelected(FALSE); }, 6,
       {0, 1, 2, -1, 1, 3, 4, 5, -1}, 1, 0},
      {"nothing selected", TRUE,
       [](C3DObject* a, C3DObject* b) {
         a->SetSelected(FALSE);
         b->SetSelected(FALSE);
       },
       0, {}, -1, -1},
      {"a selected area: its vertices and whole facets", TRUE,
       [](C3DObject* a, C3DObject*) {
         // Only the first object's triangle lies wholly inside vertices 0 to 3, so its quad is
         // left out; the second object, still selected, follows from vertex 4.
         for (int i : {0, 1, 2, 3}) a->m_pVertices->GetAt(i)->SetSelected(TRUE);
       },
       10, {0, 1, 2, -1, 4, 5, 6, -1, 5, 7, 8, 9, -1}, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    C3DObjManager model;
    auto [first, second] = build(model);
    c.select(first, second);
    // A fresh fake per case, so nothing captured before carries over.
    m_fake = FakeLibrary();
    ASSERT_TRUE(Export(model, ExportOption(c.selectedOnly)));
    CMemFile file(m_fake.exchange);
    CArchive ar(&file, CArchive::load);
    int32_t n = 0, k = 0;
    ar >> n;
    std::vector<float> xs;
    for (int i = 0; i < n * 3; ++i) {
      float v;
      ar >> v;
      // Keeps only every third float, the x coordinate, to find the moved object's vertex.
      if (i % 3 == 0) xs.push_back(v);
    }
    ar >> k;
    std::vector<int32_t> words(static_cast<size_t>(k));
    for (int32_t& w : words) ar >> w;
    EXPECT_EQ(n, c.n);
    EXPECT_EQ(words, c.words);
    // Any bytes after the last face would mean the counts and the content disagree.
    EXPECT_EQ(file.GetPosition(), file.GetLength()) << "bytes after the faces";
    // The second object's vertices are written where it was moved to.
    if (c.movedAt >= 0) {
      EXPECT_EQ(xs[static_cast<size_t>(c.movedAt)], 10.0f);
    }
    // A colour goes along exactly when some object was exported.
    ASSERT_EQ(m_fake.rgb.has_value(), c.source >= 0);
    if (c.source >= 0) {
      tagGLVIEW_MATERIAL m;
      ASSERT_TRUE(model.GetObjAt(c.source)->GetMaterial(m));
      EXPECT_EQ(*m_fake.rgb, (std::array<float, 3>{m.diffuse[0], m.diffuse[1], m.diffuse[2]}));
    }
  }
  // The vertices keep their own numbers.
  C3DObjManager model;
  auto [first, second] = build(model);
  // Numbers outside the exported range; the export must leave each vertex's own index as it was.
  for (int i = 0; i < 6; ++i) second->m_pVertices->GetAt(i)->index = 40 + i;
  ASSERT_TRUE(Export(model, ExportOption(FALSE)));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(second->m_pVertices->GetAt(i)->index, 40 + i);
}

TEST_F(Xvl3Test, NoExchangeFileIsLeftAfterAnyExport) {
  C3DObjManager model;
  // Forty objects of 108 bytes each plus the two counts make 4328 bytes, well past the 512-byte
  // limit of the last case.
  for (int i = 0; i < 40; ++i) AddTriangleAndQuad(model);
  struct Case {
    const char* what;
    int32_t result;
    bool removes;
    rlim_t sizeLimit;  // 0: none
    bool libraryRuns;
  } cases[] = {
      {"success", 1, true, 0, true},
      {"the library fails and leaves the file", 0, false, 0, true},
      {"the library succeeds and leaves the file", 1, false, 0, true},
      {"the exchange file cannot be written", 1, true, 512, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    m_fake = FakeLibrary();
    m_fake.result = c.result;
    m_fake.removesExchange = c.removes;
    BOOL ok;
    {
      // Kept inside the block, so the limit ends before the checks that read the temporary folder.
      std::optional<CFileSizeLimit> limit;
      if (c.sizeLimit != 0) limit.emplace(c.sizeLimit);
      ok = Export(model, ExportOption(FALSE));
    }
    // Success needs both a library call and a result of 1; a file that can't be written fails
    // before any call.
    EXPECT_EQ(ok, c.libraryRuns && c.result == 1);
    EXPECT_EQ(m_fake.calls, c.libraryRuns ? 1 : 0);
    // Holds even when the fake leaves the file, so the exporter deletes it whatever the library
    // does.
    EXPECT_TRUE(ExchangeFilesLeft().empty());
    if (ok) {
      EXPECT_TRUE(m_messages.m_entries.empty());
    } else {
      ExpectOneFailureNamingTheFile(IDS_XVL_EXPORT_FAILED);
    }
  }
  // No temporary folder at all: nothing runs, and the user hears of it.
  SetTempBaseFolderForTesting(m_base + "/missing");
  m_fake = FakeLibrary();
  EXPECT_FALSE(Export(model, ExportOption(FALSE)));
  EXPECT_EQ(m_fake.calls, 0);
  ASSERT_FALSE(m_messages.m_entries.empty());
  // Only the last message is checked for the path; more than one message may be recorded here.
  EXPECT_NE(m_messages.m_entries.back().text.find(m_xvlPath), std::string::npos);
}

// ---- import ------------------------------------------------------------

// A reply: seven vertices, then the faces.
CBytes Reply(std::initializer_list<std::initializer_list<int32_t>> faces, int32_t faceCount = -1) {
  CBytes b;
  b.i32(7);
  // Seven points, so valid corners run from 0 to 6 and 7 is the first out of range.
  const float points[7][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {-1, 0.5f, 0}, {0, 0, 1}, {5, 5, 5}};
  for (const auto& p : points) b.f32(p[0]).f32(p[1]).f32(p[2]);
  // An explicit count lets a reply announce more faces than it contains.
  b.i32(faceCount >= 0 ? faceCount : static_cast<int32_t>(faces.size()));
  for (const auto& face : faces) {
    for (int32_t w : face) b.i32(w);
    b.i32(-1);
  }
  return b;
}

TEST_F(Xvl3Test, ImportBuildsOneNamedObjectAndSplitsLargeFaces) {
  C3DObjManager model;
  AddTriangleAndQuad(model, "before");
  // A triangle, a quad, a pentagon and a face of two corners.
  m_fake.reply = Reply({{0, 1, 5}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {1, 2}}).b;
  ASSERT_TRUE(Import(model));
  EXPECT_TRUE(m_messages.m_entries.empty());
  EXPECT_EQ(m_fake.xvlPath, m_xvlPath);
  EXPECT_EQ(m_fake.readOption.divide, 6);
  EXPECT_EQ(m_fake.readOption.tessellate, 3);
  EXPECT_EQ(m_fake.readOption.tolerance, 0.25);
  EXPECT_TRUE(ExchangeFilesLeft().empty());

  ASSERT_EQ(model.GetObjCount(), 2);
  C3DObject* obj = model.GetObjAt(1);
  EXPECT_EQ(obj->m_name.name, "part.v2");
  EXPECT_EQ(obj->GetForeColor(), 0x00102030u);
  EXPECT_EQ(obj->GetFaceColor(), 0x00405060u);
  ASSERT_EQ(obj->m_pVertices->GetSize(), 7);
  // Each imported vertex is numbered by its place in the reply.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(obj->m_pVertices->GetAt(i)->index, i);

  std::vector<std::vector<int>> facets;
  for (const CFacet* f : *obj->m_pFacets) {
    std::vector<int> c;
    for (int i = 0; i < f->GetCount(); ++i) c.push_back(f->GetVertex(i)->index);
    facets.push_back(c);
  }
  // The pentagon becomes a fan of three triangles, nothing of it lost.
  EXPECT_EQ(facets, (std::vector<std::vector<int>>{{0, 1, 5}, {0, 1, 2, 3}, {0, 1, 2}, {0, 2, 3}, {0, 3, 4}}));
}

TEST_F(Xvl3Test, BadRepliesAddNothingAndSaySo) {
  struct Case {
    const char* what;
    std::vector<uint8_t> reply;
    int32_t result;
  } cases[] = {
      {"the library fails", Reply({{0, 1, 2}}).b, 0},
      {"a corner beyond the vertices", Reply({{0, 1, 2}, {0, 7, 2}}).b, 1},
      {"a negative corner", Reply({{0, -2, 2}}).b, 1},
      {"more faces announced than written", Reply({{0, 1, 2}}, 2).b, 1},
      {"a last face without its end", [] {
         auto b = Reply({{0, 1, 2}}).b;
         // Cuts off the final -1 word of four bytes.
         b.resize(b.size() - 4);
         return b;
       }(), 1},
      {"cut inside the vertices", [] {
         auto b = Reply({{0, 1, 2}}).b;
         // The count plus three whole 12-byte vertices, then 2 bytes, so the file ends inside the
         // fourth vertex.
         b.resize(4 + 12 * 3 + 2);
         return b;
       }(), 1},
      {"a vertex count beyond the file", CBytes().i32(0x7FFFFFFF).f32(1).b, 1},
      {"a negative face count", CBytes().i32(0).i32(-1).b, 1},
      {"an empty file", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    C3DObjManager model;
    AddTriangleAndQuad(model, "before");
    m_fake = FakeLibrary();
    m_fake.reply = c.reply;
    m_fake.result = c.result;
    EXPECT_FALSE(Import(model));
    // A failed import leaves the existing object alone and adds none.
    EXPECT_EQ(model.GetObjCount(), 1);
    EXPECT_TRUE(ExchangeFilesLeft().empty());
    ExpectOneFailureNamingTheFile(IDS_XVL_IMPORT_FAILED);
  }
}

TEST_F(Xvl3Test, AFileWithoutBodiesAddsNothing) {
  C3DObjManager model;
  // Zero vertices and zero faces: a success that adds no object and no message.
  m_fake.reply = CBytes().i32(0).i32(0).b;
  EXPECT_TRUE(Import(model));
  EXPECT_EQ(model.GetObjCount(), 0);
  EXPECT_TRUE(m_messages.m_entries.empty());
  EXPECT_TRUE(ExchangeFilesLeft().empty());
}

// ---- the built library ---------------------------------------------------

TEST_F(Xvl3Test, EndToEndThroughTheBuiltLibrary) {
  CScopedMessageSink scope(&m_messages);
  // Loads the library built at ZV_PELORIX_PATH; its WriteXVL and ReadXVL entries replace the
  // fakes.
  CPelorixIf pelorix(ZV_PELORIX_PATH);
  m_xvlPath = m_base + "/scene.xv3";

  // A grid of quads and triangles, one object moved and one left out.
  C3DObjManager model;
  for (int k = 0; k < 3; ++k) {
    C3DObject* obj = NewObject(model, "grid");
    CVertexPtrArray& v = *obj->m_pVertices;
    // A 5 by 5 grid; z is (x*y) % 3 * 0.125, so the surface is not flat.
    for (int y = 0; y <= 4; ++y)
      for (int x = 0; x <= 4; ++x) v.AddNewVertex({x * 0.5f, y * 0.25f, (x * y) % 3 * 0.125f});
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) {
        // A cell's corners: y*5+x, one to the right, diagonally up-right (+6) and up (+5); at x=0,
        // y=0 that is 0, 1, 6, 5.
        CVertex* a = v[y * 5 + x];
        CVertex* b = v[y * 5 + x + 1];
        CVertex* c = v[y * 5 + x + 6];
        CVertex* d = v[y * 5 + x + 5];
        // Cells alternate like a checkerboard between one quad and two triangles split along a-c.
        if ((x + y) % 2 == 0) {
          obj->m_pFacets->AddFacet(a, b, c, d);
        } else {
          obj->m_pFacets->AddFacet(a, b, c, nullptr);
          obj->m_pFacets->AddFacet(a, c, d, nullptr);
        }
      }
    // The objects sit at x offsets 0, 3 and 6.
    obj->m_matrix.SetTranslate({static_cast<float>(k) * 3, 0, 0});
  }
  // With selected-only export, only the first two grids go to the file.
  model.GetObjAt(2)->SetSelected(FALSE);
  ASSERT_TRUE(Export(model, ExportOption(TRUE), pelorix.WriteXVL));
  EXPECT_TRUE(ExchangeFilesLeft().empty());

  C3DObjManager back;
  // These read options are set so that the comparison below can expect the written facets back as
  // they were.
  m_importOption.divide = 1;
  m_importOption.tessellate = 1;
  m_importOption.tolerance = 0;
  ASSERT_TRUE(Import(back, pelorix.ReadXVL));
  EXPECT_TRUE(ExchangeFilesLeft().empty());
  EXPECT_TRUE(m_messages.m_entries.empty());
  ASSERT_EQ(back.GetObjCount(), 1);
  // The object is named after scene.xv3 without its extension.
  EXPECT_EQ(back.GetObjAt(0)->m_name.name, "scene");

  // The read-back loops, in world positions, must equal those of the two exported objects.
  EXPECT_EQ(FacetLoops(back), FacetLoops(model, true));

  // A file that is not there.
  m_xvlPath = m_base + "/missing.xv3";
  // A missing file fails with one message, and the object read before stays the only one.
  EXPECT_FALSE(Import(back, pelorix.ReadXVL));
  EXPECT_EQ(back.GetObjCount(), 1);
  ExpectOneFailureNamingTheFile(IDS_XVL_IMPORT_FAILED);
  EXPECT_TRUE(ExchangeFilesLeft().empty());
}

}  // namespace
