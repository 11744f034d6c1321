#pragma once
// Off-screen device contexts: a memory device context with a bitmap of its
// own to draw a picture into, then copy onto a window's picture or a page.
// CVirtualDC uses a bitmap compatible with a reference device context;
// CVirtualDibDC uses a device-independent bitmap (the layout pages are
// printed from). Rectangles include their right and bottom edge.

#include <memory>
#include <vector>

#include "platform/raster/DC.h"

class CVirtualDC : public CDC {
 public:
  CVirtualDC() = default;
  ~CVirtualDC() override;

  // Remembers the rectangle; the bitmap is (right - left + 1) x (bottom - top
  // + 1). A bitmap of exactly that size is kept with its picture (TRUE).
  // Otherwise the old bitmap is deselected and deleted, a new one made like
  // the reference and selected into this memory device context (made like
  // the reference when there is none yet). FALSE when either fails.
  virtual BOOL Create(CDC* reference, const RECT32& rect);
  // Deletes the memory device context and the bitmap.
  virtual void Release();
  // The whole bitmap to (0, 0) of the destination (source copy); nothing
  // without a bitmap.
  virtual void CopyTo(CDC* dc);
  // From (0, 0) of the bitmap to the rectangle's top-left corner,
  // (right - left) x (bottom - top) pixels, through the operation; the own
  // rectangle when none is given. FALSE without a bitmap.
  virtual BOOL BltTo(CDC* dc, const RECT32* rect, DWORD rop);

  const RECT32& GetRect() const { return m_rect; }
  CBitmap* GetBitmap() const { return m_bitmap.get(); }

 protected:
  // Deselects (restoring what was selected before) and deletes the bitmap.
  void DeleteBitmap();
  // Selects a new bitmap, remembering the first one selected before.
  void SelectBitmap(std::unique_ptr<CBitmap> bitmap);
  BOOL EnsureMemoryDC(CDC* reference);
  // Remembers the rectangle and gives the bitmap size it needs. TRUE when
  // the bitmap there already has that size; otherwise deletes it.
  // FALSE in `valid` for a size that cannot be made.
  BOOL KeepBitmapFor(const RECT32& rect, int& width, int& height, bool& valid);

  std::unique_ptr<CBitmap> m_bitmap;
  CBitmap* m_oldBitmap = nullptr;
  bool m_oldBitmapSaved = false;
  RECT32 m_rect;
};

class CVirtualDibDC : public CVirtualDC {
 public:
  CVirtualDibDC() = default;
  ~CVirtualDibDC() override;

  // As CVirtualDC::Create, with a DIB section: 24 bits per pixel first;
  // when that fails, the reference's depth (16 and 32 taken as 24). The
  // bitmap info is a 40-byte header (one plane, no compression) and, below
  // 24 bits, a colour table of 2^bits entries: black and white for 2, the
  // system palette for 256 (RasterSystemPalette), grey steps otherwise.
  BOOL Create(CDC* reference, const RECT32& rect) override;
  // Also deletes the DIB section and frees the bitmap info.
  void Release() override;
  // The DIB's bits to the rectangle's top-left corner at the DIB's own size
  // (StretchDIBits; SetDIBitsToDevice when that fails). FALSE without a DIB.
  BOOL BltTo(CDC* dc, const RECT32* rect, DWORD rop) override;

  const BITMAPINFO32* GetBitmapInfo() const { return m_info.get(); }
  // The picture in the DIB's own layout (rows bottom-up, padded to 4
  // bytes), read from the surface now; nullptr without a DIB.
  const BYTE* GetBits();

  // The bitmap info Create uses for a size and depth.
  static BITMAPINFO32 MakeBitmapInfo(int width, int height, int bitsPerPixel);

 protected:
  // Makes the DIB section for the info; a seam for tests of the fallback.
  virtual std::unique_ptr<CBitmap> CreateSection(CDC* reference, const BITMAPINFO32& info);

  std::unique_ptr<BITMAPINFO32> m_info;
  std::vector<BYTE> m_bits;
};
