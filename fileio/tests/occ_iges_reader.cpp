// Reads an IGES file with OpenCASCADE and reports what it found, for the
// tests of our IGES output:
//   occ_iges_reader FILE [POINTS]
// prints "read", "loadfails", "entities", "bsplines", "filename", "unit",
// "version", "roots", "faces" and "valid" lines, one "bounds i umin umax
// vmin vmax" line per face, one "poles i nu nv" line per face on a B-spline
// surface, and for every line "i u v" of POINTS a line "value i x y z":
// face i's surface at (u, v).

#include <BRepCheck_Analyzer.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_Surface.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESData_GlobalSection.hxx>
#include <IGESData_IGESEntity.hxx>
#include <IGESData_IGESModel.hxx>
#include <Interface_CheckIterator.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <XSControl_WorkSession.hxx>
#include <gp_Pnt.hxx>

#include <cstdio>
#include <fstream>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: occ_iges_reader FILE [POINTS]\n");
    return 64;
  }
  IGESControl_Reader reader;
  const IFSelect_ReturnStatus status = reader.ReadFile(argv[1]);
  std::printf("read %d\n", status == IFSelect_RetDone ? 1 : 0);
  if (status != IFSelect_RetDone) return 1;

  const Interface_CheckIterator checks = reader.WS()->ModelCheckList();
  std::printf("loadfails %d\n", checks.IsEmpty(Standard_True) ? 0 : 1);
  if (!checks.IsEmpty(Standard_True)) checks.Print(std::cout, reader.Model(), Standard_True);

  Handle(IGESData_IGESModel) model = reader.IGESModel();
  int bsplines = 0;
  for (int i = 1; i <= model->NbEntities(); ++i)
    if (model->Entity(i)->TypeNumber() == 128) ++bsplines;
  std::printf("entities %d\nbsplines %d\n", model->NbEntities(), bsplines);
  const IGESData_GlobalSection& global = model->GlobalSection();
  std::printf("filename %s\n", global.FileName().IsNull() ? "" : global.FileName()->ToCString());
  std::printf("unit %d\nversion %d\n", global.UnitFlag(), global.IGESVersion());

  std::printf("roots %d\n", reader.TransferRoots());
  const TopoDS_Shape shape = reader.OneShape();
  std::vector<TopoDS_Face> faces;
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) faces.push_back(TopoDS::Face(e.Current()));
  std::printf("faces %zu\n", faces.size());
  std::printf("valid %d\n", !shape.IsNull() && BRepCheck_Analyzer(shape).IsValid() ? 1 : 0);
  for (size_t i = 0; i < faces.size(); ++i) {
    double u0, u1, v0, v1;
    BRepTools::UVBounds(faces[i], u0, u1, v0, v1);
    std::printf("bounds %zu %.17g %.17g %.17g %.17g\n", i, u0, u1, v0, v1);
  }
  for (size_t i = 0; i < faces.size(); ++i) {
    Handle(Geom_Surface) surface = BRep_Tool::Surface(faces[i]);
    if (auto trimmed = Handle(Geom_RectangularTrimmedSurface)::DownCast(surface)) surface = trimmed->BasisSurface();
    if (auto bspline = Handle(Geom_BSplineSurface)::DownCast(surface))
      std::printf("poles %zu %d %d\n", i, bspline->NbUPoles(), bspline->NbVPoles());
  }

  if (argc > 2) {
    std::ifstream points(argv[2]);
    size_t i;
    double u, v;
    while (points >> i >> u >> v) {
      if (i >= faces.size()) continue;
      const gp_Pnt p = BRep_Tool::Surface(faces[i])->Value(u, v);
      std::printf("value %zu %.17g %.17g %.17g\n", i, p.X(), p.Y(), p.Z());
    }
  }
  return 0;
}
