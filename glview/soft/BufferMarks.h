#pragma once
// The marks of a buffer's selected vertices and of the edges between two
// of them, from the pixels of the screen's last projection (cut at the
// near plane), drawn the same way by every engine's 2D engine.

#include "glview/DrawEngine.h"

class IGLViewScreen;
class IGLViewVertexBuffer;

// Draws with the parameters' mode, colour, point size and line width; the
// 2D engine's draw mode is restored.
void GLViewDrawBufferMarks(IGLViewDrawEngine2D& e2, IGLViewVertexBuffer* buffer, IGLViewScreen* screen,
                           const tagGLVIEW_MARK_PARAMS& params);
