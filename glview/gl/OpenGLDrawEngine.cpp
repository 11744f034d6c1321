#include "glview/gl/OpenGLDrawEngine.h"

CGLViewOpenGLDrawEngine::CGLViewOpenGLDrawEngine() = default;
CGLViewOpenGLDrawEngine::~CGLViewOpenGLDrawEngine() = default;
BOOL CGLViewOpenGLDrawEngine::Init(CDC* dc) { m_dc = dc; return TRUE; }
void CGLViewOpenGLDrawEngine::SetBlend(int blend) { m_blend = blend; }
void CGLViewOpenGLDrawEngine::SetClip(const RECT32*) {}
BOOL CGLViewOpenGLDrawEngine::ProjectPoint(const TVECTOR& point, const tagTMATRIX& matrix, IGLViewScreen* screen,
                                           POINT32& out) {
  if (screen == nullptr || screen->GetTransform() == nullptr) return FALSE;
  screen->GetTransform()->ProjectPoint(point, matrix, out);
  return TRUE;
}
BOOL CGLViewOpenGLDrawEngine::Compile(IGLViewVertexBufferCtrl*) { return TRUE; }
BOOL CGLViewOpenGLDrawEngine::StartDraw(CDrawThreadCtrl*) { return FALSE; }
BOOL CGLViewOpenGLDrawEngine::Present(CDC*, IGLViewHost*, IGLViewVertexBufferCtrl*, IGLViewScreenCtrl*,
                                      const tagGLVIEW_LIGHT_INFO*, const RECT32*) { return FALSE; }
BOOL CGLViewOpenGLDrawEngine::CreateFont(CDC*, const tagGLVIEW_FONT_REQUEST*, tagGLVIEW_FONT_INFO&) { return FALSE; }
void CGLViewOpenGLDrawEngine::DeleteFont(tagGLVIEW_FONT_INFO&) {}
uint32_t CGLViewOpenGLDrawEngine::ReadImage(CDC*, std::vector<BYTE>& bmp) { bmp.clear(); return 0; }
void CGLViewOpenGLDrawEngine::ReleaseDisplayList(int) {}
BOOL CGLViewOpenGLDrawEngine::RenderScreens(CDrawThreadCtrl*) { return FALSE; }
void CGLViewOpenGLDrawEngine::DrawBackground(const RECT32&, COLORREF, COLORREF) {}
void CGLViewOpenGLDrawEngine::DrawBufferMarks(IGLViewVertexBuffer*, IGLViewScreen*, const tagGLVIEW_MARK_PARAMS&) {}
