// Kernel state, geometry helpers, scenes and materials.
#include "Kernel.h"

#include <libxml/parser.h>

#include <cmath>
#include <cstring>

#include "KernelInternal.h"

namespace {

// Process-wide state shared by every function here. The module pointers are only borrowed from
// their registrar, and current is whatever ltSetCurrentScene last recorded.
struct KernelState {
  bool started = false;
  ltGeometryModule* geometry = nullptr;
  ltSurfaceModule* surface = nullptr;
  ltXv3FileModule* fileModule = nullptr;
  ltScene* current = nullptr;
  ltFault fault = ltFault::none;
};

KernelState& State() {
  // A function-local static, so the state exists from its first use.
  static KernelState state;
  return state;
}

// A test fault fires once: when it matches, it is cleared and the caller reports failure.
bool TakeFault(ltFault f) {
  if (State().fault != f) return false;
  State().fault = ltFault::none;
  return true;
}

const char kNotice[] =
    "Zelvane scene kernel\n"
    "Scenes are saved and loaded in Zelvane's own XML scene format (.xv3).\n"
    "XVL files written by other programs are not read.\n"
    "\xC2\xA9 2026 The Zelvane developers";

}  // namespace

// ---- Lifecycle ------------------------------------------------------------

int ltStartup() {
  if (TakeFault(ltFault::startup)) return 1;
  xmlInitParser();
  State().started = true;
  return 0;
}

int ltRegisterModules(ltGeometryModule* geometry, ltSurfaceModule* surface) {
  if (TakeFault(ltFault::modules)) return 1;
  // Modules are accepted only after ltStartup and never as null pointers.
  if (!State().started || !geometry || !surface) return 1;
  State().geometry = geometry;
  State().surface = surface;
  return 0;
}

int ltRegisterFileModule(ltXv3FileModule* fileModule) {
  if (TakeFault(ltFault::fileModule)) return 1;
  if (!State().started || !fileModule) return 1;
  State().fileModule = fileModule;
  return 0;
}

void ltReleaseModules() {
  State().geometry = nullptr;
  State().surface = nullptr;
  State().fileModule = nullptr;
}

// Shutdown forgets the current scene without deleting it.
void ltShutdown() {
  ltReleaseModules();
  State().current = nullptr;
  State().started = false;
}

bool ltIsStarted() { return State().started; }

const char* ltNoticeText() { return kNotice; }

void ltSetFaultForTesting(ltFault fault) { State().fault = fault; }

bool ltTakeSaveFault() { return TakeFault(ltFault::saveWrite); }

void ltRequireModule(const char* which) {
  const KernelState& s = State();
  if (!s.started) throw ltErrFatal("the kernel is not started");
  // Each name must match exactly; an unknown name counts as absent and throws.
  bool present = (!std::strcmp(which, "geometry") && s.geometry) || (!std::strcmp(which, "surface") && s.surface) ||
                 (!std::strcmp(which, "xv3") && s.fileModule);
  if (!present) throw ltErrFatal(std::string("the kernel's ") + which + " module is not registered");
}

int ltXv3FileModule::SetCharacterSet(const char* name) {
  if (!name) return 1;
  // Any other name returns 1 and leaves the character set unchanged.
  static const char* const known[] = {"Shift-JIS", "UTF-8"};
  for (const char* k : known) {
    if (!std::strcmp(name, k)) {
      m_charset = name;
      return 0;
    }
  }
  return 1;
}

// ---- Geometry -------------------------------------------------------------

double Length(const ltVec3& v) { return std::sqrt(Dot(v, v)); }

ltVec3 Normalized(const ltVec3& v) {
  double len = Length(v);
  // A zero, infinite or NaN length gives the zero vector instead of a division by it.
  return len > 0 && std::isfinite(len) ? v * (1.0 / len) : ltVec3{};
}

bool IsFinite(const ltVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Matrices are 3x4 row-major with an implicit last row 0 0 0 1. The product adds this matrix's
// translation once and passes o's translation through this 3x3 part, so (this * o) applied to p
// equals this applied to (o applied to p).
ltMatrix ltMatrix::operator*(const ltMatrix& o) const {
  ltMatrix r;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) {
      double s = j == 3 ? m[i * 4 + 3] : 0.0;
      for (int k = 0; k < 3; ++k) s += m[i * 4 + k] * o.m[k * 4 + j];
      r.m[i * 4 + j] = s;
    }
  }
  return r;
}

ltVec3 ltMatrix::Apply(const ltVec3& p) const {
  return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
          m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

namespace {
double Det3(const std::array<double, 12>& m) {
  return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) + m[2] * (m[4] * m[9] - m[5] * m[8]);
}
}  // namespace

bool ltMatrix::IsInvertible() const {
  for (double v : m)
    if (!std::isfinite(v)) return false;
  double d = Det3(m);
  // The determinant of the 3x3 part must be nonzero and its reciprocal finite; for example, a
  // determinant of 1e-320 is nonzero, but 1/d overflows to infinity.
  return std::isfinite(d) && d != 0.0 && std::isfinite(1.0 / d);
}

ltMatrix ltMatrix::Inverse() const {
  if (!IsInvertible()) throw ltErrInvalid("the placement cannot be inverted");
  const double inv = 1.0 / Det3(m);
  ltMatrix r;
  auto a = [&](int i, int j) { return m[i * 4 + j]; };
  // The 3x3 part by cofactors, then the translation moved back.
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Cyclic row and column indices give each cofactor with its sign already included, so entry
      // (i, j) is the cofactor of element (j, i), divided by the determinant.
      int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
      r.m[i * 4 + j] = (a(r0, c0) * a(r1, c1) - a(r0, c1) * a(r1, c0)) * inv;
    }
  }
  for (int i = 0; i < 3; ++i)
    r.m[i * 4 + 3] = -(r.m[i * 4] * m[3] + r.m[i * 4 + 1] * m[7] + r.m[i * 4 + 2] * m[11]);
  return r;
}

// ---- Materials ------------------------------------------------------------

ltMaterial ltCreateMaterial(const std::string& name, double ambient, double shininess, const ltColor& diffuse,
                            const ltColor& specular, const ltColor& emissive) {
  if (name.empty()) throw ltErrInvalid("a material needs a name");
  for (double v : {ambient, shininess, diffuse.r, diffuse.g, diffuse.b, specular.r, specular.g, specular.b, emissive.r,
                   emissive.g, emissive.b}) {
    if (!std::isfinite(v)) throw ltErrInvalid("material values must be finite");
  }
  return ltMaterial{name, ambient, shininess, diffuse, specular, emissive};
}

// ---- Bodies ---------------------------------------------------------------

ltBody::ltBody() = default;
ltBody::~ltBody() = default;

void ltBody::AddFace(const int32_t* faceCorners, int32_t count, int32_t material) {
  ltFace f;
  // A face is a range in the shared corners array starting at the corner count before it; for
  // example, after one triangle the next face starts at 3.
  f.first = static_cast<int32_t>(corners.size());
  f.count = count;
  f.material = material;
  corners.insert(corners.end(), faceCorners, faceCorners + count);
  faces.push_back(f);
  // Changing corners, form or points drops the cached surface so it is rebuilt before the next
  // tessellation.
  m_surface.reset();
}

void ltBody::SetFaceMaterial(int32_t face, int32_t material) {
  if (face < 0 || face >= FaceCount()) throw ltErrInvalid("no such face");
  faces[static_cast<size_t>(face)].material = material;
}

void ltBody::SetForm(uint32_t flags) {
  m_formFlags = flags;
  m_surface.reset();
}

void ltBody::MoveBy(const ltMatrix& placement) {
  for (ltVec3& p : points) p = placement.Apply(p);
  m_surface.reset();
}

double ltBody::EstimateSize() const {
  if (points.empty()) return 0.0;
  ltVec3 lo = points[0], hi = points[0];
  for (const ltVec3& p : points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  // The size is the diagonal of the axis-aligned bounding box; for example, points (0,0,0) and
  // (3,4,0) give 5.
  return Length(hi - lo);
}

// The size argument is ignored; only curved bodies without a cached surface need adjusting.
bool ltBody::NeedsAdjustment(double) const { return IsCurved() && !m_surface; }

void ltBody::Adjust(double size) {
  if (!IsCurved()) return;
  m_surface = std::make_unique<ltBodySurface>();
  ComputeVertexNormals(*this, size, *m_surface);
}

// 1 means a curved body still lacks patches and must be converted before its faces count as having
// a surface.
int ltBody::PreparationMode() const { return IsCurved() && (!m_surface || !m_surface->patchesReady) ? 1 : 0; }

void ltBody::ConvertForTessellation() {
  if (!IsCurved()) return;
  if (!m_surface) Adjust(EstimateSize());
  BuildPatches(*this, *m_surface);
}

bool ltBody::FaceHasSurface(int32_t face) const {
  if (face < 0 || face >= FaceCount()) return false;
  if (faces[static_cast<size_t>(face)].count < 3) return false;
  // Faces with fewer than three corners never have a surface, and a curved body's faces have one
  // only after its patches are built.
  return !IsCurved() || (m_surface && m_surface->patchesReady);
}

void ltBody::Validate() const {
  const auto n = static_cast<int64_t>(points.size());
  for (const ltVec3& p : points)
    if (!IsFinite(p)) throw ltErrInvalid("a point is not finite");
  for (const ltFace& f : faces) {
    // The face's end is computed in 64 bits so that first + count cannot overflow.
    if (f.count < 3 || f.first < 0 || static_cast<int64_t>(f.first) + f.count > static_cast<int64_t>(corners.size()))
      throw ltErrInvalid("a face has fewer than three corners");
    for (int32_t i = 0; i < f.count; ++i) {
      int32_t c = corners[static_cast<size_t>(f.first + i)];
      if (c < 0 || c >= n) throw ltErrInvalid("a corner lies outside the points");
    }
  }
}

// ---- Scenes ---------------------------------------------------------------

ltScene::ltScene() = default;
ltScene::~ltScene() {
  // A scene being destroyed stops being current, so the kernel's pointer does not outlive it.
  if (State().current == this) State().current = nullptr;
}

void ltScene::OpenEdit() { m_editing = true; }
void ltScene::CloseEdit() { m_editing = false; }

void ltScene::RequireEditing() const {
  if (!m_editing) throw ltErrInvalid("the scene is not open for editing");
}

ltNode& ltScene::AddNode(const std::string& name) {
  RequireEditing();
  m_nodes.push_back(std::make_unique<ltNode>());
  m_nodes.back()->name = name;
  return *m_nodes.back();
}

int32_t ltScene::AddMaterial(const ltMaterial& material) {
  RequireEditing();
  m_materials.push_back(material);
  // Returns the new material's index, its position in the list.
  return static_cast<int32_t>(m_materials.size() - 1);
}

std::vector<ltBody*> ltScene::CollectBodies() const {
  std::vector<ltBody*> bodies;
  for (const auto& node : m_nodes)
    for (const ltShape& s : node->items)
      if (s.type == ltShapeBody && s.body) bodies.push_back(s.body.get());
  return bodies;
}

void ltScene::DeleteShapes(int32_t type) {
  RequireEditing();
  // Removes every shape of the given type from every node.
  for (auto& node : m_nodes) std::erase_if(node->items, [type](const ltShape& s) { return s.type == type; });
}

std::unique_ptr<ltScene> ltCreateScene() {
  // Scenes can be created only after ltStartup.
  if (!State().started) throw ltErrFatal("the kernel is not started");
  return std::make_unique<ltScene>();
}

// The current scene is only recorded, not owned.
void ltSetCurrentScene(ltScene* scene) { State().current = scene; }
ltScene* ltCurrentScene() { return State().current; }
