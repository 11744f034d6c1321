#pragma once
// The XVL kernel of this system: scenes of polygon-mesh and curved-surface
// bodies, their construction from polygon data, material, reduction,
// curved-surface conversion, tessellation, and the scene file.
//
// Scenes are stored in this program's own XML scene format (.xv3, see
// xv3.rng beside this file), plain or gzip-compressed. XVL files written by
// other programs are not read: they fail with a format error.
//
// Every failure is an exception of the ltError family. The kernel keeps one
// global state (started, modules, current scene) and is used from one thread
// at a time.

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// ---- Errors -----------------------------------------------------------------

class ltError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The kernel is not started, a module it needs is missing, or it broke.
class ltErrFatal : public ltError {
 public:
  using ltError::ltError;
};
class ltErrNoMemory : public ltError {
 public:
  ltErrNoMemory() : ltError("out of memory") {}
};
// A bad argument, or an operation the object's state does not allow.
class ltErrInvalid : public ltError {
 public:
  using ltError::ltError;
};
// A file that is not a scene file of ours, or a damaged one.
class ltErrFormat : public ltError {
 public:
  using ltError::ltError;
};
// A file that cannot be opened, read or written.
class ltErrIO : public ltError {
 public:
  using ltError::ltError;
};

// ---- Geometry -----------------------------------------------------------------

struct ltVec3 {
  double x = 0, y = 0, z = 0;
  ltVec3 operator+(const ltVec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
  ltVec3 operator-(const ltVec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
  ltVec3 operator*(double s) const { return {x * s, y * s, z * s}; }
  ltVec3& operator+=(const ltVec3& o) {
    x += o.x, y += o.y, z += o.z;
    return *this;
  }
  bool operator==(const ltVec3&) const = default;
};
inline double Dot(const ltVec3& a, const ltVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline ltVec3 Cross(const ltVec3& a, const ltVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Length(const ltVec3& v);
// v / |v|, or the zero vector for a zero vector.
ltVec3 Normalized(const ltVec3& v);
bool IsFinite(const ltVec3& v);

// An affine placement: three rows of a 4x4 matrix whose last row is 0 0 0 1,
// applied to column vectors.
struct ltMatrix {
  std::array<double, 12> m{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  static ltMatrix Identity() { return {}; }
  ltMatrix operator*(const ltMatrix& o) const;
  ltVec3 Apply(const ltVec3& p) const;
  // Throws ltErrInvalid when the matrix has no inverse.
  ltMatrix Inverse() const;
  bool IsInvertible() const;
};

// ---- Polygon sets ---------------------------------------------------------

// Indexed polygons: the corners of each face followed by -1. Used for the
// polygon data that bodies are built from and for tessellation results.
class ltPolygonSet {
 public:
  static constexpr int32_t kFaceEnd = -1;

  std::vector<ltVec3> vertices;
  std::vector<int32_t> faceIndices;

  size_t FaceCount() const;
  // Appends `other`, its corners renumbered after this set's vertices.
  void Join(const ltPolygonSet& other);
  // Joins vertices closer than `tolerance` (the first of each group stays),
  // drops repeated corners that follow each other, and drops faces left with
  // fewer than three corners.
  void Weld(double tolerance);
};

// The distance below which tessellated vertices count as one, in model units.
constexpr double ltDefaultWeldTolerance = 1.0e-6;

// ---- Modules and lifecycle ------------------------------------------------

class ltModule {
 public:
  virtual ~ltModule() = default;
  virtual const char* Name() const = 0;
};
// Builds and edits polygon-mesh bodies.
class ltGeometryModule : public ltModule {
 public:
  const char* Name() const override { return "geometry"; }
};
// Curved surfaces: conversion and tessellation.
class ltSurfaceModule : public ltModule {
 public:
  const char* Name() const override { return "surface"; }
};
// Loads and saves scene files.
class ltXv3FileModule : public ltModule {
 public:
  const char* Name() const override { return "xv3"; }
  // The character set of names outside the kernel. Scene files are XML in
  // UTF-8 whatever it says; only known names are accepted.
  int SetCharacterSet(const char* name);
  const std::string& CharacterSet() const { return m_charset; }

 private:
  std::string m_charset = "UTF-8";
};

// Each returns 0 on success, nonzero otherwise.
int ltStartup();
int ltRegisterModules(ltGeometryModule* geometry, ltSurfaceModule* surface);
int ltRegisterFileModule(ltXv3FileModule* fileModule);
// Forgets the modules (their owner deletes them) and stops the kernel.
void ltReleaseModules();
void ltShutdown();
bool ltIsStarted();

// The kernel's notice text (UTF-8, several lines).
const char* ltNoticeText();

// Faults that tests can make the kernel report.
enum class ltFault { none, startup, modules, fileModule, saveWrite };
void ltSetFaultForTesting(ltFault fault);

// ---- Materials ------------------------------------------------------------

struct ltColor {
  double r = 0, g = 0, b = 0;
};

struct ltMaterial {
  std::string name;
  double ambient = 0.2;    // share of the diffuse colour seen in ambient light
  double shininess = 0.5;  // 0..1
  ltColor diffuse;
  ltColor specular;
  ltColor emissive;
};

// Throws ltErrInvalid for an empty name or a value that is not finite.
ltMaterial ltCreateMaterial(const std::string& name, double ambient, double shininess, const ltColor& diffuse,
                            const ltColor& specular, const ltColor& emissive);

// ---- Bodies ---------------------------------------------------------------

enum : int32_t { ltShapeBody = 24 };
// Form flags of a body: its faces are flat polygons. A curved body has no
// form flags; its faces are surfaces over the polygons (its control cage).
enum : uint32_t { ltFormPolygon = 0x1 };

constexpr int32_t ltNoMaterial = -1;

struct ltFace {
  int32_t first = 0;  // into ltBody::corners
  int32_t count = 0;
  int32_t material = ltNoMaterial;
};

struct ltBodySurface;  // curved-surface data made by the preparation

class ltBody {
 public:
  ltBody();
  ~ltBody();
  ltBody(const ltBody&) = delete;
  ltBody& operator=(const ltBody&) = delete;

  std::vector<ltVec3> points;
  std::vector<int32_t> corners;
  std::vector<ltFace> faces;

  uint32_t FormFlags() const { return m_formFlags; }
  bool IsCurved() const { return m_formFlags == 0; }

  int32_t FaceCount() const { return static_cast<int32_t>(faces.size()); }
  void AddFace(const int32_t* faceCorners, int32_t count, int32_t material = ltNoMaterial);
  void SetFaceMaterial(int32_t face, int32_t material);

  // Moves every point by the placement; prepared surfaces are dropped.
  void MoveBy(const ltMatrix& placement);

  // Preparation of curved surfaces for tessellation: the size of the body,
  // whether the surfaces must be adjusted to it (vertex normals), and the
  // mode 1 when the surface patches must still be made.
  double EstimateSize() const;
  bool NeedsAdjustment(double size) const;
  void Adjust(double size);
  int PreparationMode() const;
  void ConvertForTessellation();

  bool FaceHasSurface(int32_t face) const;

  // Used by the kernel itself.
  void SetForm(uint32_t flags);
  const ltBodySurface* Surface() const { return m_surface.get(); }
  // Throws ltErrFormat/ltErrInvalid unless every face has at least three
  // corners inside the points and every value is finite.
  void Validate() const;

 private:
  uint32_t m_formFlags = ltFormPolygon;
  std::unique_ptr<ltBodySurface> m_surface;
};

struct ltShape {
  int32_t type = ltShapeBody;
  std::unique_ptr<ltBody> body;
};

// A node of the scene: its placement chain (the node's own transform first,
// the outermost last) and its shapes.
struct ltNode {
  std::string name;
  std::vector<ltMatrix> chain;
  std::vector<ltShape> items;
};

// ---- Scenes ---------------------------------------------------------------

class ltScene {
 public:
  ltScene();
  ~ltScene();
  ltScene(const ltScene&) = delete;
  ltScene& operator=(const ltScene&) = delete;

  // Changes to a scene happen inside its edit context.
  void OpenEdit();
  void CloseEdit();
  bool IsEditing() const { return m_editing; }

  // Whether the first body builder (one body per connected, consistently
  // oriented shell) may be used.
  bool allowShellBuilder = true;

  const std::vector<std::unique_ptr<ltNode>>& Nodes() const { return m_nodes; }
  ltNode& AddNode(const std::string& name);

  const std::vector<ltMaterial>& Materials() const { return m_materials; }
  int32_t AddMaterial(const ltMaterial& material);

  // Every shape of the given type, in node and item order.
  std::vector<ltBody*> CollectBodies() const;
  // Deletes every shape of the type; nodes left empty stay.
  void DeleteShapes(int32_t type);

  // Saves into the file at `path`: flag 0 plain XML, 1 gzip-compressed.
  // The file is replaced only once the new one is complete.
  void Save(const std::string& path, int flag) const;

  void RequireEditing() const;

 private:
  std::vector<std::unique_ptr<ltNode>> m_nodes;
  std::vector<ltMaterial> m_materials;
  bool m_editing = false;
};

// The load mode for whole scenes.
constexpr int ltLoadModeScene = 33;
std::unique_ptr<ltScene> ltLoadScene(const std::string& path, int mode);
// A new empty scene (the kernel must be started).
std::unique_ptr<ltScene> ltCreateScene();
void ltSetCurrentScene(ltScene* scene);
ltScene* ltCurrentScene();

// ---- Body operations ------------------------------------------------------

// A face of the polygon data and where it went; body NULL when the face was
// not usable (fewer than three different corners).
struct ltFaceRef {
  ltBody* body = nullptr;
  int32_t face = -1;
};

struct ltBuildResult {
  std::vector<ltBody*> bodies;
  std::vector<ltFaceRef> faces;  // one entry per face of the polygon data
};

// First builder: one body per edge-connected shell, only when every edge is
// used by at most two faces in opposite directions; otherwise no body.
// Second builder: one body of all usable faces. Both add a node with the
// new bodies to the scene. Corners outside the vertices raise ltErrInvalid.
ltBuildResult ltBuildShellBodies(ltScene& scene, const ltPolygonSet& data);
ltBuildResult ltBuildMeshBody(ltScene& scene, const ltPolygonSet& data);

// Reduction by edge collapse; mode 14 keeps boundaries and material borders
// and never turns a face by more than `angle` (radians). `ratio` is the share
// of triangles kept, in (0, 1].
constexpr int ltReduceModeKeepBorders = 14;
void ltReduceBodies(ltScene& scene, const std::vector<ltBody*>& bodies, int mode, double ratio, double angle);

// Makes the body's polygons the control cage of a smooth surface through
// its corners. Throws ltErrInvalid for an edge shared by more than two faces.
void ltConvertToCurved(ltScene& scene, ltBody& body);

// Tessellation modes.
enum { ltTessQuick = 0, ltTessDefault, ltTessPrecise, ltTessAbstract, ltTessAnalytic };
constexpr int ltMaxSegments = 64;

// Appends the polygons of one face. `polygonForm`: the body had form flags,
// so the face is its flat polygon. Curved faces are cut into the same number
// of segments along every edge of the body: `divide`, raised until the chord
// error stays within `tolerance` (0: none; mode Quick ignores it), at most
// ltMaxSegments.
void ltTessellateFace(const ltBody& body, int32_t face, int mode, int divide, double tolerance, bool polygonForm,
                      ltPolygonSet& out);
// The number of segments per edge that ltTessellateFace uses for the body.
int ltSegmentsFor(const ltBody& body, int mode, int divide, double tolerance);
