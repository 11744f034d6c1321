/*
 * Maps the sixteen draw modes to how each engine realises them and applies them to pixel values,
 * and turns font requests into raster-layer fonts. Every mode lookup goes through
 * GLViewNormalizeDrawMode first, so any integer is a valid input. The 2D engine base keeps its
 * four text attributes here and DrawText routes through SetTextAttributes before the engine's own
 * DrawTextNow.
 */
#include "glview/DrawEngine.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/raster/DC.h"

namespace {

// GL logic ops by their enum values, so that no GL header is needed here.
constexpr uint32_t kGlClear = 0x1500, kGlAnd = 0x1501, kGlAndReverse = 0x1502, kGlAndInverted = 0x1504,
                   kGlNoop = 0x1505, kGlXor = 0x1506, kGlOr = 0x1507, kGlNor = 0x1508, kGlEquiv = 0x1509,
                   kGlInvert = 0x150A, kGlOrReverse = 0x150B, kGlCopyInverted = 0x150C, kGlOrInverted = 0x150D,
                   kGlNand = 0x150E, kGlSet = 0x150F;

// Indexed directly by mode value, so the entries must stay in enum order; GLVDM_COPY carries logic
// op 0, meaning the logic op is disabled.
constexpr tagGLVIEW_DRAWMODE_INFO kDrawModes[16] = {
    {GLVDM_BLACK, 1, kGlClear},          {GLVDM_WHITE, 16, kGlSet},
    {GLVDM_COPY, 13, 0},                 {GLVDM_NOTCOPYPEN, 4, kGlCopyInverted},
    {GLVDM_NOP, 11, kGlNoop},            {GLVDM_NOT, 6, kGlInvert},
    {GLVDM_MASKPEN, 9, kGlAnd},          {GLVDM_NOTMASKPEN, 8, kGlNand},
    {GLVDM_MERGEPEN, 15, kGlOr},         {GLVDM_NOTMERGEPEN, 2, kGlNor},
    {GLVDM_XORPEN, 7, kGlXor},           {GLVDM_NOTXORPEN, 10, kGlEquiv},
    {GLVDM_MASKPENNOT, 5, kGlAndReverse}, {GLVDM_MASKNOTPEN, 3, kGlAndInverted},
    {GLVDM_MERGEPENNOT, 14, kGlOrReverse}, {GLVDM_MERGENOTPEN, 12, kGlOrInverted},
};

}  // namespace

// For example -1 or 16 both become GLVDM_COPY.
int GLViewNormalizeDrawMode(int mode) { return mode >= 0 && mode < 16 ? mode : GLVDM_COPY; }

const tagGLVIEW_DRAWMODE_INFO& GLViewDrawModeInfo(int mode) { return kDrawModes[GLViewNormalizeDrawMode(mode)]; }

// Works bit by bit on the whole word: XORPEN with pen 0xFF and destination 0x0F gives 0xF0.
uint32_t GLViewApplyDrawMode(int mode, uint32_t p, uint32_t d) {
  switch (GLViewNormalizeDrawMode(mode)) {
    case GLVDM_BLACK: return 0;
    case GLVDM_WHITE: return ~0u;
    case GLVDM_NOTCOPYPEN: return ~p;
    case GLVDM_NOP: return d;
    case GLVDM_NOT: return ~d;
    case GLVDM_MASKPEN: return p & d;
    case GLVDM_NOTMASKPEN: return ~(p & d);
    case GLVDM_MERGEPEN: return p | d;
    case GLVDM_NOTMERGEPEN: return ~(p | d);
    case GLVDM_XORPEN: return p ^ d;
    case GLVDM_NOTXORPEN: return ~(p ^ d);
    case GLVDM_MASKPENNOT: return p & ~d;
    case GLVDM_MASKNOTPEN: return ~p & d;
    case GLVDM_MERGEPENNOT: return p | ~d;
    case GLVDM_MERGENOTPEN: return ~p | d;
    default: return p;  // copy
  }
}

// Zeroing the whole buffer first and copying at most size-1 bytes leaves the last byte NUL; a null
// name leaves an empty face name.
void tagGLVIEW_FONT_REQUEST::SetFaceName(const char* name) {
  std::memset(faceName, 0, sizeof faceName);
  if (name != nullptr) std::strncpy(faceName, name, sizeof faceName - 1);
}

tagGLVIEW_FONT_REQUEST GLViewResolveFontRequest(const tagGLVIEW_FONT_REQUEST* request) {
  if (request == nullptr) return tagGLVIEW_FONT_REQUEST{};
  tagGLVIEW_FONT_REQUEST r = *request;
  // A 32-byte name with no NUL is cut to its first 31 bytes.
  r.faceName[sizeof r.faceName - 1] = '\0';  // a caller's name is never trusted to end
  return r;
}

CFont* GLViewCreatePointFont(CDC* dc, const tagGLVIEW_FONT_REQUEST* request, tagGLVIEW_FONT_REQUEST& resolved) {
  // Filled before anything can fail, so the caller has the resolved request even when NULL is
  // returned.
  resolved = GLViewResolveFontRequest(request);
  LOGFONT32 lf;
  lf.lfHeight = resolved.height;
  lf.lfWeight = resolved.GetWeight();
  lf.lfItalic = resolved.italic ? 1 : 0;
  lf.lfCharSet = resolved.charSet;
  std::memcpy(lf.lfFaceName, resolved.faceName, sizeof lf.lfFaceName);
  lf.lfFaceName[sizeof lf.lfFaceName - 1] = '\0';
  // A failed allocation gives null here rather than throwing; the unique_ptr deletes the font on
  // every failure return.
  std::unique_ptr<CFont> font(new (std::nothrow) CFont);
  try {
    if (!font || !font->CreatePointFontIndirect(lf, dc)) return nullptr;
  } catch (const std::bad_alloc&) {
    return nullptr;  // the glyphs of a large font at a printer's resolution
  }
  return font.release();
}

// The size rectangle starts at the origin: viewport {10,20,110,220} gives {0,0,100,200}.
void CGLViewBaseDrawEngine::SetViewport(const RECT32& rect) {
  m_viewport = rect;
  m_size = {0, 0, rect.right - rect.left, rect.bottom - rect.top};
}

void CGLViewBaseDrawEngine2D::GetTextAttributes(int32_t attributes[4]) const {
  std::memcpy(attributes, m_text, sizeof m_text);
}

void CGLViewBaseDrawEngine2D::SetTextAttributes(const int32_t attributes[4], int32_t previous[4]) {
  // The old attributes are copied out before being overwritten; previous may be null.
  if (previous != nullptr) std::memcpy(previous, m_text, sizeof m_text);
  std::memcpy(m_text, attributes, sizeof m_text);
}

void CGLViewBaseDrawEngine2D::DrawText(int x, int y, const char* text, const int32_t attributes[4],
                                       int32_t previous[4]) {
  // With null attributes the current ones are kept and previous is left untouched.
  if (attributes != nullptr) SetTextAttributes(attributes, previous);
  DrawTextNow(x, y, text);
}
