#!/usr/bin/env python3
"""Draws the editor's images: tool-bar buttons, cursors, icons, the splash
bitmap and the small bitmaps of the dialogs and the object list.

    make_images.py [OUT_DIR]      write the PNG files (default: ../images)
    make_images.py --check [DIR]  redraw in memory and compare the pixels
                                  with the files; exit 1 on a difference

Everything is drawn from simple shapes here; nothing is copied from
elsewhere. Only the standard library is used. The file names and cursor hot
spots must match editor/res/Images.cpp.
"""

import math
import os
import struct
import sys
import zlib

SS = 4  # sub-rows per pixel row for anti-aliasing

# ---------------------------------------------------------------------------
# Canvas


class Canvas:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    # -- coverage of a shape: a list of polygons ------------------------------
    def _coverage(self, polys, evenodd):
        cov = {}
        ys = [p[1] for poly in polys for p in poly]
        if not ys:
            return cov
        y0 = max(0, int(math.floor(min(ys))))
        y1 = min(self.h, int(math.ceil(max(ys))))
        for py in range(y0, y1):
            for k in range(SS):
                y = py + (k + 0.5) / SS
                spans = []
                if evenodd:
                    xs = []
                    for poly in polys:
                        xs += _crossings(poly, y)
                    xs.sort()
                    spans = [(xs[i], xs[i + 1]) for i in range(0, len(xs) - 1, 2)]
                else:
                    for poly in polys:
                        xs = sorted(_crossings(poly, y))
                        spans += [(xs[i], xs[i + 1]) for i in range(0, len(xs) - 1, 2)]
                    spans = _union(spans)
                for a, b in spans:
                    a, b = max(a, 0.0), min(b, float(self.w))
                    if b <= a:
                        continue
                    ia, ib = int(math.floor(a)), int(math.floor(b))
                    if ia == ib:
                        _add(cov, ia, py, (b - a) / SS)
                        continue
                    _add(cov, ia, py, (ia + 1 - a) / SS)
                    for x in range(ia + 1, min(ib, self.w)):
                        _add(cov, x, py, 1.0 / SS)
                    if ib < self.w:
                        _add(cov, ib, py, (b - ib) / SS)
        return cov

    def fill(self, polys, color, evenodd=False):
        if polys and isinstance(polys[0][0], (int, float)):
            polys = [polys]
        r, g, b = color[:3]
        a = color[3] if len(color) > 3 else 255
        for (x, y), c in self._coverage(polys, evenodd).items():
            if c <= 0:
                continue
            self.blend(x, y, (r, g, b), a * min(c, 1.0) / 255.0)

    def blend(self, x, y, rgb, alpha):
        if not (0 <= x < self.w and 0 <= y < self.h) or alpha <= 0:
            return
        d = self.px[y * self.w + x]
        da = d[3] / 255.0
        oa = alpha + da * (1 - alpha)
        if oa <= 0:
            return
        for i in range(3):
            d[i] = (rgb[i] * alpha + d[i] * da * (1 - alpha)) / oa
        d[3] = oa * 255.0

    # -- shapes ---------------------------------------------------------------
    def poly(self, pts, fillc=None, line=None, width=1.0):
        if fillc:
            self.fill(pts, fillc)
        if line:
            self.stroke(pts + [pts[0]], line, width)

    def rect(self, x0, y0, x1, y1, fillc=None, line=None, width=1.0):
        """Pixel rectangle: x0..x1, y0..y1 inclusive pixel indices."""
        if fillc:
            self.fill([(x0, y0), (x1 + 1, y0), (x1 + 1, y1 + 1), (x0, y1 + 1)], fillc)
        if line:
            h = width / 2.0
            self.stroke([(x0 + h, y0 + h), (x1 + 1 - h, y0 + h), (x1 + 1 - h, y1 + 1 - h),
                         (x0 + h, y1 + 1 - h), (x0 + h, y0 + h)], line, width, joins=False)

    def circle(self, cx, cy, r, fillc=None, line=None, width=1.0):
        pts = circle_pts(cx, cy, r)
        if fillc:
            self.fill(pts, fillc)
        if line:
            self.stroke(pts + [pts[0]], line, width)

    def stroke(self, pts, color, width=1.0, joins=True, caps=False):
        polys = []
        h = width / 2.0
        for (x0, y0), (x1, y1) in zip(pts, pts[1:]):
            dx, dy = x1 - x0, y1 - y0
            ln = math.hypot(dx, dy)
            if ln == 0:
                continue
            nx, ny = -dy / ln * h, dx / ln * h
            if not joins:  # square ends that meet at right angles
                ex, ey = dx / ln * h, dy / ln * h
                x0, y0, x1, y1 = x0 - ex, y0 - ey, x1 + ex, y1 + ey
            polys.append([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)])
        if joins and width > 1.2:
            inner = pts if caps else pts[1:-1]
            if pts[0] == pts[-1]:
                inner = pts
            for p in inner:
                polys.append(circle_pts(p[0], p[1], h, 12))
        if polys:
            self.fill(polys, color)

    def dot(self, x, y, color, r=0.5):
        """A filled disc around a pixel centre (x + 0.5, y + 0.5)."""
        self.fill(circle_pts(x + 0.5, y + 0.5, r, 12), color)

    def arrow(self, pts, color, width=1.0, head=3.0):
        """Polyline with a filled head at its last point."""
        (x0, y0), (x1, y1) = pts[-2], pts[-1]
        d = math.hypot(x1 - x0, y1 - y0)
        ux, uy = (x1 - x0) / d, (y1 - y0) / d
        bx, by = x1 - ux * head * 1.2, y1 - uy * head * 1.2
        self.stroke(pts[:-1] + [(bx, by)], color, width)
        self.fill([(x1 + ux * 0.3, y1 + uy * 0.3), (bx - uy * head, by + ux * head), (bx + uy * head, by - ux * head)],
                  color)

    def outlined(self, polys, fillc, line, width=1.0):
        """Fills a shape and draws its outline underneath first (halo)."""
        for p in polys:
            self.stroke(p + [p[0]], line, width * 2)
        for p in polys:
            self.fill(p, fillc)

    def halo(self, color=(38, 42, 52)):
        """Puts a one-pixel outline in `color` around everything drawn so far."""
        out = Canvas(self.w, self.h)
        for y in range(self.h):
            for x in range(self.w):
                m = 0.0
                for yy in range(max(0, y - 1), min(self.h, y + 2)):
                    for xx in range(max(0, x - 1), min(self.w, x + 2)):
                        m = max(m, self.px[yy * self.w + xx][3])
                if m > 0:
                    out.px[y * self.w + x] = list(color) + [m]
        out.blit(self, 0, 0)
        self.px = out.px

    def blit(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                s = other.px[y * other.w + x]
                if s[3] > 0:
                    self.blend(ox + x, oy + y, s[:3], s[3] / 255.0)

    def rgba_bytes(self):
        out = bytearray()
        for y in range(self.h):
            out.append(0)
            for x in range(self.w):
                p = self.px[y * self.w + x]
                a = int(round(p[3]))
                if a <= 0:
                    out += b"\0\0\0\0"
                else:
                    out += bytes([_clamp(p[0]), _clamp(p[1]), _clamp(p[2]), min(a, 255)])
        return bytes(out)


def _clamp(v):
    return max(0, min(255, int(round(v))))


def _add(cov, x, y, v):
    cov[(x, y)] = cov.get((x, y), 0.0) + v


def _crossings(poly, y):
    xs = []
    n = len(poly)
    for i in range(n):
        (x0, y0), (x1, y1) = poly[i], poly[(i + 1) % n]
        if (y0 <= y < y1) or (y1 <= y < y0):
            xs.append(x0 + (y - y0) * (x1 - x0) / (y1 - y0))
    return xs


def _union(spans):
    spans.sort()
    out = []
    for a, b in spans:
        if out and a <= out[-1][1]:
            out[-1] = (out[-1][0], max(out[-1][1], b))
        else:
            out.append((a, b))
    return out


def circle_pts(cx, cy, r, n=None):
    if n is None:
        n = max(16, int(r * 6))
    return [(cx + r * math.cos(2 * math.pi * i / n), cy + r * math.sin(2 * math.pi * i / n)) for i in range(n)]


def arc_pts(cx, cy, r, a0, a1, n=None):
    """Points of an arc; angles in degrees, y downwards, counter-clockwise on screen."""
    if n is None:
        n = max(6, int(abs(a1 - a0) / 360 * r * 6))
    return [(cx + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
             cy - r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]


def scale_pts(pts, s, ox=0.0, oy=0.0):
    return [(ox + x * s, oy + y * s) for x, y in pts]


# ---------------------------------------------------------------------------
# PNG


def png_bytes(canvas):
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    ihdr = struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(canvas.rgba_bytes(), 9)) +
            chunk(b"IEND", b""))


def png_pixels(data):
    """Width, height and filter-free RGBA rows of an 8-bit RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat = 8, b""
    w = h = None
    while pos < len(data):
        (n,) = struct.unpack(">I", data[pos:pos + 4])
        tag = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + n]
        if tag == b"IHDR":
            w, h, depth, ctype = struct.unpack(">IIBB", body[:10])
            if depth != 8 or ctype != 6:
                raise ValueError("not 8-bit RGBA")
        elif tag == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = w * 4
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if f == 1:
                line[i] = (line[i] + a) & 0xFF
            elif f == 2:
                line[i] = (line[i] + b) & 0xFF
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(line))
        prev = line
    return w, h, b"".join(rows)


# ---------------------------------------------------------------------------
# Palette

INK = (38, 42, 52)
WHITE = (255, 255, 255)
PAPER = (250, 250, 246)
GREY = (150, 155, 165)
LIGHT = (215, 220, 228)
BLUE = (52, 104, 196)
BLUE_L = (120, 165, 235)
BLUE_D = (30, 64, 130)
RED = (214, 48, 40)
ORANGE = (236, 126, 24)
GREEN = (36, 148, 70)
YELLOW = (238, 192, 72)
YELLOW_D = (206, 150, 40)
PINK = (240, 150, 160)
TEAL = (24, 120, 140)


def four_way(c, cx, cy, r, color, width=1.0, head=2.5):
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        c.arrow([(cx, cy), (cx + dx * r, cy + dy * r)], color, width, head)


def cube(c, x, y, s, faces, line=INK, width=1.0):
    """Isometric-looking cube with its front-left corner near (x, y + s)."""
    d = s * 0.45
    front = [(x, y + d), (x + s, y + d), (x + s, y + d + s), (x, y + d + s)]
    top = [(x, y + d), (x + d, y), (x + d + s, y), (x + s, y + d)]
    side = [(x + s, y + d), (x + s + d, y), (x + s + d, y + s), (x + s, y + d + s)]
    if faces:
        c.fill(front, faces[0])
        c.fill(top, faces[1])
        c.fill(side, faces[2])
    if line:
        for p in (front, top, side):
            c.stroke(p + [p[0]], line, width)
    return front, top, side


def pointer_pts(s=1.0, ox=0.0, oy=0.0):
    pts = [(0, 0), (0, 16), (4, 12.5), (7, 19), (9.5, 18), (6.5, 11.5), (11.5, 11.5)]
    return scale_pts(pts, s, ox, oy)


# ---------------------------------------------------------------------------
# Tool-bar buttons, 16 x 16


def tb_file_new(c):
    page = [(2.5, 0.5), (10, 0.5), (13.5, 4), (13.5, 15.5), (2.5, 15.5)]
    c.poly(page, PAPER, INK)
    c.poly([(10, 0.5), (10, 4), (13.5, 4)], LIGHT, INK)
    c.fill(circle_pts(11.5, 11.5, 3.2), YELLOW)
    c.stroke([(11.5, 9), (11.5, 14)], ORANGE, 1.2)
    c.stroke([(9, 11.5), (14, 11.5)], ORANGE, 1.2)


def tb_file_open(c):
    c.poly([(0.5, 2.5), (5.5, 2.5), (7, 4.5), (13.5, 4.5), (13.5, 14.5), (0.5, 14.5)], YELLOW_D, INK)
    c.poly([(0.5, 14.5), (3, 7.5), (15.5, 7.5), (13.5, 14.5)], YELLOW, INK)


def tb_file_save(c):
    c.rect(1, 1, 14, 14, BLUE, INK)
    c.rect(4, 1, 11, 5, LIGHT, INK)
    c.rect(8, 2, 9, 4, INK)
    c.rect(3, 8, 12, 14, PAPER, INK)
    c.stroke([(5, 10.5), (10, 10.5)], GREY)
    c.stroke([(5, 12.5), (10, 12.5)], GREY)


def tb_erase(c):
    c.stroke([(3, 3), (13, 13)], RED, 3.0, caps=True)
    c.stroke([(13, 3), (3, 13)], RED, 3.0, caps=True)


def tb_undo(c):
    pts = arc_pts(8.5, 10.5, 5, 0, 180)
    c.stroke(pts[:-1], BLUE, 2.0)
    x1, y1 = pts[-1]
    c.fill([(x1 - 3.5, y1 - 1), (x1 + 3.5, y1 - 1), (x1, y1 + 3.5)], BLUE)


def tb_redo(c):
    pts = arc_pts(7.5, 10.5, 5, 180, 0)
    c.stroke(pts[:-1], BLUE, 2.0)
    x1, y1 = pts[-1]
    c.fill([(x1 - 3.5, y1 - 1), (x1 + 3.5, y1 - 1), (x1, y1 + 3.5)], BLUE)


def _tray(c):
    c.poly([(0.5, 9.5), (3.5, 9.5), (3.5, 12.5), (12.5, 12.5), (12.5, 9.5), (15.5, 9.5), (15.5, 15.5), (0.5, 15.5)],
           LIGHT, INK)


def tb_import(c):
    _tray(c)
    c.arrow([(8, 0.5), (8, 11.5)], GREEN, 2.4, 3.2)


def tb_export(c):
    _tray(c)
    c.arrow([(8, 11), (8, 0.5)], GREEN, 2.4, 3.2)


def tb_run_player(c):
    c.rect(0, 13, 15, 15, GREY, INK)
    c.poly([(3.5, 0.5), (14.5, 6), (3.5, 11.5)], GREEN, INK)


def tb_smoothing(c):
    c.stroke([(0.5, 14), (3, 8), (5.5, 12), (8, 5), (10.5, 11), (13, 6), (15.5, 10)], GREY, 1.0)
    pts = [(x / 2.0, 8.5 - 5.5 * math.sin(math.pi * x / 32.0) ** 1.2) for x in range(0, 33)]
    c.stroke(pts, BLUE, 2.0)


def tb_reduce_polygons(c):
    tri = [(1, 14.5), (8, 1.5), (15, 14.5)]
    c.poly(tri, BLUE_L, BLUE_D)
    c.stroke([(4.5, 8), (11.5, 8)], BLUE_D)
    c.stroke([(4.5, 8), (8, 14.5), (11.5, 8)], BLUE_D)
    c.circle(12, 12, 3.9, RED)
    c.stroke([(9.8, 12), (14.2, 12)], WHITE, 1.6)


def tb_reverse_orientation(c):
    c.poly([(0.5, 10.5), (5.5, 6.5), (15.5, 6.5), (10.5, 10.5)], BLUE_L, BLUE_D)
    c.arrow([(8, 8.5), (8, 0.5)], GREEN, 1.6, 2.6)
    c.arrow([(8, 8.5), (8, 15.5)], RED, 1.6, 2.6)


def tb_cut_surface(c):
    c.circle(8, 8, 6.5, BLUE_L, BLUE_D)
    c.poly([(0, 11), (5, 6), (16, 6), (11, 11)], (220, 40, 40, 150))
    c.stroke([(0, 11), (5, 6), (16, 6), (11, 11), (0, 11)], RED, 1.0)


def tb_align_objects(c):
    c.rect(0, 8, 7, 15, LIGHT, INK)
    c.rect(8, 0, 15, 7, BLUE_L, BLUE_D)
    c.arrow([(9.5, 6.5), (3.5, 12.5)], ORANGE, 1.6, 2.4)
    c.dot(0, 8, RED, 1.3)
    c.dot(8, 0, RED, 1.3)


def tb_repolygonize(c):
    pts = [(2, 3), (8, 1.5), (14, 4), (4, 9), (10, 8), (1.5, 14), (8, 14), (14.5, 12)]
    for a, b in ((0, 1), (1, 2), (0, 3), (1, 3), (1, 4), (2, 4), (3, 4), (3, 5), (3, 6), (4, 6), (4, 7), (2, 7),
                 (5, 6), (6, 7)):
        c.stroke([pts[a], pts[b]], BLUE)
    for x, y in pts:
        c.fill(circle_pts(x, y, 1.4), RED)


def tb_rotate_objects(c):
    cube(c, 4, 5, 6, (BLUE, BLUE_L, BLUE_D))
    pts = arc_pts(8, 8, 7, 200, 470)
    c.arrow(pts, ORANGE, 1.4, 2.2)


def tb_move_objects(c):
    c.rect(5, 5, 10, 10, BLUE, BLUE_D)
    four_way(c, 8, 8, 7.5, ORANGE, 1.4, 2.4)


def tb_enlarge_reduce(c):
    c.rect(0, 7, 8, 15, BLUE, BLUE_D)
    c.arrow([(5, 11), (15.5, 11)], ORANGE, 1.6, 2.4)
    c.arrow([(4, 12), (4, 0.5)], ORANGE, 1.6, 2.4)


def tb_uniscale(c):
    c.rect(0, 0, 15, 15, None, GREY)
    c.rect(0, 8, 7, 15, BLUE, BLUE_D)
    c.arrow([(4, 11.5), (14.5, 1.5)], ORANGE, 1.6, 2.6)


def _dashed_rect(c, x0, y0, x1, y1, color):
    for x in range(int(x0), int(x1) + 1):
        for y in (y0, y1):
            if (x + int(y)) % 3 != 2:
                c.rect(x, y, x, y, color)
    for y in range(int(y0), int(y1) + 1):
        for x in (x0, x1):
            if (x + y) % 3 != 2:
                c.rect(x, y, x, y, color)


def tb_move_area(c):
    _dashed_rect(c, 1, 1, 14, 14, INK)
    for x, y in ((4, 4), (11, 4), (4, 11), (11, 11)):
        c.dot(x, y, RED, 1.5)
    four_way(c, 8, 8, 6, ORANGE, 1.4, 2.2)


def tb_select_object(c):
    c.rect(4, 6, 15, 15, BLUE_L, BLUE_D)
    c.outlined([pointer_pts(0.62, 1, 1)], WHITE, INK)


def tb_select_rectangle(c):
    _dashed_rect(c, 0, 2, 15, 13, INK)
    for x, y in ((4, 6), (8, 9), (11, 5), (5, 10)):
        c.dot(x, y, RED, 1.3)


def tb_select_polygon(c):
    poly = [(1, 6), (7, 0.5), (15, 4), (13, 15), (4, 12)]
    for (x0, y0), (x1, y1) in zip(poly, poly[1:] + poly[:1]):
        n = int(math.hypot(x1 - x0, y1 - y0) / 1.5)
        for i in range(n):
            if i % 2 == 0:
                t0, t1 = i / n, (i + 1) / n
                c.stroke([(x0 + (x1 - x0) * t0, y0 + (y1 - y0) * t0), (x0 + (x1 - x0) * t1, y0 + (y1 - y0) * t1)],
                         INK)
    for x, y in ((6, 6), (9, 9), (11, 6)):
        c.dot(x, y, RED, 1.3)


def _eye(c, cx, cy, w, h):
    top = arc_pts(cx, cy + h * 0.9, h * 1.9, 90 + 70, 90 - 70)
    bottom = arc_pts(cx, cy - h * 0.9, h * 1.9, 270 - 70, 270 + 70)
    shape = [(x, y) for x, y in top] + [(x, y) for x, y in bottom]
    sx = w / (top[-1][0] - top[0][0])
    shape = [(cx + (x - cx) * sx, y) for x, y in shape]
    c.poly(shape, WHITE, INK)
    c.circle(cx, cy, h * 0.75, TEAL)
    c.circle(cx, cy, h * 0.35, INK)


def tb_rotate_eye(c):
    _eye(c, 8, 8, 10, 3)
    c.arrow(arc_pts(8, 8, 7, 160, 20), ORANGE, 1.3, 2.2)
    c.arrow(arc_pts(8, 8, 7, 340, 200), ORANGE, 1.3, 2.2)


def hand_shape(s=1.0, ox=0.0, oy=0.0):
    """An open hand, palm up, in a 16-unit box: the shapes to fill."""
    shapes = []
    for fx, top in ((3.5, 3.5), (6.2, 1.5), (8.9, 1.8), (11.6, 3.8)):
        shapes.append(_rounded_bar(fx, top, fx, 10, 1.25))
    shapes.append(_rounded_bar(2.0, 9.5, 4.5, 12.5, 1.2))  # thumb
    shapes.append([(2.3, 9), (13.0, 9), (12.6, 13.5), (10.5, 15.5), (5, 15.5), (3, 13)])
    return [scale_pts(p, s, ox, oy) for p in shapes]


def _rounded_bar(x0, y0, x1, y1, r):
    d = math.hypot(x1 - x0, y1 - y0) or 1.0
    a = math.degrees(math.atan2(-(y1 - y0), x1 - x0))
    return arc_pts(x0, y0, r, a + 90, a + 270, 8) + arc_pts(x1, y1, r, a - 90, a + 90, 8)


def tb_move_eye(c):
    shapes = hand_shape(1.0, 0.5, 0)
    for s in shapes:
        c.stroke(s + [s[0]], INK, 1.6)
    for s in shapes:
        c.fill(s, (252, 226, 196))


def _magnifier(c, cx, cy, r, width, handle):
    c.circle(cx, cy, r, (200, 230, 255, 110))
    c.stroke(circle_pts(cx, cy, r) + [circle_pts(cx, cy, r)[0]], INK, width)
    d = r / math.sqrt(2)
    c.stroke([(cx + d, cy + d), (cx + d + handle, cy + d + handle)], INK, width * 2.2, caps=True)


def tb_zoom(c):
    _magnifier(c, 6.5, 6.5, 5, 1.5, 5)
    c.stroke([(4, 6.5), (9, 6.5)], INK, 1.2)
    c.stroke([(6.5, 4), (6.5, 9)], INK, 1.2)


def tb_fit_to_screen(c):
    for sx, sy in ((0, 0), (1, 0), (0, 1), (1, 1)):
        x = 0.5 if sx == 0 else 15.5
        y = 0.5 if sy == 0 else 15.5
        dx = 4 if sx == 0 else -4
        dy = 4 if sy == 0 else -4
        c.stroke([(x + dx, y), (x, y), (x, y + dy)], INK, 1.0)
    c.rect(4, 4, 11, 11, BLUE, BLUE_D)


def tb_point_cloud(c):
    for i in range(34):
        t = i * 2.39996
        r = 6.8 * math.sqrt((i + 0.5) / 34)
        c.fill(circle_pts(8 + r * math.cos(t), 8 + r * math.sin(t), 0.95, 8), BLUE_D)


def tb_wire_frame(c):
    cube(c, 1.5, 1.5, 9, None, BLUE_D)
    d = 9 * 0.45
    c.stroke([(1.5, 1.5 + d + 9), (1.5 + d, 1.5 + 9), (1.5 + d + 9, 1.5 + 9)], BLUE_L)
    c.stroke([(1.5 + d, 1.5), (1.5 + d, 1.5 + 9)], BLUE_L)


def tb_hide_lines(c):
    cube(c, 1.5, 1.5, 9, (WHITE, WHITE, WHITE), BLUE_D)


def tb_rendering(c):
    cube(c, 1.5, 1.5, 9, (BLUE, BLUE_L, BLUE_D), None)


def tb_coordinates(c):
    c.arrow([(1.5, 14.5), (9, 14.5)], RED, 1.2, 1.8)
    c.arrow([(1.5, 14.5), (1.5, 7)], GREEN, 1.2, 1.8)
    c.arrow([(1.5, 14.5), (6, 10)], BLUE, 1.2, 1.8)
    c.stroke([(7, 5), (14, 1.5)], INK, 1.0)
    c.fill(circle_pts(6.5, 5.3, 1.8), RED)
    c.fill(circle_pts(14, 1.8, 1.8), RED)


TOOLBAR = {
    "file_new": tb_file_new, "file_open": tb_file_open, "file_save": tb_file_save, "erase": tb_erase,
    "undo": tb_undo, "redo": tb_redo, "import": tb_import, "export": tb_export, "run_player": tb_run_player,
    "smoothing": tb_smoothing, "reduce_polygons": tb_reduce_polygons,
    "reverse_orientation": tb_reverse_orientation, "cut_surface": tb_cut_surface,
    "align_objects": tb_align_objects, "repolygonize": tb_repolygonize, "rotate_objects": tb_rotate_objects,
    "move_objects": tb_move_objects, "enlarge_reduce": tb_enlarge_reduce, "uniscale": tb_uniscale,
    "move_area": tb_move_area, "select_object": tb_select_object, "select_rectangle": tb_select_rectangle,
    "select_polygon": tb_select_polygon, "rotate_eye": tb_rotate_eye, "move_eye": tb_move_eye, "zoom": tb_zoom,
    "fit_to_screen": tb_fit_to_screen, "point_cloud": tb_point_cloud, "wire_frame": tb_wire_frame,
    "hide_lines": tb_hide_lines, "rendering": tb_rendering, "coordinates": tb_coordinates,
}

# ---------------------------------------------------------------------------
# Cursors, 32 x 32: black outline, white body, so they show on any colour.

DIGITS = {  # 3 x 5 pixel digits
    "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"],
    "3": ["111", "001", "111", "001", "111"],
}


def digit(c, ch, x, y, color, s=1):
    for row, bits in enumerate(DIGITS[ch]):
        for col, b in enumerate(bits):
            if b == "1":
                c.rect(x + col * s, y + row * s, x + col * s + s - 1, y + row * s + s - 1, color)


def cur_pointer(c, ox=0, oy=0, s=1.0):
    c.fill(pointer_pts(s, ox + 1, oy + 1), WHITE)


def cur_cross(c, x, y):
    """Crosshair centred on the pixel (x, y)."""
    cx, cy = x + 0.5, y + 0.5
    arms = (((cx, cy - 7), (cx, cy - 2)), ((cx, cy + 2), (cx, cy + 7)),
            ((cx - 7, cy), (cx - 2, cy)), ((cx + 2, cy), (cx + 7, cy)))
    for a, b in arms:
        c.stroke([a, b], WHITE, 3.0)
    for a, b in arms:
        c.stroke([a, b], INK, 1.0)
    c.rect(x - 1, y - 1, x + 1, y + 1, WHITE)
    c.rect(x, y, x, y, INK)


def cur_align(obj, point):
    def draw(c):
        cur_cross(c, 7, 7)
        c.rect(14, 17, 22, 27, BLUE, INK)
        digit(c, str(obj), 16, 20, WHITE)
        c.circle(27, 22, 5, RED, INK)
        digit(c, str(point), 26, 20, WHITE)
    return draw


def cur_four_way(c, cx=15.5, cy=15.5, r=13):
    for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
        c.arrow([(cx, cy), (cx + dx * r, cy + dy * r)], WHITE, 2.0, 3.6)
    c.halo()
    c.rect(int(cx) - 1, int(cy) - 1, int(cx) + 1, int(cy) + 1, INK)
    c.rect(int(cx), int(cy), int(cx), int(cy), WHITE)


def cur_move(c):
    cur_four_way(c)


def cur_reverse(c):
    cur_pointer(c)
    c.halo()
    c.poly([(14, 27), (19, 22), (31, 22), (26, 27)], BLUE_L, INK)
    c.arrow([(22.5, 24.5), (22.5, 14)], GREEN, 2, 3)
    c.arrow([(22.5, 24.5), (22.5, 31.5)], RED, 2, 2.5)


def _cut_plane_badge(c):
    c.poly([(19, 30), (24, 25), (31.5, 25), (26.5, 30)], (226, 60, 50, 230), INK)


def cur_cut_move(c):
    cur_four_way(c, 13.5, 13.5, 12)
    _cut_plane_badge(c)


def _rotate_cursor(c, cx=15.5, cy=15.5, r=10):
    c.arrow(arc_pts(cx, cy, r, 120, -150), WHITE, 2.2, 4.0)
    c.halo()
    c.rect(int(cx) - 1, int(cy) - 1, int(cx) + 1, int(cy) + 1, INK)
    c.rect(int(cx), int(cy), int(cx), int(cy), WHITE)


def cur_cut_rotate(c):
    _rotate_cursor(c, 15.5, 15.5, 10)
    _cut_plane_badge(c)


def cur_move_eye(c):
    shapes = hand_shape(1.75, 1.5, 1.5)
    for sh in shapes:
        c.stroke(sh + [sh[0]], INK, 2.0)
    for sh in shapes:
        c.fill(sh, WHITE)
    c.halo(WHITE)
    c.rect(15, 15, 15, 15, INK)


def cur_rotate_eye(c):
    c.arrow(arc_pts(15.5, 15.5, 12, 150, 30), WHITE, 2.0, 3.6)
    c.arrow(arc_pts(15.5, 15.5, 12, 330, 210), WHITE, 2.0, 3.6)
    c.halo()
    _eye(c, 15.5, 15.5, 14, 4)


def cur_rotate(c):
    _rotate_cursor(c)
    cube(c, 19, 21, 6, (BLUE, BLUE_L, BLUE_D))


def _double_arrow(c, a, b):
    mid = ((a[0] + b[0]) / 2, (a[1] + b[1]) / 2)
    c.arrow([mid, b], WHITE, 2.0, 3.6)
    c.arrow([mid, a], WHITE, 2.0, 3.6)


def cur_enlarge(c):
    c.arrow([(15.5, 15.5), (30.5, 15.5)], WHITE, 2.0, 3.6)
    c.arrow([(15.5, 15.5), (15.5, 0.5)], WHITE, 2.0, 3.6)
    c.halo()
    c.rect(11, 11, 19, 19, BLUE_L, INK)
    c.rect(15, 15, 15, 15, INK)


def cur_uniscale(c):
    _double_arrow(c, (3, 3), (28.5, 28.5))
    c.halo()
    c.rect(11, 11, 19, 19, BLUE_L, INK)
    c.rect(15, 15, 15, 15, INK)


def cur_zoom(c):
    ring = circle_pts(12.5, 12.5, 9)
    c.circle(12.5, 12.5, 9, (255, 255, 255, 170))
    c.stroke(ring + [ring[0]], WHITE, 2.0)
    c.stroke([(19, 19), (29, 29)], WHITE, 4.0, caps=True)
    c.halo()
    c.stroke([(8.5, 12.5), (16.5, 12.5)], INK, 1.6)
    c.stroke([(12.5, 8.5), (12.5, 16.5)], INK, 1.6)


CURSORS = {  # name: (draw, hot spot) - hot spots as in Images.cpp
    "align_1_1": (cur_align(1, 1), (7, 7)), "align_1_2": (cur_align(1, 2), (7, 7)),
    "align_1_3": (cur_align(1, 3), (7, 7)), "align_2_1": (cur_align(2, 1), (7, 7)),
    "align_2_2": (cur_align(2, 2), (7, 7)), "align_2_3": (cur_align(2, 3), (7, 7)),
    "move": (cur_move, (15, 15)), "reverse": (cur_reverse, (1, 1)), "cut_rotate": (cur_cut_rotate, (15, 15)),
    "cut_move": (cur_cut_move, (13, 13)), "move_eye": (cur_move_eye, (15, 15)),
    "rotate_eye": (cur_rotate_eye, (15, 15)), "rotate": (cur_rotate, (15, 15)),
    "enlarge": (cur_enlarge, (15, 15)), "uniscale": (cur_uniscale, (15, 15)), "zoom": (cur_zoom, (12, 12)),
}

# ---------------------------------------------------------------------------
# Icons


def shell_facets(cx, cy, rx, ry):
    """A faceted dome (a scanned shell) seen from the front and a little
    above: its quads and their brightness under a light from the upper left."""
    light = (-0.45, -0.55, 0.70)
    ln = math.sqrt(sum(v * v for v in light))
    light = tuple(v / ln for v in light)
    rings, segs = 3, 8

    def point(a, t):
        return (math.cos(t) * math.cos(a), math.sin(t) * math.cos(a), math.sin(a))

    def screen(p):
        return (cx + p[0] * rx, cy - p[2] * ry - p[1] * ry * 0.30)

    facets = []
    for ring in range(rings):
        a0, a1 = math.pi / 2 * ring / rings, math.pi / 2 * (ring + 1) / rings
        for s in range(segs):
            t0, t1 = math.pi + math.pi * s / segs, math.pi + math.pi * (s + 1) / segs
            corners = [point(a0, t0), point(a0, t1), point(a1, t1), point(a1, t0)]
            n = [sum(p[i] for p in corners) for i in range(3)]
            nl = math.sqrt(sum(v * v for v in n))
            shade = 0.35 + 0.65 * max(0.0, sum(n[i] / nl * light[i] for i in range(3)))
            facets.append(([screen(p) for p in corners], shade))
    return facets


def draw_shell(c, cx, cy, rx, ry, line_w):
    base = (240, 146, 44)
    shadow = [(cx + rx * 1.05 * math.cos(2 * math.pi * i / 48), cy + ry * 0.34 * math.sin(2 * math.pi * i / 48))
              for i in range(48)]
    c.fill(shadow, (0, 0, 0, 70))
    for quad, shade in shell_facets(cx, cy, rx, ry):
        col = tuple(min(255, int(v * (0.45 + 0.75 * shade))) for v in base)
        c.fill(quad, col)
        if line_w > 0:
            c.stroke(quad + [quad[0]], (110, 55, 12), line_w)


def icon_app(size):
    c = Canvas(size, size)
    s = size / 64.0
    r = 12 * s
    inset = 2 * s
    box = _rounded_rect(inset, inset, size - inset, size - inset, r)
    c.fill(box, (28, 58, 110))
    c.fill(_rounded_rect(inset, inset + (size - 2 * inset) * 0.55, size - inset, size - inset, r), (22, 46, 90))
    c.stroke(box + [box[0]], (12, 28, 60), max(1.0, 1.5 * s))
    draw_shell(c, 32 * s, 38 * s, 24 * s, 24 * s, max(0.0, 0.9 * s) if size >= 32 else 0.0)
    return c


def icon_doc(size):
    c = Canvas(size, size)
    s = size / 64.0
    page = [(10 * s, 2 * s), (42 * s, 2 * s), (56 * s, 16 * s), (56 * s, 62 * s), (10 * s, 62 * s)]
    c.fill(page, PAPER)
    c.fill([(42 * s, 2 * s), (42 * s, 16 * s), (56 * s, 16 * s)], LIGHT)
    c.stroke(page + [page[0]], INK, max(1.0, 1.5 * s))
    c.stroke([(42 * s, 2 * s), (42 * s, 16 * s), (56 * s, 16 * s)], INK, max(1.0, 1.2 * s))
    draw_shell(c, 33 * s, 44 * s, 17 * s, 17 * s, max(0.0, 0.7 * s) if size >= 32 else 0.0)
    return c


def _rounded_rect(x0, y0, x1, y1, r):
    return (arc_pts(x1 - r, y0 + r, r, 0, 90, 6) + arc_pts(x0 + r, y0 + r, r, 90, 180, 6) +
            arc_pts(x0 + r, y1 - r, r, 180, 270, 6) + arc_pts(x1 - r, y1 - r, r, 270, 360, 6))


def icon_cut_move(size):
    c = Canvas(size, size)
    s = size / 16.0
    c.fill(scale_pts([(0, 12), (5, 7), (16, 7), (11, 12)], s), (226, 60, 50, 190))
    c.stroke(scale_pts([(0, 12), (5, 7), (16, 7), (11, 12), (0, 12)], s), INK, max(1.0, s * 0.8))
    four_way(c, 8 * s, 8 * s, 7.5 * s, INK, 1.2 * s, 2.4 * s)
    return c


def icon_cut_rotate(size):
    c = Canvas(size, size)
    s = size / 16.0
    c.fill(scale_pts([(0, 12), (5, 7), (16, 7), (11, 12)], s), (226, 60, 50, 190))
    c.stroke(scale_pts([(0, 12), (5, 7), (16, 7), (11, 12), (0, 12)], s), INK, max(1.0, s * 0.8))
    c.arrow(arc_pts(8 * s, 7 * s, 5.5 * s, 200, 480), INK, 1.3 * s, 2.4 * s)
    return c


# ---------------------------------------------------------------------------
# Bitmaps


def bmp_rotate_axes():
    c = Canvas(16, 16)
    c.arrow([(2.5, 13.5), (14, 13.5)], RED, 1.2, 1.8)
    c.arrow([(2.5, 13.5), (2.5, 2)], GREEN, 1.2, 1.8)
    c.arrow([(2.5, 13.5), (9, 7)], BLUE, 1.2, 1.8)
    c.arrow(arc_pts(9.5, 6.5, 4.5, 200, 470), ORANGE, 1.2, 2.0)
    return c


def bmp_pt2mesh():
    c = Canvas(100, 100, (255, 255, 255, 255))
    # a wavy height field seen from above at an angle, points left, mesh right
    def surf(i, j):
        x = 8 + i * 7.0 + j * 2.0
        y = 78 - j * 6.0 - 8 * math.sin(i * 0.5) * math.cos(j * 0.6)
        return x, y
    n, m = 12, 9
    for j in range(m):
        for i in range(n):
            x, y = surf(i, j)
            if i >= 5:
                if i + 1 < n:
                    c.stroke([surf(i, j), surf(i + 1, j)], BLUE)
                if j + 1 < m:
                    c.stroke([surf(i, j), surf(i, j + 1)], BLUE)
                    if i + 1 < n:
                        c.stroke([surf(i, j), surf(i + 1, j + 1)], BLUE_L)
    for j in range(m):
        for i in range(n):
            x, y = surf(i, j)
            c.fill(circle_pts(x, y, 1.5, 8), RED if i < 6 else BLUE_D)
    c.arrow([(22, 92), (58, 92)], ORANGE, 2.0, 3.5)
    return c


def bmp_objlist_states():
    c = Canvas(52, 13)
    for k in (1, 2, 3):
        ox = k * 13
        c.rect(ox + 1, 1, ox + 11, 11, WHITE, INK)
        if k == 2:
            c.stroke([(ox + 3, 6.5), (ox + 5.5, 9), (ox + 10, 3.5)], INK, 1.6)
        if k == 3:
            c.rect(ox + 4, 4, ox + 8, 8, GREY)
    return c


def bmp_objlist_items():
    c = Canvas(52, 13)
    page = [(2.5, 0.5), (8, 0.5), (10.5, 3), (10.5, 12.5), (2.5, 12.5)]
    c.poly(page, PAPER, INK)
    c.stroke([(8, 0.5), (8, 3), (10.5, 3)], INK)
    # 1 hidden: a closed eye; 2 shown: an open eye; 3 mixed: the open eye in grey
    lid = [(13 + x / 2.0, 5 + 3 * (1 - ((x / 2.0 - 6.5) / 5.0) ** 2)) for x in range(3, 24)]
    c.stroke(lid, INK, 1.2)
    for lx in (3.5, 6.5, 9.5):
        ly = 5 + 3 * (1 - ((lx - 6.5) / 5.0) ** 2)
        c.stroke([(13 + lx, ly), (13 + lx + (lx - 6.5) * 0.3, ly + 2.5)], INK, 1.0)
    for ox, iris, line in ((26, TEAL, INK), (39, GREY, GREY)):
        top = [(ox + x / 2.0, 6.5 - 3.5 * (1 - ((x / 2.0 - 6.5) / 5.5) ** 2)) for x in range(2, 25)]
        bottom = [(ox + x / 2.0, 6.5 + 3.5 * (1 - ((x / 2.0 - 6.5) / 5.5) ** 2)) for x in range(24, 1, -1)]
        c.poly(top + bottom, WHITE, line)
        c.circle(ox + 6.5, 6.5, 2.3, iris)
        c.circle(ox + 6.5, 6.5, 1.0, line)
    return c


# Stroke letters for the product name: polylines in a box 6 wide, 10 high.
def _letters():
    def arc(cx, cy, r, a0, a1):
        return arc_pts(cx, cy, r, a0, a1, 24)
    return {
        "Z": [[(0, 0), (6, 0), (0, 10), (6, 10)]],
        "e": [[(0, 7), (6, 7)] + arc(3, 7, 3, 0, 300)],
        "l": [[(1, -0.5), (1, 10)]],
        "v": [[(0, 4), (3, 10), (6, 4)]],
        "a": [arc(3, 7, 3, 0, 360), [(6, 4), (6, 10)]],
        "n": [[(0, 4), (0, 10)], arc(3, 7, 3, 180, 0), [(6, 7), (6, 10)]],
    }


def draw_word(c, word, x, y, size, color, width):
    letters = _letters()
    advance = {"Z": 8.0, "e": 8.0, "l": 3.5, "v": 8.0, "a": 8.5, "n": 8.0}
    s = size / 10.0
    for ch in word:
        for line in letters[ch]:
            c.stroke(scale_pts(line, s, x, y), color, width, caps=True)
        x += advance[ch] * s


def bmp_splash():
    w, h = 480, 300
    c = Canvas(w, h, (0, 0, 0, 255))
    for y in range(h):  # vertical gradient, darkest at the bottom for the notice
        t = y / (h - 1)
        col = (int(30 - 18 * t), int(66 - 40 * t), int(122 - 70 * t))
        c.fill([(0, y), (w, y), (w, y + 1), (0, y + 1)], col)
    # a faint grid floor
    for i in range(-8, 9):
        c.stroke([(240 + i * 18, 226), (240 + i * 60, 300)], (60, 100, 160, 90), 1.0)
    for k, y in enumerate((226, 236, 250, 270, 296)):
        c.stroke([(0, y), (w, y)], (60, 100, 160, 60 + k * 10), 1.0)
    draw_shell(c, 135, 224, 105, 105, 1.2)
    draw_word(c, "Zelvane", 256, 96, 40, (255, 255, 255), 4.5)
    c.stroke([(256, 160), (462, 160)], (236, 126, 24), 3.0)
    c.rect(0, 0, w - 1, h - 1, None, (0, 0, 0))
    return c


# ---------------------------------------------------------------------------


def render_all():
    images = {}
    for name, draw in TOOLBAR.items():
        c = Canvas(16, 16)
        draw(c)
        images["toolbar/%s.png" % name] = c
    for name, (draw, _hot) in CURSORS.items():
        c = Canvas(32, 32)
        draw(c)
        images["cursors/%s.png" % name] = c
    for size in (16, 22, 24, 32, 48, 64, 128, 256):
        images["icons/zelvane_%d.png" % size] = icon_app(size)
        images["icons/zelvane-document_%d.png" % size] = icon_doc(size)
    for size in (16, 32):
        images["icons/cut_move_%d.png" % size] = icon_cut_move(size)
        images["icons/cut_rotate_%d.png" % size] = icon_cut_rotate(size)
    images["bitmaps/splash.png"] = bmp_splash()
    images["bitmaps/rotate_axes.png"] = bmp_rotate_axes()
    images["bitmaps/pt2mesh.png"] = bmp_pt2mesh()
    images["bitmaps/objlist_states.png"] = bmp_objlist_states()
    images["bitmaps/objlist_items.png"] = bmp_objlist_items()
    return images


def main(argv):
    here = os.path.dirname(os.path.abspath(__file__))
    check = "--check" in argv
    args = [a for a in argv[1:] if a != "--check"]
    out = args[0] if args else os.path.join(here, "..", "images")
    images = render_all()
    bad = 0
    for rel, canvas in sorted(images.items()):
        path = os.path.join(out, rel)
        if check:
            try:
                with open(path, "rb") as f:
                    w, h, pixels = png_pixels(f.read())
            except (OSError, ValueError) as e:
                print("%s: %s" % (rel, e))
                bad += 1
                continue
            rows = canvas.rgba_bytes()
            stride = canvas.w * 4 + 1
            want = b"".join(rows[y * stride + 1:(y + 1) * stride] for y in range(canvas.h))
            if (w, h) != (canvas.w, canvas.h) or pixels != want:
                print("%s: differs from what the generator draws" % rel)
                bad += 1
            continue
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(png_bytes(canvas))
    if check:
        print("%d images checked, %d differ" % (len(images), bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
