#!/usr/bin/env python3
"""Writes the volume-file fixtures of the geometry tests (and the seeds of the
volume reader's fuzz target). Run from this folder: python3 make_fixtures.py

A volume file: a 4-byte header, then blocks of a four-character id, a u32
count and a payload ("VERT" floats x y z, "INDX" u16 indices, "SIDE" bytes),
little-endian."""
import struct

HEADER = b"VOL\x00"


def block(ident, count, payload):
    return ident + struct.pack("<I", count) + payload


def vert(points):
    return block(b"VERT", len(points), b"".join(struct.pack("<3f", *p) for p in points))


def indx(indices, count=None):
    return block(b"INDX", len(indices) if count is None else count, struct.pack("<%dH" % len(indices), *indices))


def side(values):
    return block(b"SIDE", len(values), bytes(values))


def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def inward(points, tri, centre):
    """The triangle wound so that (q1 - q0) x (q2 - q0) points at the centre."""
    q0, q1, q2 = (points[i] for i in tri)
    if dot(cross(sub(q1, q0), sub(q2, q0)), sub(centre, q0)) > 0:
        return tri
    return (tri[0], tri[2], tri[1])


# A cube of side 2 around (10, 20, 30): each face two triangles; the SIDE
# bytes 1 front (+x), 2 top (+z), 3 left (+y), 4 right (-y), 5 rear (-x),
# 6 bottom (-z).
C = (10.0, 20.0, 30.0)
CUBE = [(C[0] + x, C[1] + y, C[2] + z) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]


def corner(x, y, z):
    return CUBE.index((C[0] + x, C[1] + y, C[2] + z))


FACES = [  # (side byte, four corners around the face)
    (1, [(1, -1, -1), (1, 1, -1), (1, 1, 1), (1, -1, 1)]),
    (2, [(-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)]),
    (3, [(-1, 1, -1), (1, 1, -1), (1, 1, 1), (-1, 1, 1)]),
    (4, [(-1, -1, -1), (1, -1, -1), (1, -1, 1), (-1, -1, 1)]),
    (5, [(-1, -1, -1), (-1, 1, -1), (-1, 1, 1), (-1, -1, 1)]),
    (6, [(-1, -1, -1), (1, -1, -1), (1, 1, -1), (-1, 1, -1)]),
]
TRIANGLES = []
SIDES = []
for byte, quad in FACES:
    a, b, c, d = (corner(*q) for q in quad)
    for tri in ((a, b, c), (a, c, d)):
        TRIANGLES.append(inward(CUBE, tri, C))
        SIDES.append(byte)
INDICES = [i for t in TRIANGLES for i in t]


def write(name, data):
    with open(name, "wb") as f:
        f.write(HEADER + data)


write("cube.vol", vert(CUBE) + indx(INDICES) + side(SIDES))
write("unknown_block.vol", vert(CUBE) + indx(INDICES) + side(SIDES) + block(b"JUNK", 0, b""))
# A vertex count far beyond the bytes that follow.
write("count_past_end.vol", block(b"VERT", 1000000, b"".join(struct.pack("<3f", *p) for p in CUBE)))
write("index_before_vertices.vol", indx(INDICES) + vert(CUBE) + side(SIDES))
write("index_out_of_range.vol", vert(CUBE) + indx(INDICES[:-1] + [8]) + side(SIDES))
write("index_count_not_multiple_of_three.vol", vert(CUBE) + indx(INDICES[:-1]) + side(SIDES))
write("side_count_mismatch.vol", vert(CUBE) + indx(INDICES) + side(SIDES[:-1]))
write("no_triangles.vol", vert(CUBE) + side([]))
# A tetrahedron along the diagonal of a 100-unit box: a solid hull (volume
# 50/3) that fills a very small part of its bounds; it loads.
SLIVER = [(0.0, 0.0, 0.0), (100.0, 100.0, 100.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)]
SLIVER_CENTRE = tuple(sum(p[k] for p in SLIVER) / 4 for k in range(3))
SLIVER_TRIANGLES = [inward(SLIVER, t, SLIVER_CENTRE) for t in ((0, 1, 2), (0, 1, 3), (0, 2, 3), (1, 2, 3))]
write("sliver.vol", vert(SLIVER) + indx([i for t in SLIVER_TRIANGLES for i in t]) + side([1, 2, 3, 4]))
# A square with no thickness, its two triangles written once each way round:
# a hull without inside.
FLAT = [(0.0, 0.0, 5.0), (4.0, 0.0, 5.0), (4.0, 4.0, 5.0), (0.0, 4.0, 5.0)]
write("flat.vol", vert(FLAT) + indx([0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2]) + side([2, 2, 6, 6]))
# One triangle wound the wrong way round.
REVERSED = list(INDICES)
REVERSED[1], REVERSED[2] = REVERSED[2], REVERSED[1]
write("reversed_triangle.vol", vert(CUBE) + indx(REVERSED) + side(SIDES))
