#pragma once
// The edit operations: the only road by which the view's commands change
// the model. A command builds one of these objects on its stack, calls one
// operation and lets it go. The operation records its undo cell before the
// model changes, runs the model operation, rolls back where it can fail
// half-way, marks the document modified and tells the views.
//
// Every exit leaves the view's drawing on, also after an exception: the
// views are then told that the model changed (HINT_MODEL_CHANGED) and the
// exception passes on to the command, which shows it.

#include <cstdint>
#include <exception>
#include <memory>

#include "base/Geometry.h"
#include "document/DocCore.h"
#include "platform/Types.h"

class C3DObjManager;
class C3DObject;
class CGLViewIndex;
class CObjCutPlane;
class CUndoStackCell;
class CZelvaneDoc;
class IGLViewVertexBuffer;
struct tagPOLYMESH_OPTION;

// What the edit operations share: the document and its model as it was
// when the operation began. File operations derive from it as well.
class CDocIf {
 public:
  explicit CDocIf(CZelvaneDoc* doc);
  virtual ~CDocIf() = default;
  CDocIf(const CDocIf&) = delete;
  CDocIf& operator=(const CDocIf&) = delete;

  CZelvaneDoc* GetDocument() const { return m_doc; }
  C3DObjManager* GetModel() const { return m_model; }

 protected:
  // Runs `body`, under a "Please wait" progress on a large model when it
  // works on the meshes (`onMeshes`); on an exception turns drawing on,
  // tells the views that the model changed (RestoreViews), and passes the
  // exception on.
  template <class F>
  auto Guarded(F body, bool onMeshes = true) -> decltype(body());
  virtual void RestoreViews();

  CZelvaneDoc* m_doc;
  C3DObjManager* m_model;
};

// Mesh and list edits. Constructing one switches the view's drawing off;
// each operation switches it on again before it tells the views.
class CDocEditIf : public CDocIf {
 public:
  explicit CDocEditIf(CZelvaneDoc* doc);
  // Drawing goes on again when no operation did it (never throws).
  ~CDocEditIf() override;

  // Moves the selected vertices of the selected objects onto the given
  // world coordinates (NULL: that axis stays).
  void SetLeveledCoordinates(const float* x, const float* y, const float* z);
  void MoveSelectedArea(const TVECTOR& v);
  // Erases the selected areas of the selected objects; objects left
  // without vertices disappear. Nothing at all happens when no object has
  // a selected area. `erased`: whether a selected vertex went.
  void EraseSelectedArea(BOOL* erased);
  // Deletes the objects whose selected flag equals `flag`.
  void EraseObjects(BOOL flag);
  // Splits the quads of the selected objects (only the non-planar ones
  // with `nonPlanarOnly`). Not recorded for undo.
  void MakeTriangleMesh(BOOL nonPlanarOnly);
  // One smoothing step on every selected object. FALSE when an object
  // failed or the user cancelled: every selected object is then as before.
  BOOL Smooth();
  // Reduces every selected object to `percent` of its facets; `parameter`
  // is the dialog's second value, which the reduction does not use. FALSE
  // as Smooth.
  BOOL ReducePolygons(int percent, float parameter);
  void ExtractPartingLine();
  // Replaces the selected objects by one surface that the polygon-mesh
  // library rebuilds from their points (`option` is handed to it as it
  // is). FALSE, with nothing recorded, when nothing is selected or the
  // library is missing (the user is told); FALSE with the cell dropped
  // when the library fails.
  BOOL Repolygonize(const tagPOLYMESH_OPTION* option);
  // The polygon-mesh library's test object is appended. Not recorded.
  BOOL RunTest(int parameter);
  // New cut-line contours of the selected objects with the plane. Not
  // recorded, and the document is not modified.
  BOOL PreviewCut(const CObjCutPlane& plane);
  // Replaces the selected objects by the pieces the merge-and-cut library
  // cuts them into (`fill` closes the cut faces). The cell is pushed once
  // the pieces are read, just before the list changes; nothing is
  // recorded when the library fails.
  BOOL CutByPlane(const CObjCutPlane& plane, BOOL fill);
  // Turns the picked facet of the object owning `buffer` over, and with
  // `propagate` the surface around it to agree with it.
  void ReverseOrientation(CGLViewIndex* picked, BOOL propagate, const IGLViewVertexBuffer* buffer);

 private:
  void RestoreViews() override;
  void DrawOn();
  // The end of an edit that changed the model: modified (when it is),
  // drawing on, the views told.
  void Succeed(BOOL modified, uint32_t hint, const CObjectArray* objects = nullptr);
  // The end of an edit that did nothing or failed: drawing on, FALSE.
  BOOL Fail();
  // Lets the views go of the display of objects that the edit replaces.
  void ReleaseDisplay(const CObjectArray& objects);
  // Fail() after that: the views make what is missing anew.
  BOOL FailShowingAgain();
  // Pushes the cell and returns it (the top cell of the stack).
  CUndoStackCell* Push(std::unique_ptr<CUndoStackCell> cell);
  // The matrix or mesh changes of the marked objects in place, recorded.
  template <class Marked, class Change>
  void ChangeInPlace(Marked marked, Change change, BOOL modified);
  // Smooth and Reduce: `run` on each selected object in list order, rolled
  // back without trace at the first failure.
  template <class Run>
  BOOL RunOnSelected(Run run);

  BOOL m_drawOff = FALSE;
  BOOL m_displayReleased = FALSE;  // a view let go of display that the edit replaces
};

// Placement changes of the selected objects, recorded as one matrix cell
// (unless noUndo, for the steps of a drag that recorded its cell at the
// start). The cell is pushed by the first operation, just before the model
// changes. When the object goes, the views redraw (HINT_REDRAW, as a
// draft with noUndo).
class CDocModelMatIf : public CDocIf {
 public:
  CDocModelMatIf(CZelvaneDoc* doc, BOOL noUndo);
  ~CDocModelMatIf() override;

  // Placements back to the object's own axes (curved surfaces too).
  void UndoDeform();
  // Every object leaves the user's local coordinate system.
  void SetGlobalCoordinates();
  // Every object is placed so that `frame`'s placement becomes the
  // identity. FALSE (nothing changed, nothing recorded) when that
  // placement cannot be inverted.
  BOOL SetLocalCoordinates(const C3DObject* frame);
  void MultiplyMatrix(const float m[16]);
  void Translate(const TVECTOR& v);
  void Scale(const float s[3], const TVECTOR& centre);
  void RotateX(float degrees, const TVECTOR& centre);
  void RotateY(float degrees, const TVECTOR& centre);
  void RotateZ(float degrees, const TVECTOR& centre);
  // Applies the fit of the align command. FALSE (nothing changed, nothing
  // recorded) when the aligner has no complete, usable set of points.
  BOOL AlignObjects();

 private:
  // Records (once), makes the change and marks the document modified.
  template <class F>
  void Change(BOOL allObjects, F change);
  // Pushes the matrix cell once: of the selected objects, or of all.
  void Record(BOOL allObjects);
  // Drops the cell this operation pushed (the model did not change).
  void Unrecord();

  BOOL m_noUndo;
  BOOL m_recorded = FALSE;
  int m_uncaught = std::uncaught_exceptions();
};
