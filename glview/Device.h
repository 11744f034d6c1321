#pragma once
// The drawing device: the one entry point of the rendering library for a
// window. It owns the draw engine, the vertex-buffer controller with every
// buffer, the screen controller with its screens, the scene's light record
// and the fonts the window created, and forwards the window's requests to
// them in the right order: initialise, choose an engine, resize, draw,
// present, pick.
//
// Every call that changes what a frame on the drawing thread reads
// (buffers, engine, screens, lights, viewport) stops that frame first, so
// the window never has to remember to.

#include <memory>
#include <vector>

#include "glview/DrawEngine.h"
#include "glview/DrawThread.h"
#include "glview/ScreenCtrl.h"
#include "glview/VertexBufferCtrl.h"
#include "glview/ViewHost.h"

class IGLViewDevice {
 public:
  virtual ~IGLViewDevice() = default;

  // Starts over with a new engine of the current type and new, empty
  // controllers. TRUE on success.
  virtual BOOL Initialize(IGLViewHost* view, CDC* dc) = 0;
  // The client rectangle (right and bottom inclusive): new viewport,
  // default lights and default cameras for the scene's box.
  virtual BOOL Resize(const RECT32& client) = 0;
  virtual IGLViewScreenCtrl* GetScreenCtrl() const = 0;
  virtual IGLViewVertexBufferCtrl* GetVertexBufferCtrl() const = 0;
  // GLVE_SOFTWARE or GLVE_OPENGL.
  virtual int GetDrawEngineType() const = 0;
  // Replaces the engine; screens keep their cameras and fonts their
  // records. FALSE when no engine of the type can be made.
  virtual BOOL SelectDrawEngine(int type, CDC* dc) = 0;
  virtual int GetBlend() const = 0;
  virtual void SetBlend(int blend) = 0;
  // NULL without an engine.
  virtual const RECT32* GetViewportRect() const = 0;
  virtual void SetViewport(const RECT32& rect) = 0;
  // NULL until the first Resize.
  virtual const tagGLVIEW_LIGHT_INFO* GetLightInfo() const = 0;
  // Copies the record in; returns its size in bytes.
  virtual DWORD SetLightInfo(const tagGLVIEW_LIGHT_INFO& info) = 0;
  virtual BOOL Compile() = 0;
  // Starts a frame with the parameters the controller holds.
  virtual BOOL Draw(CDrawThreadCtrl* thread) = 0;
  // Shows the last frame with marks and overlays on the device context.
  virtual BOOL Present(CDC* dc, IGLViewHost* view, const RECT32* rect) = 0;
  // Fits the scene into one screen (NULL: every visible screen).
  virtual void ZoomAll(IGLViewScreen* screen) = 0;

  virtual CGLViewVertex* PickVertex(const POINT32& point, int& distance, IGLViewVertexBuffer** buffer,
                                    BOOL selectedOnly) = 0;
  virtual BOOL PickEdge(const POINT32& point, CGLViewVertex*& from, CGLViewVertex*& to, int& distance,
                        IGLViewVertexBuffer** buffer, BOOL selectedOnly) = 0;
  virtual CGLViewIndex* PickFacet(const POINT32& point, IGLViewVertexBuffer** buffer, BOOL selectedOnly) = 0;
  virtual void SelectInPolygon(const POINT32* points, int count, BOOL value, BOOL setOutside,
                               BOOL selectedOnly) = 0;
  virtual IGLViewVertexBuffer* SelectBufferAt(const POINT32& point, BOOL select, BOOL exclusive) = 0;
  virtual IGLViewVertexBuffer* PickBuffer(const POINT32& point) = 0;

  virtual void SetVertexPosition(CGLViewVertex* vertex, const TVECTOR& world) = 0;
  virtual void MoveVertex(CGLViewVertex* vertex, const TVECTOR& by) = 0;
  virtual void MoveSelectedVertices(const TVECTOR& by) = 0;

  // The last presented picture as an in-memory BMP file; its size.
  virtual uint32_t ReadImage(CDC* dc, std::vector<BYTE>& bmp) = 0;
  // A font of the current engine, owned by the device; it survives engine
  // changes at the same address. NULL when it cannot be made.
  virtual tagGLVIEW_FONT_INFO* CreateFont(const tagGLVIEW_FONT_REQUEST* request) = 0;
  // NULL deletes every font.
  virtual void DeleteFont(tagGLVIEW_FONT_INFO* font) = 0;
};

class CGLViewBaseDevice : public IGLViewDevice {
 public:
  CGLViewBaseDevice() = default;
  ~CGLViewBaseDevice() override;
  CGLViewBaseDevice(const CGLViewBaseDevice&) = delete;
  CGLViewBaseDevice& operator=(const CGLViewBaseDevice&) = delete;

  BOOL Initialize(IGLViewHost* view, CDC* dc) override;
  BOOL Resize(const RECT32& client) override;
  IGLViewScreenCtrl* GetScreenCtrl() const override { return m_screens.get(); }
  IGLViewVertexBufferCtrl* GetVertexBufferCtrl() const override { return m_buffers.get(); }
  int GetDrawEngineType() const override { return m_engineType; }
  BOOL SelectDrawEngine(int type, CDC* dc) override;
  int GetBlend() const override;
  void SetBlend(int blend) override;
  const RECT32* GetViewportRect() const override;
  void SetViewport(const RECT32& rect) override;
  const tagGLVIEW_LIGHT_INFO* GetLightInfo() const override { return m_lights.get(); }
  DWORD SetLightInfo(const tagGLVIEW_LIGHT_INFO& info) override;
  BOOL Compile() override;
  BOOL Draw(CDrawThreadCtrl* thread) override;
  BOOL Present(CDC* dc, IGLViewHost* view, const RECT32* rect) override;
  void ZoomAll(IGLViewScreen* screen) override;

  CGLViewVertex* PickVertex(const POINT32& point, int& distance, IGLViewVertexBuffer** buffer,
                            BOOL selectedOnly) override;
  BOOL PickEdge(const POINT32& point, CGLViewVertex*& from, CGLViewVertex*& to, int& distance,
                IGLViewVertexBuffer** buffer, BOOL selectedOnly) override;
  CGLViewIndex* PickFacet(const POINT32& point, IGLViewVertexBuffer** buffer, BOOL selectedOnly) override;
  void SelectInPolygon(const POINT32* points, int count, BOOL value, BOOL setOutside, BOOL selectedOnly) override;
  IGLViewVertexBuffer* SelectBufferAt(const POINT32& point, BOOL select, BOOL exclusive) override;
  IGLViewVertexBuffer* PickBuffer(const POINT32& point) override;

  void SetVertexPosition(CGLViewVertex* vertex, const TVECTOR& world) override;
  void MoveVertex(CGLViewVertex* vertex, const TVECTOR& by) override;
  void MoveSelectedVertices(const TVECTOR& by) override;

  uint32_t ReadImage(CDC* dc, std::vector<BYTE>& bmp) override;
  tagGLVIEW_FONT_INFO* CreateFont(const tagGLVIEW_FONT_REQUEST* request) override;
  void DeleteFont(tagGLVIEW_FONT_INFO* font) override;

  virtual IGLViewScreenCtrl* CreateScreenCtrl() = 0;
  virtual IGLViewVertexBufferCtrl* CreateVertexBufferCtrl() = 0;
  // GLVE_OPENGL: the OpenGL engine; GLVE_SOFTWARE: the software engine;
  // NULL for any other type. The new engine is initialised with `dc`.
  virtual IGLViewDrawEngine* CreateDrawEngine(int type, CDC* dc);
  // Two white lights on opposite sides of the box.
  virtual void SetDefaultLights(const TVECTOR& min, const TVECTOR& max);

  // The drawing thread whose frames read this device's data (the
  // process's own unless set); stopped before every change.
  void SetDrawThread(CDrawThreadCtrl* thread);
  CDrawThreadCtrl* GetDrawThread() const { return m_thread; }
  IGLViewDrawEngine* GetDrawEngine() const { return m_engine.get(); }
  IGLViewHost* GetView() const { return m_view; }
  int GetFontCount() const { return static_cast<int>(m_fonts.size()); }

 protected:
  // Stops a frame that may be reading the scene.
  void StopDrawing() const;
  // Moves the vertex's projections on every screen to its new position.
  void Reproject(CGLViewVertex* vertex) const;
  // The screen that takes a pick at the point; NULL: none (or no area).
  IGLViewScreen* PickScreen(const POINT32& point) const;
  // Deletes the screens, the buffers (releasing their display lists while
  // the engine that made them still exists) and the engine.
  void DestroyParts();

 private:
  IGLViewHost* m_view = nullptr;
  std::unique_ptr<IGLViewScreenCtrl> m_screens;
  std::unique_ptr<IGLViewVertexBufferCtrl> m_buffers;
  std::unique_ptr<IGLViewDrawEngine> m_engine;
  int m_engineType = GLVE_SOFTWARE;
  std::unique_ptr<tagGLVIEW_LIGHT_INFO> m_lights;
  std::vector<std::unique_ptr<tagGLVIEW_FONT_INFO>> m_fonts;
  CDrawThreadCtrl* m_thread = &GLViewDrawThread();
};

// One perspective screen.
class CGLViewDevice : public CGLViewBaseDevice {
 public:
  IGLViewScreenCtrl* CreateScreenCtrl() override;
  IGLViewVertexBufferCtrl* CreateVertexBufferCtrl() override;
};

// The quad view: perspective, top, front and side.
class CGLViewMultiDevice : public CGLViewBaseDevice {
 public:
  IGLViewScreenCtrl* CreateScreenCtrl() override;
  IGLViewVertexBufferCtrl* CreateVertexBufferCtrl() override;
};
