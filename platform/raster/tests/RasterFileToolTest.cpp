// Our picture files as an outside reader (Pillow) sees them, and PNG files
// that Pillow writes as we read them.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/raster/DC.h"
#include "platform/tests/RunCommand.h"
#include "platform/raster/tests/RasterTestUtil.h"

namespace {

namespace fs = std::filesystem;


// The Python checker as a shell command. The script is looked up under ZV_SOURCE_DIR, or under the
// current directory when that is unset.
std::string Checker() {
  const char* src = std::getenv("ZV_SOURCE_DIR");
  return "/usr/bin/python3 '" + std::string(src != nullptr ? src : ".") + "/platform/raster/tests/image_checker.py'";
}

// The checker's answer: format and mode names, the size, then one pixel per token.
struct Seen {
  std::string format, mode;
  int width = 0, height = 0;
  std::vector<COLORREF> pixels;  // COLORREF, row by row
};

// The checker prints each pixel as hex red-green-blue. RGB puts red back into the low byte of the
// COLORREF, so "FF8000" becomes RGB(0xFF, 0x80, 0x00). A failed status is reported, but whatever
// output there is still gets parsed.
Seen ReadWithPillow(const std::string& path) {
  auto [out, status] = RunCommand(Checker() + " read '" + path + "'");
  EXPECT_EQ(status, 0) << out;
  Seen seen;
  std::istringstream in(out);
  in >> seen.format >> seen.mode >> seen.width >> seen.height;
  std::string hex;
  while (in >> hex) {
    unsigned v = static_cast<unsigned>(std::stoul(hex, nullptr, 16));
    seen.pixels.push_back(RGB(v >> 16, (v >> 8) & 0xFF, v & 0xFF));
  }
  return seen;
}

// Checks the size first, so the pixel loop never reads past the end of seen.pixels.
void ExpectPixels(const Seen& seen, const CRasterSurface& want, const std::string& what) {
  ASSERT_EQ(seen.width, want.GetWidth()) << what;
  ASSERT_EQ(seen.height, want.GetHeight()) << what;
  ASSERT_EQ(seen.pixels.size(), static_cast<size_t>(want.GetWidth() * want.GetHeight())) << what;
  for (int y = 0; y < want.GetHeight(); ++y)
    for (int x = 0; x < want.GetWidth(); ++x)
      ASSERT_EQ(seen.pixels[static_cast<size_t>(y * want.GetWidth() + x)], want.GetPixel(x, y))
          << what << " at " << x << "," << y;
}

class RasterFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder per process id, so test processes running at once do not share files. TearDown
    // removes it with everything in it.
    dir_ = fs::temp_directory_path() / ("zv_raster_files_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

}  // namespace

TEST_F(RasterFiles, PillowReadsOurPngBmpAndBlocksOfEveryDepth) {
  // 13 columns: rows of 39 bytes at 24 bits, padded to 40.
  CRasterSurface s(13, 7);
  FillNoise(s, 21);
  CDC dc(&s);
  dc.SetBkMode(TRANSPARENT);
  // At y -3 the text is partly above the surface. The transparent background keeps the noise
  // between the strokes.
  dc.TextOut(0, -3, "Zv");
  ASSERT_TRUE(RasterWritePng(s, Path("a.png")));
  ASSERT_TRUE(RasterWriteBmp(s, Path("a.bmp")));
  Seen png = ReadWithPillow(Path("a.png"));
  EXPECT_EQ(png.format, "PNG");
  EXPECT_EQ(png.mode, "RGB");
  ExpectPixels(png, s, "png");
  Seen bmp = ReadWithPillow(Path("a.bmp"));
  EXPECT_EQ(bmp.format, "BMP");
  ExpectPixels(bmp, s, "bmp");
  // The in-memory blocks as files: what Pillow sees equals what our own
  // reader makes of the same rows (exact at 24 and 32 bits, the nearest
  // table entries below).
  for (int depth : {1, 4, 8, 24, 32}) {
    std::vector<BYTE> block;
    uint32_t size = RasterBuildBmpFile(s, 13, 7, depth, block);
    ASSERT_GT(size, 54u);
    std::string path = Path("block" + std::to_string(depth) + ".bmp");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(block.data()), size);
    BITMAPINFO32 info;
    // The info header follows the 14-byte file header. The colour table, when the depth has one,
    // follows the info header.
    info.bmiHeader = RasterReadInfoHeader(block.data() + BITMAPFILEHEADER_SIZE);
    const BYTE* table = block.data() + BITMAPFILEHEADER_SIZE + BITMAPINFOHEADER_SIZE;
    for (int i = 0; i < RasterDibColorCount(depth); ++i)
      info.bmiColors.push_back(RGBQUAD32{table[4 * i], table[4 * i + 1], table[4 * i + 2], table[4 * i + 3]});
    // The little-endian pixel offset at bytes 10..13: 54 for 24 and 32 bits, 54 + 8 for 1 bit, and
    // 54 + 1024 for 8 bits.
    uint32_t offset = block[10] | (block[11] << 8) | (block[12] << 16) | (block[13] << 24);
    CRasterSurface decoded(13, 7);
    CDC out(&decoded);
    ASSERT_EQ(out.SetDIBitsToDevice(0, 0, 13, 7, 0, 0, 0, 7, block.data() + offset, info, DIB_RGB_COLORS), 7);
    if (depth >= 24) {
      EXPECT_TRUE(decoded == s) << depth;
    }
    Seen seen = ReadWithPillow(path);
    EXPECT_EQ(seen.format, "BMP") << depth;
    // Pillow's view is compared with our decoded rows, not with s, because the palette depths keep
    // only the nearest table colours.
    ExpectPixels(seen, decoded, "block of " + std::to_string(depth) + " bits");
  }
}

TEST_F(RasterFiles, WeReadPillowsPngs) {
  for (const char* mode : {"RGB", "RGBA", "L", "P"}) {
    std::string path = Path(std::string("p_") + mode + ".png");
    auto [out, status] = RunCommand(Checker() + " write '" + path + "' " + mode + " 19 11");
    ASSERT_EQ(status, 0) << out;
    CRasterSurface s;
    std::string error;
    ASSERT_TRUE(RasterReadPng(path, s, &error)) << mode << ": " << error;
    Seen seen = ReadWithPillow(path);
    ExpectPixels(seen, s, mode);
    if (std::string(mode) == "RGB") {
      // Checks one pixel against the colour the checker script writes there, so a read that agrees
      // with Pillow must also match that value.
      EXPECT_EQ(s.GetPixel(3, 2), RGB(48, 32, 40));
    }
  }
  CRasterSurface s;
  std::string error;
  // A plain text file has to be turned down with a "not a PNG" reason.
  std::ofstream(Path("not.png")) << "not a picture";
  EXPECT_FALSE(RasterReadPng(Path("not.png"), s, &error));
  EXPECT_NE(error.find("not a PNG"), std::string::npos) << error;
  EXPECT_FALSE(RasterReadPng(Path("missing.png"), s, &error));
  // A default-constructed surface has no pixels, so the write fails and leaves no file behind.
  EXPECT_FALSE(RasterWritePng(s, Path("empty.png"), &error));  // nothing to write
  EXPECT_FALSE(fs::exists(Path("empty.png")));
  CRasterSurface one(1, 1);
  // A folder that does not exist makes even a 1 x 1 write fail.
  EXPECT_FALSE(RasterWritePng(one, Path("no/such/folder.png"), &error));
}
