// Renders a mesh file with the software engine into picture files, so that
// a person can look at what the engine draws.
//
//   build/bench/zv_render [options] FILE.stl|FILE.zvx OUT.png|OUT.bmp
//
//   --mode points|wire|hidden|shaded|all   render mode (all: one file per mode,
//                                           named OUT-points.png and so on)
//   --quad                                  the quad view instead of one screen
//   --size WxH                              picture size (default 800x600)
//   --unselected                            leave the objects unselected (the
//                                           editor draws those translucent)
//   --turn DEGREES                          turn every screen about Y first
//   --zoom FACTOR                           zoom in after fitting (2: twice as large)

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Preference.h"
#include "bench/MeshFile.h"
#include "glview/soft/OffscreenView.h"
#include "mesh/3DObject.h"
#include "platform/Profile.h"

namespace {

const tagPREFERENCE& Prefs() {
  static const tagPREFERENCE prefs = [] {
    PreferenceEnvironment env;
    env.isMetric = [] { return true; };
    env.defaultPrinterPage = [] { return std::optional<PrinterPageInfo>(); };
    // The defaults, as a first start of the editor has them.
    tagPREFERENCE p(env);
    CMemoryProfileStore store;
    p.Load(store, env);
    return p;
  }();
  return prefs;
}

int Usage() {
  std::fprintf(stderr,
               "usage: zv_render [--mode points|wire|hidden|shaded|all] [--quad] [--size WxH] [--unselected]\n"
               "                 [--turn DEGREES] [--zoom FACTOR] FILE.stl|FILE.zvx OUT.png|OUT.bmp\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = "all", in, out;
  bool quad = false, unselected = false;
  int width = 800, height = 600;
  float turn = 0, zoom = 1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--mode" && i + 1 < argc) {
      mode = argv[++i];
    } else if (a == "--quad") {
      quad = true;
    } else if (a == "--unselected") {
      unselected = true;
    } else if (a == "--size" && i + 1 < argc) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 2 || height < 2) return Usage();
    } else if (a == "--turn" && i + 1 < argc) {
      turn = std::strtof(argv[++i], nullptr);
    } else if (a == "--zoom" && i + 1 < argc) {
      zoom = std::strtof(argv[++i], nullptr);
    } else if (in.empty()) {
      in = a;
    } else if (out.empty()) {
      out = a;
    } else {
      return Usage();
    }
  }
  if (in.empty() || out.empty()) return Usage();

  std::unique_ptr<C3DObjManager> model = LoadMeshFile(in, Prefs());
  if (!model) {
    std::fprintf(stderr, "zv_render: cannot read %s\n", in.c_str());
    return 1;
  }
  CGLViewOffscreen view(quad);
  size_t facets = 0;
  for (C3DObject* o : model->GetObjList()) {
    o->SetSelected(!unselected);
    facets += static_cast<size_t>(o->m_pFacets->GetSize());
  }
  if (!model->CreateVertexBuffers(&view.Buffers())) {
    std::fprintf(stderr, "zv_render: cannot build the display buffers\n");
    return 1;
  }
  view.Resize(width, height);
  for (int i = 0; i < view.Screens().GetCount(); ++i) {
    IGLViewScreen* s = view.Screens().GetScreen(i);
    if (turn != 0) s->RotateY(turn);
    if (zoom != 1 && s->GetTransform() != nullptr) s->GetTransform()->ZoomBy(zoom);
  }

  struct Mode {
    const char* name;
    int value;
  };
  const Mode modes[] = {{"points", GLVS_POINTS}, {"wire", GLVS_WIRE}, {"hidden", GLVS_HIDDENLINE}, {"shaded", GLVS_SHADED}};
  const std::string base = out.substr(0, out.rfind('.'));
  const std::string ext = out.rfind('.') == std::string::npos ? ".png" : out.substr(out.rfind('.'));
  bool any = false;
  for (const Mode& m : modes) {
    if (mode != "all" && mode != m.name) continue;
    any = true;
    view.SetRenderMode(m.value);
    auto start = std::chrono::steady_clock::now();
    view.Draw();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    const std::string path = mode == "all" ? base + "-" + m.name + ext : out;
    std::string error;
    BOOL ok = EndsWithNoCase(path, ".bmp") ? RasterWriteBmp(view.Picture(), path, &error)
                                     : RasterWritePng(view.Picture(), path, &error);
    if (!ok) {
      std::fprintf(stderr, "zv_render: %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    std::printf("%s: %zu facets, %s, %.1f ms\n", path.c_str(), facets, m.name, ms);
  }
  return any ? 0 : Usage();
}
