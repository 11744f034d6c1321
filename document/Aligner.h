#pragma once
// The state of the align command: three reference points picked on a first
// (fixed) object and three on a second (moving) one, in the order first 1,
// second 1, first 2, second 2, first 3, second 3; and the rigid placement
// that puts the second object onto the first.
//
// The objects are known by their display buffers, as the view picks them.
// The document resets the aligner whenever the object list or a mesh
// changes, so that it never names a buffer of a deleted object.

#include "platform/Types.h"

class C3DObjManager;
class C3DObject;
class IGLViewDrawEngine2D;
class IGLViewVertexBuffer;

class CObjAligner {
 public:
  explicit CObjAligner(C3DObjManager* manager);
  CObjAligner(const CObjAligner& other) = delete;
  // Copies the picked points and the step, not the manager.
  CObjAligner& operator=(const CObjAligner& other);
  virtual ~CObjAligner() = default;

  void Reset();
  // Takes the vertex `index` of the object owning `buffer` as the next
  // reference point. FALSE when nothing was picked, the pick belongs to the
  // wrong object, or it would make the object's points unusable (the same
  // point twice, or three points on one line: the user is told). `step`
  // and `point` receive the state after the call: whose point is next (0
  // the first object, 1 the second, -1 all six are set) and which pair.
  BOOL AddPoint(const IGLViewVertexBuffer* buffer, int index, int& step, int& point);
  // Forgets the last point; FALSE when there was none. Going back to the
  // very first point forgets the first object as well.
  BOOL StepBack();
  // Moves the second object so that its first point lies on the first
  // object's, the direction to its second point runs along the first
  // object's, and its three points lie in the plane of the first object's
  // three (on the same side). FALSE, with nothing changed, when the six
  // points are not all set or their objects are gone.
  BOOL Execute();
  // The point marks (green, yellow, red for the first, second and third
  // pair) and the lines between the pairs, at the display vertices' pixels.
  void Draw(IGLViewDrawEngine2D* engine, int screen) const;

  int GetStep() const { return m_step; }
  int GetPoint() const { return m_point; }
  const IGLViewVertexBuffer* GetFirst() const { return m_first; }
  const IGLViewVertexBuffer* GetSecond() const { return m_second; }
  int GetFirstIndex(int k) const { return m_firstIdx[k]; }
  int GetSecondIndex(int k) const { return m_secondIdx[k]; }

 private:
  // The object owning `buffer` and its vertex `index`, when both exist.
  C3DObject* FindObject(const IGLViewVertexBuffer* buffer, int index) const;
  // TRUE when `index` may join the points `indices` already set before
  // slot `slot` on the object owning `buffer`.
  BOOL IsUsablePick(const IGLViewVertexBuffer* buffer, const int indices[3], int slot, int index) const;

  C3DObjManager* m_manager;
  const IGLViewVertexBuffer* m_first = nullptr;
  int m_firstIdx[3] = {-1, -1, -1};
  const IGLViewVertexBuffer* m_second = nullptr;
  int m_secondIdx[3] = {-1, -1, -1};
  int m_step = 0;
  int m_point = 0;
};
