/*
 * Imports each listed STL and then DXF test file through a file archive and prints, per file, the
 * import result, the object and facet counts and the first object's vertex count. No expectation
 * is checked: the output is only for reading.
 */
#include <gtest/gtest.h>
#include "StlDxfFixtures.h"
namespace {
class StlDxfTest : public CStlDxfTest {};
TEST_F(StlDxfTest, Explore) {
  for (const char* f : {"stl/Spider_ascii.stl","stl/Spider_binary.stl","stl/3DSMaxExport.STL","stl/Wuson.stl","stl/sphereWithHole.stl","stl/Cube_PRO2STL_ascii_crlf.stl","stl/HalfDonut_ascii_mixedcase.stl","stl/angle_block.STL","stl/two_objects_mixed_case_names.stl","stl/20mm-xyz-cube.stl","stl/example016.stl"}) {
    C3DObjManager model;
    BOOL ok = ImportFile<CImportSTL>(model, TestDataPath(f));
    // The vertex count is -1 when the import produced no object.
    printf("%s ok=%d objs=%d facets=%d verts=%d\n", f, ok, model.GetObjCount(), TotalFacets(model), model.GetObjCount() ? model.GetObjAt(0)->m_pVertices->GetSize() : -1);
  }
  for (const char* f : {"dxf/entities-3d_r11.dxf","dxf/PinkEggFromLW.dxf","dxf/3dface.dxf","dxf/uncommon.dxf","dxf/transform-insert.dxf","dxf/uc.r12a.dxf"}) {
    C3DObjManager model;
    BOOL ok = ImportFile<CImportDXF>(model, TestDataPath(f));
    printf("%s ok=%d objs=%d facets=%d verts=%d\n", f, ok, model.GetObjCount(), TotalFacets(model), model.GetObjCount() ? model.GetObjAt(0)->m_pVertices->GetSize() : -1);
  }
  // The sink is never cleared between imports, so this prints the messages of every file in import
  // order.
  for (auto& m : m_messages.m_entries) printf("msg: %s\n", m.text.c_str());
}
}  // namespace
