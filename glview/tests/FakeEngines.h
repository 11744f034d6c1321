/*
 * Two test engines. FakeEngine answers every pure 3D engine call with a fixed success or failure
 * and keeps the display list numbers it is told to release. FakeEngine2D turns pen and brush life
 * cycles, lines, rectangles, polygons and text into strings in calls, so a test can compare the
 * whole sequence of drawing against an expected list.
 */
#pragma once
// Engines that draw nothing and record what they were asked to do.

#include <string>
#include <vector>

#include "glview/DrawEngine.h"

class FakeEngine : public CGLViewBaseDrawEngine {
 public:
  BOOL Init(CDC*) override { return TRUE; }
  void SetClip(const RECT32*) override {}
  // Every projection ignores its inputs and yields projected, so a test chooses where each point
  // lands by setting that field first.
  BOOL ProjectPoint(const TVECTOR&, const tagTMATRIX&, IGLViewScreen*, POINT32& out) override {
    out = projected;
    return TRUE;
  }
  BOOL Compile(IGLViewVertexBufferCtrl*) override { return TRUE; }
  BOOL StartDraw(CDrawThreadCtrl*) override { return TRUE; }
  BOOL Present(CDC*, IGLViewHost*, IGLViewVertexBufferCtrl*, IGLViewScreenCtrl*, const tagGLVIEW_LIGHT_INFO*,
               const RECT32*) override {
    return TRUE;
  }
  // Font creation always reports failure, so callers see no font made.
  BOOL CreateFont(CDC*, const tagGLVIEW_FONT_REQUEST*, tagGLVIEW_FONT_INFO&) override { return FALSE; }
  void DeleteFont(tagGLVIEW_FONT_INFO&) override {}
  uint32_t ReadImage(CDC*, std::vector<BYTE>&) override { return 0; }
  void ReleaseDisplayList(int list) override { released.push_back(list); }

  POINT32 projected{};
  std::vector<int> released;
};

// Records drawing calls as text, e.g. "rect 8 18 13 23".
class FakeEngine2D : public CGLViewBaseDrawEngine2D {
 public:
  using CGLViewBaseDrawEngine2D::CGLViewBaseDrawEngine2D;
  // Points, ellipses, brush selection and draw mode are not logged, so expected call lists leave
  // them out.
  void DrawPoint(int, int, COLORREF, int) override {}
  BOOL CreatePen(int width, COLORREF color, tagGLVIEW_PEN& pen) override {
    pen = {width, color};
    Log("pen " + std::to_string(width) + " " + std::to_string(color));
    return TRUE;
  }
  void DeletePen(tagGLVIEW_PEN&) override { Log("delete pen"); }
  // Previous receives the pen selected before, which starts as {7, 0x123456} so a test can tell it
  // was filled in; selecting is not logged.
  void SelectPen(const tagGLVIEW_PEN& pen, tagGLVIEW_PEN* previous) override {
    if (previous) *previous = current;
    current = pen;
  }
  BOOL CreateBrush(BOOL solid, COLORREF, tagGLVIEW_BRUSH& brush) override {
    brush.solid = solid;
    Log(solid ? "solid brush" : "hollow brush");
    return TRUE;
  }
  void DeleteBrush(tagGLVIEW_BRUSH&) override { Log("delete brush"); }
  void SelectBrush(const tagGLVIEW_BRUSH&, tagGLVIEW_BRUSH*) override {}
  void DrawLine(int x1, int y1, int x2, int y2) override { Log("line " + Join({x1, y1, x2, y2})); }
  void DrawRectangle(const RECT32& r) override { Log("rect " + Join({r.left, r.top, r.right, r.bottom})); }
  void DrawEllipse(const RECT32&) override {}
  void DrawPolygon(const POINT32* p, int n) override { Log("polygon " + std::to_string(n)); }
  void SelectFont(const tagGLVIEW_FONT_INFO* font) override { selectedFont = font; }

  std::vector<std::string> calls;
  tagGLVIEW_PEN current{7, 0x123456};
  const tagGLVIEW_FONT_INFO* selectedFont = nullptr;

 protected:
  void ApplyDrawMode(int) override {}
  // Logs the first slot of the text attributes in force at the moment of drawing as the colour.
  void DrawTextNow(int x, int y, const char* text) override {
    int32_t a[4];
    GetTextAttributes(a);
    Log("text " + Join({x, y}) + " " + text + " colour " + std::to_string(a[0]));
  }

 private:
  void Log(const std::string& s) { calls.push_back(s); }
  static std::string Join(std::initializer_list<int> v) {
    std::string s;
    // Puts single spaces only between numbers: {8, 18, 13, 23} gives "8 18 13 23".
    for (int x : v) s += (s.empty() ? "" : " ") + std::to_string(x);
    return s;
  }
};
