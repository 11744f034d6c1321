/*
 * Gives a window or page an off-screen picture: a memory device context with one owned bitmap,
 * sized from an inclusive rectangle and reused while that size stays the same. Create sizes and
 * selects the bitmap, the blit methods copy it out, and Release undoes both. The DIB variant also
 * keeps the bitmap info used to make its section, and reads the bits back through it when
 * blitting.
 */
#include "glview/VirtualDC.h"

#include <new>

CVirtualDC::~CVirtualDC() { CVirtualDC::Release(); }

void CVirtualDC::DeleteBitmap() {
  if (!m_bitmap) return;
  // Putting back the bitmap first selected keeps the context from holding the bitmap that is about
  // to be deleted.
  if (m_oldBitmapSaved) {
    SelectObject(m_oldBitmap);
  } else {
    SelectObject(static_cast<CBitmap*>(nullptr));
  }
  m_bitmap.reset();
}

void CVirtualDC::SelectBitmap(std::unique_ptr<CBitmap> bitmap) {
  CBitmap* previous = SelectObject(bitmap.get());
  // Only the first previous selection is kept; later ones would be this object's own bitmaps.
  if (!m_oldBitmapSaved) {
    m_oldBitmap = previous;
    m_oldBitmapSaved = true;
  }
  m_bitmap = std::move(bitmap);
}

BOOL CVirtualDC::EnsureMemoryDC(CDC* reference) {
  // The memory context is made once and kept across resizes; only the bitmap is replaced.
  if (IsMemoryDC()) return TRUE;
  return CreateCompatibleDC(reference);
}

BOOL CVirtualDC::KeepBitmapFor(const RECT32& rect, int& width, int& height, bool& valid) {
  m_rect = rect;
  // Widened so that extreme edges cannot overflow; rect 10..19 gives width 10, and right = left -
  // 1 gives 0.
  int64_t w = int64_t{rect.right} - rect.left + 1, h = int64_t{rect.bottom} - rect.top + 1;
  valid = w >= 0 && h >= 0 && w <= INT32_MAX && h <= INT32_MAX;
  if (!valid) return FALSE;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  if (!m_bitmap) return FALSE;
  // A bitmap of the same size keeps its picture; any other size deletes it, leaving the caller to
  // make a new one.
  if (m_bitmap->GetSize() == SIZE32{width, height}) return TRUE;
  DeleteBitmap();
  return FALSE;
}

BOOL CVirtualDC::Create(CDC* reference, const RECT32& rect) {
  int width = 0, height = 0;
  bool valid = false;
  if (KeepBitmapFor(rect, width, height, valid)) return TRUE;
  if (!valid) return FALSE;
  std::unique_ptr<CBitmap> bitmap(new (std::nothrow) CBitmap());
  if (!bitmap || !bitmap->CreateCompatibleBitmap(reference, width, height)) return FALSE;
  // The bitmap is made before the context; when this fails, the unique_ptr frees it unselected.
  if (!EnsureMemoryDC(reference)) return FALSE;
  SelectBitmap(std::move(bitmap));
  return TRUE;
}

void CVirtualDC::Release() {
  DeleteBitmap();
  m_oldBitmap = nullptr;
  m_oldBitmapSaved = false;
  // The bitmap is deselected in the line above before the context goes.
  if (IsMemoryDC()) DeleteDC();
}

void CVirtualDC::CopyTo(CDC* dc) {
  if (!m_bitmap || dc == nullptr) return;
  SIZE32 size = m_bitmap->GetSize();
  dc->BitBlt(0, 0, size.cx, size.cy, this, 0, 0, SRCCOPY);
}

BOOL CVirtualDC::BltTo(CDC* dc, const RECT32* rect, DWORD rop) {
  if (!m_bitmap || dc == nullptr) return FALSE;
  const RECT32& r = rect != nullptr ? *rect : m_rect;
  return dc->BitBlt(r.left, r.top, r.right - r.left, r.bottom - r.top, this, 0, 0, rop);
}

// ---- DIB surface ----------------------------------------------------------------------

CVirtualDibDC::~CVirtualDibDC() { CVirtualDibDC::Release(); }

BITMAPINFO32 CVirtualDibDC::MakeBitmapInfo(int width, int height, int bitsPerPixel) {
  BITMAPINFO32 info;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = static_cast<uint16_t>(bitsPerPixel);
  info.bmiHeader.biCompression = BI_RGB;
  if (bitsPerPixel == 24) return info;
  // Only 1 to 8 bits get a table; 24 returned above with none, and other depths also get none.
  int entries = bitsPerPixel >= 1 && bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0;
  if (entries == 256) {
    info.bmiColors = RasterSystemPalette();
  } else if (entries == 2) {
    info.bmiColors = {RGBQUAD32{0, 0, 0, 0}, RGBQUAD32{255, 255, 255, 0}};
  } else if (entries > 0) {
    for (int i = 0; i < entries; ++i) {
      // Even grey steps from black to white: for 4 bits, 16 entries with entry i at 17 * i.
      BYTE v = static_cast<BYTE>(i * 255 / (entries - 1));
      info.bmiColors.push_back(RGBQUAD32{v, v, v, 0});
    }
  }
  return info;
}

std::unique_ptr<CBitmap> CVirtualDibDC::CreateSection(CDC* reference, const BITMAPINFO32& info) {
  std::unique_ptr<CBitmap> bitmap(new (std::nothrow) CBitmap());
  if (!bitmap || !bitmap->CreateDIBSection(reference, info)) return nullptr;
  return bitmap;
}

BOOL CVirtualDibDC::Create(CDC* reference, const RECT32& rect) {
  int w = 0, h = 0;
  bool valid = false;
  if (KeepBitmapFor(rect, w, h, valid)) return TRUE;
  // The info and bits are dropped whenever the bitmap is not kept, even for an invalid size.
  m_info.reset();
  m_bits.clear();
  if (!valid) return FALSE;
  BITMAPINFO32 info = MakeBitmapInfo(w, h, 24);
  std::unique_ptr<CBitmap> section = CreateSection(reference, info);
  if (!section) {
    // Without a reference, the second try repeats 24 bits.
    int bits = reference != nullptr ? reference->GetDeviceCaps(BITSPIXEL) : 24;
    if (bits == 16 || bits == 32) bits = 24;
    info = MakeBitmapInfo(w, h, bits);
    section = CreateSection(reference, info);
    if (!section) return FALSE;
  }
  std::unique_ptr<BITMAPINFO32> kept(new (std::nothrow) BITMAPINFO32());
  if (!kept) return FALSE;
  *kept = std::move(info);
  if (!EnsureMemoryDC(reference)) return FALSE;
  // The info is set only once the context exists, so a failure leaves none behind.
  m_info = std::move(kept);
  SelectBitmap(std::move(section));
  return TRUE;
}

void CVirtualDibDC::Release() {
  CVirtualDC::Release();
  m_info.reset();
  // Swapping with an empty vector frees the capacity, which clear would keep.
  std::vector<BYTE>().swap(m_bits);
}

const BYTE* CVirtualDibDC::GetBits() {
  if (!m_bitmap || !m_info) return nullptr;
  // The bits are read again on each call, so the pointer lasts until the next call or Release.
  if (!RasterGetDIBits(*m_bitmap->GetSurface(), *m_info, m_bits)) return nullptr;
  return m_bits.data();
}

BOOL CVirtualDibDC::BltTo(CDC* dc, const RECT32* rect, DWORD rop) {
  if (!m_bitmap || !m_info || dc == nullptr) return FALSE;
  const BYTE* bits = GetBits();
  if (bits == nullptr) return FALSE;
  const RECT32& r = rect != nullptr ? *rect : m_rect;
  int width = m_info->bmiHeader.biWidth;
  // A negative height marks a top-down DIB; the copy needs the row count.
  int height = m_info->bmiHeader.biHeight < 0 ? -m_info->bmiHeader.biHeight : m_info->bmiHeader.biHeight;
  int result = dc->StretchDIBits(r.left, r.top, width, height, 0, 0, width, height, bits, *m_info, DIB_RGB_COLORS, rop);
  if (result == GDI_ERROR)
    result = dc->SetDIBitsToDevice(r.left, r.top, width, height, 0, 0, 0, height, bits, *m_info, DIB_RGB_COLORS);
  // An empty DIB counts as success even though nothing was drawn.
  return result != GDI_ERROR && result != 0 ? TRUE : (width == 0 || height == 0);
}
