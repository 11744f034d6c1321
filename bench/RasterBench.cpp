// The pixel layer's hot paths: the spans the scan-line z-buffer writes
// (about a million a frame), thin lines and polygon outlines of wire frames,
// 3 x 3 dots of point clouds, text, and whole-frame copies. Each beside a
// plain loop doing the same pixel work without a device context, so the
// ratio shows what clipping, mixing and set-up cost.
//
//   build/bench/zv_bench_raster

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "platform/raster/DC.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

struct Span {
  int y, x0, x1;
  COLORREF color;
};

// One frame's worth of spans: rows of runs of 1 to 40 pixels.
const std::vector<Span>& FrameSpans() {
  static const std::vector<Span> spans = [] {
    std::vector<Span> out;
    std::mt19937 random(1);
    while (out.size() < 1000000) {
      int y = static_cast<int>(random() % kHeight);
      int x = static_cast<int>(random() % kWidth);
      int n = 1 + static_cast<int>(random() % 40);
      out.push_back(Span{y, x, std::min(kWidth, x + n), static_cast<COLORREF>(random() & 0xFFFFFF)});
    }
    return out;
  }();
  return spans;
}

void BM_SpansThroughDC(benchmark::State& state) {
  CRasterSurface s(kWidth, kHeight);
  CDC dc(&s);
  dc.SetROP2(static_cast<int>(state.range(0)));
  const auto& spans = FrameSpans();
  for (auto _ : state) {
    for (const Span& sp : spans) dc.FillSpan(sp.y, sp.x0, sp.x1, sp.color);
    benchmark::DoNotOptimize(s.GetPixels());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(spans.size()));
}
BENCHMARK(BM_SpansThroughDC)->Arg(R2_COPYPEN)->Arg(R2_XORPEN)->Arg(R2_MASKPENNOT)->Unit(benchmark::kMillisecond);

// Peer: the same spans written with std::fill_n straight into the rows.
void BM_SpansPlainFill(benchmark::State& state) {
  CRasterSurface s(kWidth, kHeight);
  const auto& spans = FrameSpans();
  for (auto _ : state) {
    for (const Span& sp : spans) std::fill_n(s.GetRow(sp.y) + sp.x0, sp.x1 - sp.x0, sp.color);
    benchmark::DoNotOptimize(s.GetPixels());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(spans.size()));
}
BENCHMARK(BM_SpansPlainFill)->Unit(benchmark::kMillisecond);

// Short edges of a dense wire frame: 300k segments of up to 12 pixels.
struct Segment {
  int x0, y0, x1, y1;
};
const std::vector<Segment>& WireSegments() {
  static const std::vector<Segment> segments = [] {
    std::vector<Segment> out;
    std::mt19937 random(2);
    for (int i = 0; i < 300000; ++i) {
      int x = static_cast<int>(random() % kWidth), y = static_cast<int>(random() % kHeight);
      out.push_back(Segment{x, y, x + static_cast<int>(random() % 25) - 12, y + static_cast<int>(random() % 25) - 12});
    }
    return out;
  }();
  return segments;
}

void BM_ThinLinesThroughDC(benchmark::State& state) {
  CRasterSurface s(kWidth, kHeight);
  CDC dc(&s);
  dc.SelectObject(CPen(PS_SOLID, 1, 0x00FF00));
  const auto& segments = WireSegments();
  for (auto _ : state) {
    for (const Segment& g : segments) {
      dc.MoveTo(g.x0, g.y0);
      dc.LineTo(g.x1, g.y1);
    }
    benchmark::DoNotOptimize(s.GetPixels());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(segments.size()));
}
BENCHMARK(BM_ThinLinesThroughDC)->Unit(benchmark::kMillisecond);

// Peer: a textbook Bresenham with a bounds test per pixel.
void BM_ThinLinesPlainBresenham(benchmark::State& state) {
  CRasterSurface s(kWidth, kHeight);
  const auto& segments = WireSegments();
  for (auto _ : state) {
    for (const Segment& g : segments) {
      int x = g.x0, y = g.y0, dx = std::abs(g.x1 - g.x0), dy = -std::abs(g.y1 - g.y0);
      int sx = g.x0 < g.x1 ? 1 : -1, sy = g.y0 < g.y1 ? 1 : -1, err = dx + dy;
      while (x != g.x1 || y != g.y1) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) s.GetRow(y)[x] = 0x00FF00;
        int e2 = 2 * err;
        if (e2 >= dy) err += dy, x += sx;
        if (e2 <= dx) err += dx, y += sy;
      }
    }
    benchmark::DoNotOptimize(s.GetPixels());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(segments.size()));
}
BENCHMARK(BM_ThinLinesPlainBresenham)->Unit(benchmark::kMillisecond);

// Wire-frame quads drawn as outlined polygons (the hidden-line drawer's call).
void BM_QuadOutlines(benchmark::State& state) {
  CRasterSurface s(kWidth, kHeight);
  CDC dc(&s);
  dc.SelectObject(CPen(PS_SOLID, 1, 0xFFFFFF));
  dc.SelectObject(CBrush::Hollow());
  const auto& segments = WireSegments();
  for (auto _ : state) {
    for (size_t i = 0; i + 1 < segments.size(); i += 4) {
      const Segment& a = segments[i];
      POINT32 quad[4] = {{a.x0, a.y0}, {a.x0 + 8, a.y0 + 1}, {a.x0 + 9, a.y0 + 9}, {a.x0 - 1, a.y0 + 8}};
      dc.Polygon(quad, 4);
    }
    benchmark::DoNotOptimize(s.GetPixels());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(segments.size() / 4));
}
BENCHMARK(BM_QuadOutlines)->Unit(benchmark::kMillisecond);

// Point clouds: a 3 x 3 ellipse dot per vertex.
void BM_Dots(benchmark::State& state) {
  CRasterSurface s(kWidth, kHeight);
  CDC dc(&s);
  dc.SelectObject(CPen(PS_SOLID, 1, 0x00FFFF));
  dc.SelectObject(CBrush(0x00FFFF));
  const auto& segments = WireSegments();
  for (auto _ : state) {
    for (const Segment& g : segments) dc.Ellipse(g.x0 - 1, g.y0 - 1, g.x0 + 2, g.y0 + 2);
    benchmark::DoNotOptimize(s.GetPixels());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(segments.size()));
}
BENCHMARK(BM_Dots)->Unit(benchmark::kMillisecond);

void BM_Text(benchmark::State& state) {
  CRasterSurface s(kWidth, kHeight);
  CDC dc(&s);
  dc.SetBkMode(TRANSPARENT);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) dc.TextOut((i * 37) % kWidth, (i * 11) % kHeight, " Perspective ");
    benchmark::DoNotOptimize(s.GetPixels());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_Text)->Unit(benchmark::kMicrosecond);

// A whole frame from the back surface to the front one, and memcpy of the
// same bytes.
void BM_FrameCopy(benchmark::State& state) {
  CRasterSurface a(kWidth, kHeight), b(kWidth, kHeight);
  CDC from(&a), to(&b);
  for (auto _ : state) {
    if (state.range(0) == 0)
      to.BitBlt(0, 0, kWidth, kHeight, &from, 0, 0, SRCCOPY);
    else
      std::memcpy(b.GetPixels(), a.GetPixels(), sizeof(COLORREF) * kWidth * kHeight);
    benchmark::DoNotOptimize(b.GetPixels());
  }
}
BENCHMARK(BM_FrameCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
