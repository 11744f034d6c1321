/*
 * Colour conversions between COLORREF channels and floats, the material of a new vertex buffer,
 * and two default lights placed from a bounding box's centre and diagonal.
 */
#include "glview/GLViewDefs.h"

#include <algorithm>
#include <cmath>

float ChannelToFloat(int channel) { return static_cast<float>(channel) * kChannelToFloat; }

// Scales by 255 in double and rounds with nearbyint, which breaks ties to even in the default
// rounding mode: 0.5f gives 127.5 and then 128, and 1.2f gives 306, which is clamped to 255.
int FloatToChannel(float value) {
  double v = static_cast<double>(value) * 255.0;
  if (!(v > 0)) return 0;  // also NaN
  return static_cast<int>(std::min(255.0, std::nearbyint(v)));
}

tagGLVIEW_MATERIAL tagGLVIEW_MATERIAL::Default() {
  tagGLVIEW_MATERIAL m{};
  m.color[3] = 1.0f;
  // The diffuse colour is the COLORREF 0xFF8000 channel by channel.
  m.diffuse[0] = ChannelToFloat(0x00);
  m.diffuse[1] = ChannelToFloat(0x80);
  m.diffuse[2] = ChannelToFloat(0xFF);
  m.diffuse[3] = 1.0f;
  for (int k = 0; k < 3; ++k) {
    m.specular[k] = 0.8f;
    m.ambient[k] = 0.8f;
  }
  m.specular[3] = m.ambient[3] = m.emission[3] = 1.0f;
  m.shininess = 50.0f;
  return m;
}

tagGLVIEW_LIGHT_INFO GLViewDefaultLights(const TVECTOR& min, const TVECTOR& max) {
  tagGLVIEW_LIGHT white{};
  white.enabled = 1;
  white.kind = 2;
  for (int k = 0; k < 4; ++k) {
    white.diffuse[k] = 1.0f;
    white.specular[k] = 1.0f;
    white.ambient[k] = k < 3 ? 0.1f : 1.0f;
  }
  // For min (0,0,0) and max (2,0,0), c is (1,0,0) and d is 2, so light 0 stands at (-1,-2,4). When
  // min equals max, d is 0 and both lights stand at the centre.
  TVECTOR c = (min + max) / 2.0f;
  float d = (max - min).Length();

  tagGLVIEW_LIGHT_INFO info;
  info.lights.assign(2, white);
  tagGLVIEW_LIGHT& l0 = info.lights[0];
  l0.position[0] = c.x - d;
  l0.position[1] = c.y - d;
  l0.position[2] = c.z + 2 * d;
  TVECTOR dir0 = TVECTOR(1, 1, -2) / std::sqrt(6.0f);
  l0.direction[0] = dir0.x;
  l0.direction[1] = dir0.y;
  l0.direction[2] = dir0.z;

  tagGLVIEW_LIGHT& l1 = info.lights[1];
  l1.position[0] = c.x + d;
  l1.position[1] = c.y + d;
  l1.position[2] = c.z - 2 * d;
  TVECTOR dir1 = TVECTOR(-1, -1, 2).Normalized();
  l1.direction[0] = dir1.x;
  l1.direction[1] = dir1.y;
  l1.direction[2] = dir1.z;
  return info;
}
