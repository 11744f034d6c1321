/*
 * Checks that a CDC with no surface answers GetPixel with CLR_INVALID.
 */
#include <gtest/gtest.h>

#include "platform/raster/DC.h"

TEST(RasterDC, DrawsNothingWithoutSurface) {
  CDC dc;
  EXPECT_EQ(dc.GetPixel(0, 0), CLR_INVALID);
}
