#pragma once
// The editor view's drawing: the scene's display buffers, the quad view's
// screens, the software engine and the drawing thread, presenting each
// finished frame into a picture that the window shows and the overlays are
// drawn on. Everything here runs on the user-interface thread except the
// frame itself, which the drawing thread renders.
//
// This is the seam to the rendering library's base view: it draws with
// the software engine only, until the OpenGL engine and the base view on
// the GL canvas take its place.

#include <memory>

#include "glview/DrawThread.h"
#include "glview/ScreenCtrl.h"
#include "glview/VertexBufferCtrl.h"
#include "glview/ViewHost.h"
#include "glview/soft/SoftDrawEngine.h"
#include "platform/raster/DC.h"
#include "platform/raster/Surface.h"

class CViewDevice {
 public:
  explicit CViewDevice(IGLViewHost* host);
  ~CViewDevice();
  CViewDevice(const CViewDevice&) = delete;
  CViewDevice& operator=(const CViewDevice&) = delete;

  IGLViewVertexBufferCtrl* GetVertexBufferCtrl() { return &m_buffers; }
  CGLViewMultiScreenCtrl* GetScreenCtrl() { return &m_screens; }
  IGLViewDrawEngine* GetEngine() { return &m_engine; }
  const tagGLVIEW_LIGHT_INFO& GetLights() const { return m_lights; }
  int GetEngineType() const { return GLVE_SOFTWARE; }

  // Stops a frame in progress; called before anything it reads changes.
  void StopDrawing();
  // A new client size: the screens keep their cameras.
  void Resize(int width, int height);
  // Default cameras and lights for the scene's box, every screen fitted.
  void ResetScreens();
  // Starts a frame: a draft is drawn at once, a full frame on the drawing
  // thread and presented when it completes.
  BOOL Draw(bool draft);
  // Puts the finished frame with the screens' and the host's overlays
  // into the picture.
  void Present(const tagDRAWTHREAD_PARAMS& params);
  // Puts the last finished frame into the picture again, with fresh
  // overlays.
  void PresentAgain();
  // Draws a frame inline into `dc` (a printed page) over `rect`.
  BOOL DrawPage(CDC* dc, const RECT32& rect);

  CRasterSurface& Picture() { return m_picture; }
  CDC& PictureDC() { return m_pictureDC; }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int Presented() const { return m_presented; }

 private:
  void SceneBox(TVECTOR& min, TVECTOR& max);
  // The parameters of a frame into `dc`, with the host's background.
  tagDRAWTHREAD_PARAMS FrameParams(CDC* dc);

  IGLViewHost* m_host;
  CRasterSurface m_picture;
  CDC m_pictureDC;
  CGLViewSoftDrawEngine m_engine;
  CGLViewMultiVertexBufferCtrl m_buffers;
  CGLViewMultiScreenCtrl m_screens;
  tagGLVIEW_LIGHT_INFO m_lights;
  int m_width = 0, m_height = 0;
  bool m_laidOut = false;
  int m_presented = 0;
};
