#!/usr/bin/python3
"""DXF files checked and made by ezdxf for the DXF tool tests.

  dxf_checker.py read FILE   prints "FACE x y z x y z x y z x y z" for every
                             3DFACE of the model space, in file order
  dxf_checker.py make DIR    writes reader inputs into DIR: R12 and R2000,
                             each with LF and with CR LF line ends, and an
                             R12 file of faces without z groups and of
                             SOLIDs with extrusion directions
  dxf_checker.py polylines FILE
                             prints every POLYLINE of the model space in
                             file order: "POLYLINE layer 2d|3d count", then
                             "VERTEX x y z" for each of its vertices
  dxf_checker.py expect FILE prints the faces the editor should import: the
                             3DFACEs and SOLIDs of the ENTITIES section and
                             of the first block that have three distinct
                             corners, each with those around its outline
                             ("FACE x y z ..."); ezdxf gives the outline of
                             a SOLID, in world coordinates; then
                             "LEFT blocks meshes degenerate": the faces of
                             the other blocks (their meshes' too), the
                             faces of polyface and polygon meshes of the
                             read ones, and the 3DFACEs and SOLIDs of the
                             read ones with fewer than three distinct
                             corners
"""

import struct
import sys

import ezdxf
from ezdxf.lldxf.tagger import ascii_tags_loader


def as_float(p):
    """The point as the editor holds it, in single precision."""
    return tuple(struct.unpack("f", struct.pack("f", c))[0] for c in p)


def distinct(points):
    """Points that differ from every earlier one (exactly, as floats)."""
    kept = []
    for p in points:
        if all(as_float(p) != as_float(q) for q in kept):
            kept.append(p)
    return kept


def face_corners(e):
    return [tuple(e.dxf.get(f"vtx{i}")) for i in range(4)]


def outline(e):
    if e.dxftype() == "SOLID":
        return [tuple(v) for v in e.wcs_vertices()]
    return face_corners(e)


def first_block_name(path):
    with open(path, "rt", encoding="cp1252", newline=None) as f:
        in_blocks = False
        tags = ascii_tags_loader(f)
        prev = None
        for tag in tags:
            if prev is not None and prev.code == 0 and prev.value == "SECTION" and tag.code == 2:
                in_blocks = tag.value == "BLOCKS"
            if in_blocks and prev is not None and prev.code == 0 and prev.value == "BLOCK":
                # the block's name is its group 2
                for t in tags:
                    if t.code == 2:
                        return t.value
            prev = tag
    return None


def mesh_faces(e):
    """The faces of a polyface or polygon mesh; 0 for other polylines."""
    if e.dxftype() != "POLYLINE":
        return 0
    if e.is_poly_face_mesh:
        return len(list(e.faces()))
    if e.is_polygon_mesh:
        m, n = e.dxf.m_count, e.dxf.n_count
        if m < 2 or n < 2:
            return 0
        return (m if e.is_m_closed else m - 1) * (n if e.is_n_closed else n - 1)
    return 0


def expected_faces(path):
    """The faces read, and the counts of those left out."""
    doc = ezdxf.readfile(path)
    faces = []
    layouts = [doc.modelspace()]
    name = first_block_name(path)
    if name is not None and name in doc.blocks:
        block = doc.blocks.get(name)
        if not block.is_any_layout:
            layouts.append(block)
    meshes = degenerate = 0
    for layout in layouts:
        for e in layout:
            if e.dxftype() in ("3DFACE", "SOLID"):
                corners = distinct(outline(e))
                if len(corners) >= 3:
                    faces.append(corners)
                else:
                    degenerate += 1
            meshes += mesh_faces(e)
    in_blocks = 0
    for block in doc.blocks:
        if block.name == name or block.is_any_layout:
            continue
        for e in block:
            in_blocks += 1 if e.dxftype() in ("3DFACE", "SOLID") else mesh_faces(e)
    return faces, (in_blocks, meshes, degenerate)


def line(corners):
    return "FACE " + " ".join(f"{c:.6f}" for p in corners for c in p)


def make(folder):
    long_text = "x" * 300
    for version in ("R12", "R2000"):
        doc = ezdxf.new(version)
        msp = doc.modelspace()
        msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
        msp.add_3dface([(1, 0, 0), (2, 0, 0.5), (1, 1, 0), (1, 1, 0)])  # a triangle
        msp.add_text(long_text)
        block = doc.blocks.new("B1")
        block.add_3dface([(0, 0, 5), (1, 0, 5), (1, 1, 5)])
        msp.add_blockref("B1", (10, 0, 0))
        msp.add_polyline2d([(0, 0), (1, 0), (1, 1)])
        msp.add_polyline3d([(0, 0, 0), (1, 0, 1), (1, 1, 2)])
        pf = msp.add_polyface()
        pf.append_face([(0, 0, 0), (1, 0, 0), (1, 1, 0)])
        msp.add_solid([(3, 0, 0), (4, 0, 0), (3, 1, 0), (4, 1, 0)])
        msp.add_3dface([(7, 7, 7), (8.25, 7, 7), (8, 9, 7.5), (7, 9, 7)])
        base = f"{folder}/gen_{version.lower()}"
        doc.saveas(base + "_lf.dxf")
        with open(base + "_lf.dxf", "rb") as f:
            data = f.read()
        with open(base + "_crlf.dxf", "wb") as f:
            f.write(data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n"))
    # Faces of a 2D drawing give no z groups; SOLIDs lie in the plane of
    # their extrusion direction. Written by hand: ezdxf writes every z.
    def entity(kind, groups):
        return f"0\n{kind}\n8\n0\n" + "".join(f"{code}\n{value}\n" for code, value in groups)
    square = [(10, 1), (20, 1), (11, 2), (21, 1), (12, 2), (22, 2), (13, 1), (23, 2)]
    raised = [(10, 5), (20, 0), (30, 2), (11, 6), (21, 0), (31, 2), (12, 5), (22, 1), (32, 2), (13, 6), (23, 1), (33, 2)]
    with open(f"{folder}/gen_r12_2d_lf.dxf", "w", newline="\n") as f:
        f.write("0\nSECTION\n2\nENTITIES\n")
        f.write(entity("3DFACE", square))
        f.write(entity("SOLID", [(10, 3), (20, 3), (11, 4), (21, 3), (12, 3), (22, 4), (13, 3), (23, 4)]))
        f.write(entity("SOLID", raised + [(210, 0), (220, 0), (230, -1)]))
        f.write(entity("SOLID", raised + [(210, 0.6), (220, 0), (230, 0.8)]))
        f.write(entity("SOLID", raised + [(210, 0), (220, 2), (230, 0)]))
        f.write(entity("SOLID", raised + [(210, 0.01), (220, -0.005), (230, 1)]))
        f.write("0\nENDSEC\n0\nEOF\n")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    if sys.argv[1] == "read":
        doc = ezdxf.readfile(sys.argv[2])
        for e in doc.modelspace().query("3DFACE"):
            print(line(face_corners(e)))
    elif sys.argv[1] == "polylines":
        doc = ezdxf.readfile(sys.argv[2])
        for e in doc.modelspace().query("POLYLINE"):
            kind = "3d" if e.is_3d_polyline else "2d"
            print(f"POLYLINE {e.dxf.layer} {kind} {len(e)}")
            for v in e.vertices:
                print("VERTEX " + " ".join(f"{c:.6f}" for c in v.dxf.location))
    elif sys.argv[1] == "make":
        make(sys.argv[2])
    elif sys.argv[1] == "expect":
        faces, left = expected_faces(sys.argv[2])
        for corners in faces:
            print(line(corners))
        print("LEFT %d %d %d" % left)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()
