// The export-only writers: the exact bytes of VRML, 3DMF, OBJ, LightWave
// object and 3D Studio files for small models (in the "C" locale and under
// a decimal-comma locale), the fixed-point coordinate text, the 16-bit
// limits, and progress and cancel.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <iostream>
#include <limits>
#include <random>

#include "ExportFormatsFixtures.h"

namespace {

class ExportFormatsTest : public CExportFormatsTest {
 protected:
  // Writer W's bytes, checked to be the same under a decimal-comma locale.
  template <class W>
  std::string Golden(C3DObjManager& model, const std::string& title = "part") {
    const std::optional<std::string> plain = Run<W>(model, title);
    EXPECT_TRUE(plain.has_value());
    CCommaLocale comma;
    if (comma.ok()) {
      EXPECT_EQ(Run<W>(model, title), plain) << "the bytes depend on the locale";
    } else {
      std::cout << "[ note     ] no de_DE.UTF-8 locale (tools/install-deps makes it): bytes not compared under it\n";
    }
    return plain.value_or("");
  }

  // Three objects: the triangle and quad in red, then two triangles of one
  // other colour, the last moved up by its model matrix. Coordinates probe
  // the rounding of the fixed-point text.
  void ColouredModel(C3DObjManager& model) {
    AddTriangleAndQuad(model)->SetFaceColor(0x000000FF);
    AddFace(model, {{1.2345f, -1.2346f, 0.0025f}, {-0.0009f, 0.0025f, -0.0016f}, {10, 0, 0}}, 0x00804020);
    AddFace(model, {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}}, 0x00804020)->m_matrix.SetTranslate({0, 0, 1});
  }
};

TEST(Thousandths, RoundingTable) {
  struct Case {
    float value;
    bool roundProduct;
    const char* text;
  } cases[] = {
      {1.2345f, true, "1.235"},     // 1234.5 + 0.5
      {-1.2346f, true, "-1.235"},   // -1234.6 - 0.5 = -1235.1, cut toward zero
      {-0.0009f, true, "-0.001"},   // -0.9 - 0.5 cuts to -1, as 0.9 + 0.5 cuts to 1
      {-0.0004f, true, "0.000"},    // no "-0.000"
      {-0.0016f, true, "-0.002"},   //
      {-0.7f, false, "-0.700"},     // the sign before a zero integer part
      {-1.0f, true, "-1.000"},      // whole numbers stay whole below zero too
      {-2.0f, false, "-2.000"},     //
      {0.0025f, true, "0.003"},     // 2.49999994 rounds to 2.5 in single precision first
      {0.0025f, false, "0.002"},    // ... but not on the unrounded path
      {-0.0025f, true, "-0.003"},   //
      {123.0f, false, "123.000"},   //
      {5e6f, true, "5000000.000"},  // beyond 32-bit thousandths: not wrapped
      {-3e9f, false, "-3000000000.000"},
  };
  for (const Case& c : cases) {
    std::string text;
    AppendThousandths(text, ThousandthsOf(c.value, 1, c.roundProduct));
    EXPECT_EQ(text, c.text) << c.value << (c.roundProduct ? " rounded" : "");
  }
  // Rounding is symmetric: -v is written as v with a minus sign, on both
  // paths, at halves, near halves and at whole numbers.
  std::mt19937 rng(29);
  std::uniform_real_distribution<float> any(0.0f, 2000.0f);
  std::vector<float> values = {0.0005f, 0.0015f, 0.4995f, 1.0f, 7.0f, 10.0005f, 1999.9995f, 1e-7f};
  for (int i = 0; i < 2000; ++i) values.push_back(any(rng));
  for (float v : values)
    for (bool roundProduct : {true, false}) {
      std::string plus, minus;
      AppendThousandths(plus, ThousandthsOf(v, 1, roundProduct));
      AppendThousandths(minus, ThousandthsOf(-v, 1, roundProduct));
      EXPECT_EQ(minus, plus == "0.000" ? plus : "-" + plus) << v << (roundProduct ? " rounded" : "");
    }
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1e30f}) {
    EXPECT_THROW(ThousandthsOf(bad, 1, true), CExportRangeException) << bad;
    EXPECT_THROW(ThousandthsOf(bad, 1, false), CExportRangeException) << bad;
  }
}

TEST_F(ExportFormatsTest, VrmlBytesGroupFacesByColourAcrossObjects) {
  C3DObjManager model;
  ColouredModel(model);
  EXPECT_EQ(Golden<CExportVRML>(model),
            "#VRML V1.0 ascii\r\n"
            "Separator {\r\n"
            "DirectionalLight { intensity 0.7 direction 0 0 -1 }\r\n"
            "Coordinate3 {\r\n"
            "point [\r\n"
            "0.000 0.000 0.000,\r\n"
            "1.000 0.000 0.000,\r\n"
            "0.000 1.000 0.000,\r\n"
            "2.000 0.000 0.500,\r\n"
            "2.000 1.000 0.500,\r\n"
            "1.000 1.000 0.000,\r\n"
            "1.235 -1.235 0.002,\r\n"
            "-0.001 0.003 -0.002,\r\n"
            "10.000 0.000 0.000,\r\n"
            "0.000 0.000 6.000,\r\n"
            "1.000 0.000 6.000,\r\n"
            "0.000 1.000 6.000,\r\n"
            "]\r\n"
            "} #Coordinate3\r\n"
            "Material { diffuseColor 1.00 0.00 0.00 }\r\n"
            "IndexedFaceSet {\r\n"
            "coordIndex [\r\n"
            "0,1,2,-1,\r\n"
            "1,3,4,5,-1,\r\n"
            "]\r\n"
            "} #IndexedFaceSet\r\n"
            "Material { diffuseColor 0.13 0.25 0.50 }\r\n"
            "IndexedFaceSet {\r\n"
            "coordIndex [\r\n"
            "6,7,8,-1,\r\n"
            "9,10,11,-1,\r\n"
            "]\r\n"
            "} #IndexedFaceSet\r\n"
            "} #Separator\r\n");
}

TEST_F(ExportFormatsTest, ThreeDmfBytes) {
  C3DObjManager model;
  ColouredModel(model);
  EXPECT_EQ(Golden<CExport3DMF>(model),
            "3DMetafile ( 1 0 Normal Label0> )\r"
            "Container (\r"
            "\tMesh (\r"
            "\t\t12\r"
            "\t\t0.000 0.000 0.000\r"
            "\t\t1.000 0.000 0.000\r"
            "\t\t0.000 1.000 0.000\r"
            "\t\t2.000 0.000 0.500\r"
            "\t\t2.000 1.000 0.500\r"
            "\t\t1.000 1.000 0.000\r"
            "\t\t1.235 -1.235 0.002\r"
            "\t\t-0.001 0.003 -0.002\r"
            "\t\t10.000 0.000 0.000\r"
            "\t\t0.000 0.000 6.000\r"
            "\t\t1.000 0.000 6.000\r"
            "\t\t0.000 1.000 6.000\r"
            "\r"
            "\t\t4\r"
            "\t\t0\r"
            "\t\t3 0 1 2\r"
            "\t\t4 1 3 4 5\r"
            "\t\t3 6 7 8\r"
            "\t\t3 9 10 11\r"
            "\t)\r"
            ")\r");
}

TEST_F(ExportFormatsTest, VrmlWithoutFacesLeavesNoGroupToClose) {
  C3DObjManager model;
  AddPoints(model, 2);
  EXPECT_EQ(Run<CExportVRML>(model),
            "#VRML V1.0 ascii\r\nSeparator {\r\nDirectionalLight { intensity 0.7 direction 0 0 -1 }\r\n"
            "Coordinate3 {\r\npoint [\r\n0.000 0.500 -1.000,\r\n1.000 0.500 -1.000,\r\n]\r\n} #Coordinate3\r\n"
            "} #Separator\r\n");
}

TEST_F(ExportFormatsTest, ObjBytesTurnZUpToYUp) {
  C3DObjManager model;
  AddFace(model, {{1, 2, 3}, {100, 200, 300}, {3, 1, 2}});
  AddTriangleAndQuad(model);
  // (x, y, z) is written as (x, z, -y); the third value keeps the cross
  // term of the quarter turn (-200.000013).
  EXPECT_EQ(Golden<CExportOBJ>(model),
            "# part\r\n"
            "v 1.000000 3.000000 -2.000000\r\n"
            "v 100.000000 300.000000 -200.000013\r\n"
            "v 3.000000 2.000000 -1.000000\r\n"
            "v 0.000000 0.000000 -0.000000\r\n"
            "v 1.000000 0.000000 -0.000000\r\n"
            "v 0.000000 -0.000000 -1.000000\r\n"
            "v 2.000000 0.500000 -0.000000\r\n"
            "v 2.000000 0.500000 -1.000000\r\n"
            "v 1.000000 -0.000000 -1.000000\r\n"
            "\r\n"
            "f 1 2 3\r\n"
            "f 4 5 6\r\n"
            "f 5 7 8 9\r\n"
            "\r\n");
  // A line break in the title stays inside the comment.
  C3DObjManager one;
  AddFace(one, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  EXPECT_EQ(Run<CExportOBJ>(one, "a\r\nf 9 9 9").value_or("").substr(0, 16), "# a  f 9 9 9\r\nv ");
}

TEST_F(ExportFormatsTest, ObjWritesOnlyTheSelectedAreaRenumbered) {
  C3DObjManager model;
  C3DObject* skipped = AddFace(model, {{7, 7, 7}, {8, 7, 7}, {7, 8, 7}});
  skipped->SetSelected(FALSE);
  C3DObject* obj = AddTriangleAndQuad(model);
  // The quad's corners only: the triangle loses its corners 0 and 2.
  for (int i : {1, 3, 4, 5}) (*obj->m_pVertices)[i]->SetSelected(TRUE);
  CExportOBJ writer;
  tagEXPORT_OPTION option;
  option.title = "area";
  option.selectedOnly = TRUE;
  auto bytes = ExportBytes(writer, model, option);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(AsText(*bytes),
            "# area\r\n"
            "v 1.000000 0.000000 -0.000000\r\n"
            "v 2.000000 0.500000 -0.000000\r\n"
            "v 2.000000 0.500000 -1.000000\r\n"
            "v 1.000000 -0.000000 -1.000000\r\n"
            "\r\n"
            "f 1 2 3 4\r\n"
            "\r\n");
}

// The expected LightWave file of a triangle object and a quadrilateral
// object, built from the layout: sizes are written out by hand.
TEST_F(ExportFormatsTest, LightWaveBytes) {
  C3DObjManager model;
  AddFace(model, {{1000, 2000, 3000}, {0, 0, 0}, {1000, 0, 0}});
  AddFace(model, {{0, 0, 0}, {2000, 0, 0}, {2000, 1000, 0}, {0, 1000, 0}});
  // Points (x, z, y) / 1000 with the last-bit rounding of the two turns.
  const uint32_t points[7][3] = {
      {0x3f800001, 0x40400001, 0x40000001}, {0, 0, 0},
      {0x3f800000, 0, 0xb3bbbd2e},          {0, 0, 0},
      {0x40000000, 0, 0xb43bbd2e},          {0x40000000, 0xb33bbd2e, 0x3f7ffffd},
      {0x33bbbd2e, 0xb33bbd2e, 0x3f800000},
  };
  CBytes e;
  e.text("FORM").i32be(216).text("LWOB");
  e.text("PNTS").i32be(84);
  for (const auto& p : points) e.i32be(p[0]).i32be(p[1]).i32be(p[2]);
  e.text("SRFS").i32be(10).text("Surface0").field("", 2);
  // Corners last first, then surface 1.
  e.text("POLS").i32be(22).u16be(3).u16be(2).u16be(1).u16be(0).u16be(1);
  e.u16be(4).u16be(6).u16be(5).u16be(4).u16be(3).u16be(1);
  e.text("SURF").i32be(64).text("Surface0").field("", 2);
  e.text("COLR").u16be(4).u8(255).u8(255).u8(255).u8(0);
  e.text("FLAG").u16be(2).u16be(256).text("DIFF").u16be(2).u16be(256);
  e.text("VDIF").u16be(4).i32be(0x3f800000).text("TRAN").u16be(2).u16be(128);
  e.text("VTRN").u16be(4).i32be(0x3f000000);
  ASSERT_EQ(e.b.size(), 224u);
  EXPECT_EQ(Golden<CExportLWO>(model), AsText(e.b));
}

// The expected 3D Studio file of a quadrilateral and a triangle, with every
// chunk length written out by hand.
TEST_F(ExportFormatsTest, ThreeDStudioBytes) {
  C3DObjManager model;
  AddFace(model, {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}});
  C3DObject* moved = AddFace(model, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
  moved->m_matrix.SetTranslate({10, 20, 30});
  const float points[7][3] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {0, 1, 0}, {10, 20, 31}, {11, 20, 31}, {10, 21, 31}};

  auto colour = [](CBytes& e, uint16_t id, uint8_t r, uint8_t g, uint8_t b) {
    e.u16(id).i32(24).u16(0x0011).i32(9).u8(r).u8(g).u8(b).u16(0x0012).i32(9).u8(r).u8(g).u8(b);
  };
  auto percent = [](CBytes& e, uint16_t id) { e.u16(id).i32(14).u16(0x0030).i32(8).u16(0); };
  CBytes e;
  e.u16(0x4D4D).i32(503);
  e.u16(0x0002).i32(10).i32(3);
  e.u16(0x3D3D).i32(468);
  e.u16(0x3D3E).i32(10).i32(3);
  e.u16(0xAFFF).i32(197);
  e.u16(0xA000).i32(11).text("mat1").field("", 1);
  colour(e, 0xA010, 0, 0, 0);
  colour(e, 0xA020, 255, 255, 255);
  colour(e, 0xA030, 32, 255, 255);
  for (uint16_t id : {0xA040, 0xA041, 0xA050, 0xA052, 0xA053}) percent(e, id);
  e.u16(0xA100).i32(8).u16(0);
  percent(e, 0xA084);
  e.u16(0xA081).i32(6);
  e.u16(0xA087).i32(10).f32(1.0f);
  e.u16(0x1000).i32(10).f32(1.0f);
  // A twelve-character title keeps ten.
  e.u16(0x4000).i32(245).text("twelve_cha").field("", 1);
  e.u16(0x4100).i32(228);
  e.u16(0x4110).i32(92).u16(7);
  for (const auto& p : points) e.f32(p[0]).f32(p[1]).f32(p[2]);
  e.u16(0x4160).i32(54);
  for (float f : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}) e.f32(f);
  e.u16(0x4165).i32(7).u8(0);
  e.u16(0x4120).i32(69).u16(3);
  e.u16(0).u16(1).u16(2).u16(6).u16(2).u16(3).u16(0).u16(6);  // the quad's halves
  e.u16(4).u16(5).u16(6).u16(7);                                   // the triangle
  e.u16(0x4130).i32(19).text("mat1").field("", 1).u16(3).u16(0).u16(1).u16(2);
  e.u16(0x4150).i32(18).field("", 12);
  e.u16(0xB000).i32(19).u16(0xB00A).i32(13).u8(5).u8(0).u8(0).u8(30).field("", 3);
  ASSERT_EQ(e.b.size(), 503u);
  EXPECT_EQ(Golden<CExport3DS>(model, "twelve_chars"), AsText(e.b));
}

TEST(ThreeDStudioName, CutToTenBytesOnACharacterBoundary) {
  EXPECT_EQ(CExport3DS::ObjectName(""), "Obj_000001");
  EXPECT_EQ(CExport3DS::ObjectName("short"), "short");
  EXPECT_EQ(CExport3DS::ObjectName("0123456789"), "0123456789");
  EXPECT_EQ(CExport3DS::ObjectName("0123456789abc"), "0123456789");
  // "Würfel-Maß": the ß (two bytes) would straddle byte 10.
  EXPECT_EQ(CExport3DS::ObjectName("W\xC3\xBCrfel-Ma\xC3\x9F"), "W\xC3\xBCrfel-Ma");
}

// Counts that fit the 16-bit fields are written; one more is refused and
// nothing is written: too many polygons with message 171, too many
// vertices (a point cloud has no polygon) with a message of their own.
TEST_F(ExportFormatsTest, SixteenBitLimits) {
  // A 183 x 183 grid: 33,489 vertices and room for 66,248 triangles.
  constexpr int kGrid = 183, kGridVertices = kGrid * kGrid;
  const char* const polygons = "Cannot output because the number of polygons exceeds 65,536.";
  struct Case {
    const char* what;
    bool lightWave;  // else 3D Studio
    int facets;
    bool quads;
    int vertices;
    bool written;
    const char* message;
  } cases[] = {
      {"LightWave: 65,536 polygons", true, 65536, false, kGridVertices, true, ""},
      {"LightWave: 65,537 polygons", true, 65537, false, kGridVertices, false, polygons},
      {"LightWave: 65,536 vertices", true, 1, false, 65536, true, ""},
      {"LightWave: 65,537 vertices", true, 1, false, 65537, false,
       "Cannot output because the number of vertices exceeds 65,536."},
      {"LightWave: 65,537 points without polygons", true, 0, false, 65537, false,
       "Cannot output because the number of vertices exceeds 65,536."},
      {"3D Studio: 65,535 triangles", false, 65535, false, kGridVertices, true, ""},
      {"3D Studio: 65,536 triangles", false, 65536, false, kGridVertices, false, polygons},
      {"3D Studio: 32,769 quadrilaterals", false, 32769, true, kGridVertices, false, polygons},
      {"3D Studio: 65,535 vertices", false, 1, false, 65535, true, ""},
      {"3D Studio: 65,536 vertices", false, 1, false, 65536, false,
       "Cannot output because the number of vertices exceeds 65,535."},
  };
  for (const Case& c : cases) {
    C3DObjManager model;
    AddFlatGrid(model, kGrid, kGrid, c.facets, c.quads, c.vertices - kGridVertices);
    m_messages.m_entries.clear();
    const std::optional<std::string> bytes = c.lightWave ? Run<CExportLWO>(model) : Run<CExport3DS>(model);
    EXPECT_EQ(bytes.has_value(), c.written) << c.what;
    if (c.written) {
      EXPECT_TRUE(m_messages.m_entries.empty()) << c.what;
      continue;
    }
    ASSERT_EQ(m_messages.m_entries.size(), 1u) << c.what;
    EXPECT_EQ(m_messages.m_entries[0].text, c.message) << c.what;
    EXPECT_EQ(m_messages.m_entries[0].type, static_cast<UINT>(MB_ICONWARNING));
  }
}

// VRML and 3DMF step the progress once per vertex and facet and stop when
// the user cancels; the others take no steps.
TEST_F(ExportFormatsTest, ProgressAndCancel) {
  struct Case {
    const char* what;
    std::optional<std::string> (ExportFormatsTest::*run)(C3DObjManager&, const std::string&);
    bool steps;
  } cases[] = {
      {"VRML", &ExportFormatsTest::Run<CExportVRML>, true},
      {"3DMF", &ExportFormatsTest::Run<CExport3DMF>, true},
      {"OBJ", &ExportFormatsTest::Run<CExportOBJ>, false},
      {"LightWave", &ExportFormatsTest::Run<CExportLWO>, false},
      {"3D Studio", &ExportFormatsTest::Run<CExport3DS>, false},
  };
  C3DObjManager model;
  AddTriangleAndQuad(model);  // 6 vertices and 2 facets
  for (const Case& c : cases) {
    CCountingProgressSink sink;
    CScopedProgressSink scope(&sink);
    EXPECT_TRUE((this->*c.run)(model, "p").has_value()) << c.what;
    EXPECT_EQ(sink.upper, 8) << c.what;
    EXPECT_EQ(sink.last, c.steps ? 8 : -1) << c.what;

    CCountingProgressSink cancelling;
    cancelling.cancelAfter = 3;
    CScopedProgressSink cancelScope(&cancelling);
    EXPECT_EQ((this->*c.run)(model, "p").has_value(), !c.steps) << c.what;
  }
}

}  // namespace
