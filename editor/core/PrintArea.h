#pragma once
// The arithmetic of the page setup: the print area in twips (1/1440 inch)
// kept to an aspect ratio and to the printable part of the paper, the
// small picture of the page that the area is dragged on, and the
// conversions between twips and the millimetres or inches shown.
//
// All products run in 64 bits and every result is held within the 32-bit
// range, so large pages at high resolutions never overflow. A paper or an
// aspect with a zero or negative side is refused: nothing divides by it.

#include <cstdint>

#include "platform/Types.h"

// Twips in the shown unit (millimetres when `metric`, else inches).
double TwipsToUnit(int twips, BOOL metric);
// The shown unit in twips, rounded half away from zero; FALSE (twips left
// alone) when the value is not finite or beyond the 32-bit range.
BOOL UnitToTwips(double value, BOOL metric, int& twips);
// The paper's printable side in twips from the printer's pixels and pixels
// per inch; FALSE for a page or resolution that is not positive.
BOOL PaperTwips(int pixels, int pixelsPerInch, int& twips);

// a x b / c rounded half away from zero, as the toolkit's MulDiv, in 64
// bits with a 128-bit product, held within the 32-bit range; 0 when c is 0.
int64_t MulDiv64(int64_t a, int64_t b, int64_t c);

// How ClampArea keeps the ratio after a change.
enum : int {
  CLAMP_NONE = 0,    // only when the area leaves the paper
  CLAMP_WIDTH = 1,   // the width leads, the height follows
  CLAMP_HEIGHT = 2,  // the height leads, the width follows
  CLAMP_MOVE = 3,    // moved back onto the paper, size kept
};

// What a mouse press on the picture takes hold of.
enum : int {
  DRAG_NONE = 0,
  DRAG_MOVE = 1,
  DRAG_TOP_LEFT = 2,
  DRAG_TOP_RIGHT = 3,
  DRAG_BOTTOM_LEFT = 4,
  DRAG_BOTTOM_RIGHT = 5,
};

class CPrintAreaCalc {
 public:
  // The printable size of the paper; FALSE (no paper: areas are left as
  // they are and no picture is drawn) for a side that is not positive.
  BOOL SetPaper(int width, int height);
  BOOL HasPaper() const { return m_paperW > 0 && m_paperH > 0; }
  int PaperWidth() const { return m_paperW; }
  int PaperHeight() const { return m_paperH; }
  // The ratio the area keeps (the view's client width and height); FALSE,
  // keeping the ratio it had (1 : 1 at first), for a side that is not
  // positive.
  BOOL SetAspect(int width, int height);
  int AspectWidth() const { return m_aspectW; }
  int AspectHeight() const { return m_aspectH; }

  // The area kept on the paper and to the ratio, by `mode`.
  RECT32 ClampArea(const RECT32& area, int mode) const;

  // The picture of the page inside `frame` (dialog pixels): the paper
  // anchored 5 pixels in from the frame's top-left corner, as large as
  // fits with the paper's proportions, its shadow 5 pixels to the lower
  // right. Empty rectangles without paper.
  void Layout(const RECT32& frame);
  const RECT32& Frame() const { return m_frame; }
  const RECT32& Picture() const { return m_picture; }
  RECT32 Shadow() const;
  int TwipsToPixels(int64_t twips) const;
  int PixelsToTwips(int64_t pixels) const;
  // The area on the picture; a corner handle (DRAG_TOP_LEFT ... ) is the
  // corner's point widened by 5 pixels on every side.
  RECT32 AreaPicture(const RECT32& area) const;
  RECT32 Handle(const RECT32& area, int corner) const;
  // What a press at `point` takes hold of: the handles first, in the order
  // top-left, top-right, bottom-left, bottom-right, then the area.
  int HitTest(const RECT32& area, POINT32 point) const;
  // The area after the mouse moved by (dx, dy) pixels in drag `mode`:
  // moving shifts it on the paper; a corner follows only the horizontal
  // movement and the opposite edge keeps its place, the height following
  // the ratio. A corner is never pulled across the opposite edge.
  RECT32 Drag(const RECT32& area, int mode, int dx, int dy) const;

 private:
  int m_paperW = 0, m_paperH = 0;
  int m_aspectW = 1, m_aspectH = 1;
  RECT32 m_frame{}, m_picture{};
};
