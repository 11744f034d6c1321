#pragma once
// Constants and plain records of the scene data: flags of display vertices
// and vertex buffers, buffer types, the material, lights, the generator
// records and the vertex mark. Every record of a fixed layout holds 32-bit
// fields only; variable-length records keep their items in a vector and
// report the byte size the record stands for.

#include <cstdint>
#include <vector>

#include "base/Geometry.h"
#include "platform/Types.h"

// "No result" of a distance pick.
constexpr int GLVIEW_NO_DISTANCE = 2147483647;

// Display-vertex flags.
constexpr DWORD VVF_SELECTED = 0x1;
constexpr DWORD VVF_FLAGGED = 0x2;  // free for the owner; the library never reads it

// Vertex-buffer flags.
constexpr DWORD VBF_SELECTED = 0x1;
constexpr DWORD VBF_VISIBLE = 0x2;
constexpr DWORD VBF_PICKABLE = 0x4;
constexpr DWORD VBF_VERTEXMARKS = 0x8;

// Vertex-buffer types: how a buffer is drawn and which polygons it gets.
enum : int {
  GLVB_POINTS = 0,
  GLVB_LINES = 1,
  GLVB_POLYLINES = 2,
  GLVB_POLYGONS = 3,
  GLVB_POLYLINES2 = 4,
  GLVB_SURFACE = 5,
  GLVB_LINES2 = 6,
};

// Vertex mark kinds; any other value draws nothing.
constexpr int GLVM_TEXT = 1;
constexpr int GLVM_SQUARE = 2;
constexpr int GLVM_CROSS = 3;

// COLORREF channel <-> float as the renderer has always converted them.
constexpr float kChannelToFloat = 0.003921569f;
float ChannelToFloat(int channel);
int FloatToChannel(float value);  // nearest integer of value x 255

struct tagGLVIEW_MATERIAL {
  float color[4];     // points, lines and unshaded polygons; color[3] may hold raw bits (SetColor)
  float diffuse[4];
  float specular[4];
  float ambient[4];
  float emission[4];
  float shininess;

  // The material of a new vertex buffer.
  static tagGLVIEW_MATERIAL Default();
};
static_assert(sizeof(tagGLVIEW_MATERIAL) == 21 * 4);

struct tagGLVIEW_LIGHT {
  int32_t enabled;
  int32_t kind;
  float diffuse[4];
  float specular[4];
  float ambient[4];
  float position[3];
  float direction[3];  // unit direction in which the light shines
};
static_assert(sizeof(tagGLVIEW_LIGHT) == 80);

// The scene's light record: one or more lights.
struct tagGLVIEW_LIGHT_INFO {
  std::vector<tagGLVIEW_LIGHT> lights;

  // Bytes of the record in its classic form: the size field and 80 per light.
  DWORD GetSize() const { return static_cast<DWORD>(4 + 80 * lights.size()); }
};

// Two white lights on opposite sides of the box, shining through its centre.
tagGLVIEW_LIGHT_INFO GLViewDefaultLights(const TVECTOR& min, const TVECTOR& max);

struct tagGLVIEW_CIRCLE {
  TVECTOR center;
  TVECTOR start;  // first point of the arc
  TVECTOR axis;
  float sweep;    // degrees
  float step;     // degrees
};

struct tagGLVIEW_SPHERE {
  TVECTOR center;
  float radius;
  TVECTOR axis;
  float lonStep;  // degrees between meridians
  float latStep;  // degrees between points of a meridian
};

constexpr DWORD GLVA_HEAD_START = 0x1;
constexpr DWORD GLVA_HEAD_END = 0x2;

struct tagGLVIEW_ARROW {
  DWORD flags;  // GLVA_HEAD_START, GLVA_HEAD_END
  TVECTOR start;
  TVECTOR end;
  TVECTOR axis;      // the heads open in the plane normal to it
  float headAngle;   // full opening of a head, degrees
  float headLength;
};
static_assert(sizeof(tagGLVIEW_ARROW) == 48);

struct tagGLVIEW_ARROWS {
  std::vector<tagGLVIEW_ARROW> arrows;
  DWORD GetSize() const { return static_cast<DWORD>(4 + 48 * arrows.size()); }
};

struct tagGLVIEW_FONT_INFO;

// What to draw at a display vertex.
struct tagGLVIEW_VERTEX_MARK {
  int32_t kind = 0;                     // GLVM_TEXT, GLVM_SQUARE, GLVM_CROSS
  tagGLVIEW_FONT_INFO* font = nullptr;  // text: the font to draw with (not owned)
  int32_t size = 0;                     // square and cross: size in pixels
  int32_t attributes[4] = {0, 0, 0, 0};  // square/cross: [0] pen colour; text: the 2D engine's text attributes
  char text[32] = {};                   // text: NUL-terminated
};
