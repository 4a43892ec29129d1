#!/usr/bin/python3
"""Writes the engine's sample meshes and their textures into examples/data/meshes/.

    /usr/bin/python3 tools/content/make_meshes.py [output folder]

Three textured shapes as ASE files, laid out as a modelling tool's ASCII
export writes them (scene block, material list with a *BITMAP, the geometry
object with its vertex and face lists, texture vertices and texture faces,
then the normals block): harvester.ase, worm_segment.ase and rock.ase, each
with a PNG texture of the same name. The worm segment and the rock are also
written in the simple text mesh format (rock.txt, worm_segment.txt) with CR LF
line ends.

Deterministic: every random choice comes from seeded generators and numbers
are written with fixed precision, so running it twice gives the same files.
Needs Python 3 with PIL (Debian: python3-pil). The files it writes are
committed; the build and the tests use those and never run this program.

Coordinates are z-up and every face is turned so that (B - A) x (C - A)
points out of the shape; 1 unit is 1 pixel when a mesh is
drawn flat on the screen. Texture v counts up from the bottom of the picture,
as in the exports (the engine's loader turns it over).
"""

import math
import os
import random
import sys

from PIL import Image, ImageDraw, ImageFilter

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "examples", "data", "meshes")
TEX = 256


# ---------------------------------------------------------------------------
# Mesh building
# ---------------------------------------------------------------------------

class Mesh:
    """Vertices, faces, texture vertices and texture faces, as an export keeps them."""

    def __init__(self, name):
        self.name = name
        self.verts = []
        self.faces = []  # (a, b, c, smoothing group)
        self.tverts = []
        self.tfaces = []

    def vertex(self, p):
        self.verts.append(tuple(float(c) for c in p))
        return len(self.verts) - 1

    def tvertex(self, u, v):
        self.tverts.append((float(u), float(v)))
        return len(self.tverts) - 1

    def face(self, a, b, c, ta, tb, tc, group, centre):
        """A triangle turned so that its normal points away from centre (every
        part is star-shaped about its centre)."""
        pa, pb, pc = self.verts[a], self.verts[b], self.verts[c]
        u = [pb[k] - pa[k] for k in range(3)]
        v = [pc[k] - pa[k] for k in range(3)]
        n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
        out = [(pa[k] + pb[k] + pc[k]) / 3 - centre[k] for k in range(3)]
        if sum(n[k] * out[k] for k in range(3)) < 0:
            b, c, tb, tc = c, b, tc, tb
        self.faces.append((a, b, c, group))
        self.tfaces.append((ta, tb, tc))

    def quad(self, a, b, c, d, ta, tb, tc, td, group, centre):
        self.face(a, b, c, ta, tb, tc, group, centre)
        self.face(a, c, d, ta, tc, td, group, centre)


def atlas_uv(rect, s, t):
    """A point (s, t) in 0..1 of an atlas rectangle (x0, y0, x1, y1) in pixels
    from the picture's top-left, as export texture coordinates (v up)."""
    x0, y0, x1, y1 = rect
    return (x0 + (x1 - x0) * s) / TEX, 1.0 - (y0 + (y1 - y0) * t) / TEX


def add_box(mesh, centre, size, rects, group):
    """An axis-aligned box; rects maps 'top', 'side', 'end', 'bottom' to atlas rectangles."""
    cx, cy, cz = centre
    hx, hy, hz = size[0] / 2, size[1] / 2, size[2] / 2

    def corner(sx, sy, sz):
        return (cx + sx * hx, cy + sy * hy, cz + sz * hz)

    # Each side: four corners counter-clockwise seen from outside, and its picture.
    sides = [
        ([(-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)], "top"),
        ([(-1, 1, -1), (1, 1, -1), (1, -1, -1), (-1, -1, -1)], "bottom"),
        ([(-1, -1, -1), (1, -1, -1), (1, -1, 1), (-1, -1, 1)], "side"),
        ([(1, 1, -1), (-1, 1, -1), (-1, 1, 1), (1, 1, 1)], "side"),
        ([(1, -1, -1), (1, 1, -1), (1, 1, 1), (1, -1, 1)], "end"),
        ([(-1, 1, -1), (-1, -1, -1), (-1, -1, 1), (-1, 1, 1)], "end"),
    ]
    for corners, kind in sides:
        v = [mesh.vertex(corner(*c)) for c in corners]
        st = [(0, 1), (1, 1), (1, 0), (0, 0)]
        t = [mesh.tvertex(*atlas_uv(rects[kind], s, tt)) for s, tt in st]
        mesh.quad(v[0], v[1], v[2], v[3], t[0], t[1], t[2], t[3], group, centre)


def add_cylinder(mesh, centre, radius, length, axis, segments, side_rect, cap_rect, group, profile=None):
    """A closed cylinder along axis 'x', 'y' or 'z'; profile(t) scales the
    radius along the length (t from 0 to 1) in `rings` steps."""
    rings = 1 if profile is None else 6
    cx, cy, cz = centre

    def place(a, r, along):
        ca, sa = math.cos(a) * r, math.sin(a) * r
        if axis == "x":
            return (cx + along, cy + ca, cz + sa)
        if axis == "y":
            return (cx + sa, cy + along, cz + ca)
        return (cx + ca, cy + sa, cz + along)

    ring_ids = []
    for k in range(rings + 1):
        t = k / rings
        r = radius * (profile(t) if profile else 1.0)
        along = -length / 2 + length * t
        ring_ids.append([mesh.vertex(place(2 * math.pi * i / segments, r, along)) for i in range(segments)])
    # Texture vertices of the side: one column more than there are segments, for the seam.
    side_t = [[mesh.tvertex(*atlas_uv(side_rect, i / segments, 1 - k / rings)) for i in range(segments + 1)]
              for k in range(rings + 1)]
    for k in range(rings):
        lo, hi = ring_ids[k], ring_ids[k + 1]
        for i in range(segments):
            j = (i + 1) % segments
            a, b, c, d = lo[i], lo[j], hi[j], hi[i]
            ta, tb, tc, td = side_t[k][i], side_t[k][i + 1], side_t[k + 1][i + 1], side_t[k + 1][i]
            mesh.quad(a, b, c, d, ta, tb, tc, td, group, centre)
    # Caps: a centre vertex and a fan.
    for k in (0, rings):
        centre_v = mesh.vertex(place(0, 0, -length / 2 + length * k / rings))
        centre_t = mesh.tvertex(*atlas_uv(cap_rect, 0.5, 0.5))
        rim_t = [mesh.tvertex(*atlas_uv(cap_rect, 0.5 + 0.5 * math.cos(2 * math.pi * i / segments),
                                        0.5 + 0.5 * math.sin(2 * math.pi * i / segments))) for i in range(segments)]
        ring = ring_ids[k]
        for i in range(segments):
            j = (i + 1) % segments
            mesh.face(centre_v, ring[i], ring[j], centre_t, rim_t[i], rim_t[j], group + 1, centre)


# ---------------------------------------------------------------------------
# Textures
# ---------------------------------------------------------------------------

def speckle(img, seed, count, spread):
    """Darker and lighter specks over the whole picture."""
    rng = random.Random(seed)
    px = img.load()
    w, h = img.size
    for _ in range(count):
        x, y = rng.randrange(w), rng.randrange(h)
        k = 1 + rng.uniform(-spread, spread)
        px[x, y] = tuple(max(0, min(255, int(c * k))) for c in px[x, y])


def value_noise(size, cell, seed):
    rng = random.Random(seed)
    n = size // cell + 2
    small = Image.new("L", (n, n))
    small.putdata([rng.randrange(256) for _ in range(n * n)])
    return small.resize((n * cell, n * cell), Image.BICUBIC).crop((0, 0, size, size))


def harvester_texture():
    """Atlas: hull top, hull side, hull end, cab, cab glass, wheel tread, wheel hub, drum, pipe."""
    img = Image.new("RGB", (TEX, TEX), (90, 90, 90))
    d = ImageDraw.Draw(img)
    # Hull top (0, 0)-(128, 64): painted plates with seams and a hazard stripe.
    d.rectangle((0, 0, 127, 63), fill=(214, 156, 44))
    for x in range(0, 128, 32):
        d.line((x, 0, x, 63), fill=(150, 104, 30), width=2)
    d.line((0, 31, 127, 31), fill=(150, 104, 30), width=2)
    for i in range(0, 128, 16):
        d.polygon([(i, 56), (i + 8, 56), (i + 16, 63), (i + 8, 63)], fill=(30, 30, 30))
    # Hull side (0, 64)-(128, 96) and end (128, 64)-(192, 96).
    d.rectangle((0, 64, 127, 95), fill=(186, 132, 36))
    d.rectangle((4, 70, 123, 88), outline=(120, 84, 24), width=2)
    d.rectangle((128, 64, 191, 95), fill=(170, 120, 34))
    d.rectangle((140, 70, 180, 88), fill=(60, 60, 64))
    # Cab (128, 0)-(192, 64) with glass (192, 0)-(256, 64).
    d.rectangle((128, 0, 191, 63), fill=(226, 226, 218))
    d.rectangle((192, 0, 255, 63), fill=(70, 120, 150))
    d.line((196, 56, 250, 8), fill=(170, 210, 230), width=4)
    # Wheel tread (0, 96)-(128, 128) and hub (128, 96)-(160, 128).
    d.rectangle((0, 96, 127, 127), fill=(36, 34, 32))
    for x in range(0, 128, 8):
        d.rectangle((x, 98, x + 3, 125), fill=(20, 20, 20))
    d.rectangle((128, 96, 159, 127), fill=(36, 34, 32))
    d.ellipse((134, 102, 153, 121), fill=(150, 150, 150), outline=(80, 80, 80))
    # Cutter drum (0, 128)-(128, 160) and pipe (128, 128)-(160, 160).
    d.rectangle((0, 128, 127, 159), fill=(120, 124, 128))
    for x in range(0, 128, 12):
        d.polygon([(x, 159), (x + 6, 128), (x + 10, 128), (x + 4, 159)], fill=(200, 204, 210))
    d.rectangle((128, 128, 159, 159), fill=(70, 70, 74))
    d.rectangle((160, 96, 255, 255), fill=(100, 100, 100))
    d.rectangle((0, 160, 159, 255), fill=(100, 100, 100))
    speckle(img, 101, 2500, 0.12)
    return img


def worm_texture():
    """Skin of the segment: u runs round the body, v along it. Wavy ridges
    round the body over a mottled pink-brown, a paler belly along it."""
    base = value_noise(TEX, 16, 202)
    img = Image.merge("RGB", (base.point(lambda v: 150 + v // 3),
                              base.point(lambda v: 90 + v // 4),
                              base.point(lambda v: 70 + v // 5)))
    px = img.load()
    for y in range(TEX):
        for x in range(TEX):
            # Ridges: dark grooves with a lit edge, bent a little round the body.
            phase = (y + 3 * math.sin(x * 2 * math.pi / TEX * 3)) % 32
            k = 0.62 if phase < 4 else 1.18 if phase < 7 else 1.0
            # Belly: the quarter of the body round u = 0.75 (underneath).
            belly = max(0.0, 1 - abs(x / TEX - 0.75) * 6)
            r, g, b = px[x, y]
            r, g, b = r + (236 - r) * belly * 0.5, g + (190 - g) * belly * 0.5, b + (160 - b) * belly * 0.5
            px[x, y] = (min(255, int(r * k)), min(255, int(g * k)), min(255, int(b * k)))
    speckle(img, 203, 3000, 0.15)
    return img.filter(ImageFilter.SMOOTH)


def rock_texture():
    """Grey-brown stone with cracks."""
    a = value_noise(TEX, 32, 301)
    b = value_noise(TEX, 8, 302)
    g = Image.blend(a, b, 0.35)
    img = Image.merge("RGB", (g.point(lambda v: 70 + v * 2 // 5),
                              g.point(lambda v: 64 + v * 2 // 5),
                              g.point(lambda v: 58 + v // 3)))
    d = ImageDraw.Draw(img)
    rng = random.Random(303)
    for _ in range(14):
        x, y = rng.uniform(0, TEX), rng.uniform(0, TEX)
        pts = [(x, y)]
        for _ in range(6):
            x += rng.uniform(-18, 18)
            y += rng.uniform(-18, 18)
            pts.append((x, y))
        d.line(pts, fill=(40, 36, 32), width=2)
    speckle(img, 304, 4000, 0.2)
    return img


# ---------------------------------------------------------------------------
# Shapes
# ---------------------------------------------------------------------------

def make_harvester():
    """A harvester seen from above: hull, cab, four wheels, a cutter drum in
    front and an exhaust pipe. About 110 units long, x forward."""
    m = Mesh("harvester")
    hull = {"top": (0, 0, 128, 64), "side": (0, 64, 128, 96), "end": (128, 64, 192, 96),
            "bottom": (128, 64, 192, 96)}
    cab = {"top": (128, 0, 192, 64), "side": (192, 0, 256, 64), "end": (192, 0, 256, 64),
           "bottom": (128, 0, 192, 64)}
    add_box(m, (0, 0, 22), (84, 44, 20), hull, 1)
    add_box(m, (-14, 0, 42), (30, 34, 20), cab, 2)
    for x in (-28, 28):
        for y in (-26, 26):
            add_cylinder(m, (x, y, 13), 13, 10, "y", 14, (0, 96, 128, 128), (128, 96, 160, 128), 4)
    add_cylinder(m, (50, 0, 14), 9, 52, "y", 12, (0, 128, 128, 160), (128, 128, 160, 160), 8)
    add_cylinder(m, (-30, 14, 46), 3, 16, "z", 8, (128, 128, 160, 160), (128, 128, 160, 160), 12)
    return m


def make_worm_segment():
    """One segment of a worm's body: a bulging tube along x, 48 units long."""
    m = Mesh("worm_segment")
    add_cylinder(m, (0, 0, 0), 18, 48, "x", 20, (0, 0, TEX, TEX), (0, 0, 64, 64), 1,
                 profile=lambda t: 0.78 + 0.22 * math.sin(math.pi * t))
    return m


def make_rock():
    """A lumpy rock: an icosahedron divided twice, pushed in and out by seeded noise."""
    t = (1 + math.sqrt(5)) / 2
    verts = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t), (0, -1, -t), (0, 1, -t),
             (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
    verts = [tuple(c / math.sqrt(1 + t * t) for c in v) for v in verts]
    faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2),
             (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5), (2, 4, 11),
             (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    for _ in range(2):
        cache = {}

        def mid(a, b):
            key = (min(a, b), max(a, b))
            if key not in cache:
                p = [(verts[a][k] + verts[b][k]) / 2 for k in range(3)]
                n = math.sqrt(sum(c * c for c in p))
                verts.append(tuple(c / n for c in p))
                cache[key] = len(verts) - 1
            return cache[key]

        new = []
        for a, b, c in faces:
            ab, bc, ca = mid(a, b), mid(b, c), mid(c, a)
            new += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
        faces = new
    rng = random.Random(401)
    bumps = [(tuple(rng.uniform(-1, 1) for _ in range(3)), rng.uniform(0.08, 0.22)) for _ in range(9)]
    m = Mesh("rock")
    for v in verts:
        k = 1.0
        for centre, amount in bumps:
            d2 = sum((v[i] - centre[i]) ** 2 for i in range(3))
            k += amount * math.exp(-d2 * 3)
        # Flatter underneath, wider than high.
        m.vertex((v[0] * 34 * k, v[1] * 28 * k, max(v[2], -0.45) * 22 * k))
    for a, b, c in faces:
        uv = []
        for i in (a, b, c):
            x, y, z = verts[i]
            uv.append([0.5 + math.atan2(y, x) / (2 * math.pi), 0.5 + math.asin(max(-1, min(1, z))) / math.pi])
        # A face across the seam gets its small u values moved past 1.
        us = [p[0] for p in uv]
        if max(us) - min(us) > 0.5:
            for p in uv:
                if p[0] < 0.5:
                    p[0] += 1.0
        t = [m.tvertex(p[0], p[1]) for p in uv]
        m.face(a, b, c, t[0], t[1], t[2], 1, (0, 0, 0))
    return m


# ---------------------------------------------------------------------------
# Writers
# ---------------------------------------------------------------------------

def f4(x):
    s = "%.4f" % x
    return "0.0000" if s == "-0.0000" else s


def face_normal(m, f):
    a, b, c = (m.verts[i] for i in f[:3])
    u = [b[k] - a[k] for k in range(3)]
    v = [c[k] - a[k] for k in range(3)]
    n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    length = math.sqrt(sum(x * x for x in n)) or 1.0
    return tuple(x / length for x in n)


def vertex_normals(m):
    sums = [[0.0, 0.0, 0.0] for _ in m.verts]
    for f in m.faces:
        n = face_normal(m, f)
        for i in f[:3]:
            for k in range(3):
                sums[i][k] += n[k]
    out = []
    for s in sums:
        length = math.sqrt(sum(x * x for x in s)) or 1.0
        out.append(tuple(x / length for x in s))
    return out


def write_ase(m, bitmap):
    lines = []
    w = lines.append
    w("*3DSMAX_ASCIIEXPORT\t200")
    w('*COMMENT "AsciiExport Version  2.00 - made by make_meshes.py"')
    w("*SCENE {")
    w('\t*SCENE_FILENAME "%s.max"' % m.name)
    w("\t*SCENE_FIRSTFRAME 0")
    w("\t*SCENE_LASTFRAME 100")
    w("\t*SCENE_FRAMESPEED 30")
    w("\t*SCENE_TICKSPERFRAME 160")
    w("\t*SCENE_BACKGROUND_STATIC 0.0000\t0.0000\t0.0000")
    w("\t*SCENE_AMBIENT_STATIC 0.0000\t0.0000\t0.0000")
    w("}")
    w("*MATERIAL_LIST {")
    w("\t*MATERIAL_COUNT 1")
    w("\t*MATERIAL 0 {")
    w('\t\t*MATERIAL_NAME "%s"' % m.name)
    w('\t\t*MATERIAL_CLASS "Standard"')
    w("\t\t*MATERIAL_AMBIENT 0.5882\t0.5882\t0.5882")
    w("\t\t*MATERIAL_DIFFUSE 0.5882\t0.5882\t0.5882")
    w("\t\t*MATERIAL_SPECULAR 0.9000\t0.9000\t0.9000")
    w("\t\t*MATERIAL_SHINE 0.1000")
    w("\t\t*MATERIAL_SHINESTRENGTH 0.0000")
    w("\t\t*MATERIAL_TRANSPARENCY 0.0000")
    w("\t\t*MATERIAL_WIRESIZE 1.0000")
    w("\t\t*MATERIAL_SHADING Blinn")
    w("\t\t*MATERIAL_XP_FALLOFF 0.0000")
    w("\t\t*MATERIAL_SELFILLUM 0.0000")
    w("\t\t*MATERIAL_FALLOFF In")
    w("\t\t*MATERIAL_XP_TYPE Filter")
    w("\t\t*MAP_DIFFUSE {")
    w('\t\t\t*MAP_NAME "Map #1"')
    w('\t\t\t*MAP_CLASS "Bitmap"')
    w("\t\t\t*MAP_SUBNO 1")
    w("\t\t\t*MAP_AMOUNT 1.0000")
    w('\t\t\t*BITMAP "%s"' % bitmap)
    w("\t\t\t*MAP_TYPE Screen")
    w("\t\t\t*UVW_U_OFFSET 0.0000")
    w("\t\t\t*UVW_V_OFFSET 0.0000")
    w("\t\t\t*UVW_U_TILING 1.0000")
    w("\t\t\t*UVW_V_TILING 1.0000")
    w("\t\t\t*UVW_ANGLE 0.0000")
    w("\t\t\t*UVW_BLUR 1.0000")
    w("\t\t\t*UVW_BLUR_OFFSET 0.0000")
    w("\t\t\t*UVW_NOUSE_AMT 1.0000")
    w("\t\t\t*UVW_NOISE_SIZE 1.0000")
    w("\t\t\t*UVW_NOISE_LEVEL 1")
    w("\t\t\t*UVW_NOISE_PHASE 0.0000")
    w("\t\t\t*BITMAP_FILTER Pyramidal")
    w("\t\t}")
    w("\t}")
    w("}")
    w("*GEOMOBJECT {")
    w('\t*NODE_NAME "%s"' % m.name)
    w("\t*NODE_TM {")
    w('\t\t*NODE_NAME "%s"' % m.name)
    w("\t\t*INHERIT_POS 0 0 0")
    w("\t\t*INHERIT_ROT 0 0 0")
    w("\t\t*INHERIT_SCL 0 0 0")
    w("\t\t*TM_ROW0 1.0000\t0.0000\t0.0000")
    w("\t\t*TM_ROW1 0.0000\t1.0000\t0.0000")
    w("\t\t*TM_ROW2 0.0000\t0.0000\t1.0000")
    w("\t\t*TM_ROW3 0.0000\t0.0000\t0.0000")
    w("\t\t*TM_POS 0.0000\t0.0000\t0.0000")
    w("\t\t*TM_ROTAXIS 0.0000\t0.0000\t0.0000")
    w("\t\t*TM_ROTANGLE 0.0000")
    w("\t\t*TM_SCALE 1.0000\t1.0000\t1.0000")
    w("\t\t*TM_SCALEAXIS 0.0000\t0.0000\t0.0000")
    w("\t\t*TM_SCALEAXISANG 0.0000")
    w("\t}")
    w("\t*MESH {")
    w("\t\t*TIMEVALUE 0")
    w("\t\t*MESH_NUMVERTEX %d" % len(m.verts))
    w("\t\t*MESH_NUMFACES %d" % len(m.faces))
    w("\t\t*MESH_VERTEX_LIST {")
    for i, v in enumerate(m.verts):
        w("\t\t\t*MESH_VERTEX %4d\t%s\t%s\t%s" % (i, f4(v[0]), f4(v[1]), f4(v[2])))
    w("\t\t}")
    w("\t\t*MESH_FACE_LIST {")
    for i, (a, b, c, g) in enumerate(m.faces):
        w("\t\t\t*MESH_FACE %4d:    A: %4d B: %4d C: %4d AB: %4d BC: %4d CA: %4d\t *MESH_SMOOTHING %d \t*MESH_MTLID 0"
          % (i, a, b, c, 1, 1, 1, g))
    w("\t\t}")
    w("\t\t*MESH_NUMTVERTEX %d" % len(m.tverts))
    w("\t\t*MESH_TVERTLIST {")
    for i, (u, v) in enumerate(m.tverts):
        w("\t\t\t*MESH_TVERT %d\t%s\t%s\t0.0000" % (i, f4(u), f4(v)))
    w("\t\t}")
    w("\t\t*MESH_NUMTVFACES %d" % len(m.tfaces))
    w("\t\t*MESH_TFACELIST {")
    for i, (a, b, c) in enumerate(m.tfaces):
        w("\t\t\t*MESH_TFACE %d\t%d\t%d\t%d" % (i, a, b, c))
    w("\t\t}")
    w("\t\t*MESH_NUMCVERTEX 0")
    w("\t\t*MESH_NORMALS {")
    vn = vertex_normals(m)
    for i, f in enumerate(m.faces):
        n = face_normal(m, f)
        w("\t\t\t*MESH_FACENORMAL %d\t%s\t%s\t%s" % (i, f4(n[0]), f4(n[1]), f4(n[2])))
        for k in f[:3]:
            w("\t\t\t\t*MESH_VERTEXNORMAL %d\t%s\t%s\t%s" % (k, f4(vn[k][0]), f4(vn[k][1]), f4(vn[k][2])))
    w("\t\t}")
    w("\t}")
    w("\t*PROP_MOTIONBLUR 0")
    w("\t*PROP_CASTSHADOW 1")
    w("\t*PROP_RECVSHADOW 1")
    w("\t*MATERIAL_REF 0")
    w("}")
    return "\r\n".join(lines) + "\r\n"


def write_text_mesh(m):
    """Header with the marker and the vertex count; vertex lines (index, x, y,
    z, u, v, 0); the vertex normals as the skipped block; face lines (index,
    a, b, c, smoothing group, 0, 0, 0). CR LF line ends."""
    lines = ['mesh "%s" object" 0 0 %d' % (m.name, len(m.verts))]
    for i, v in enumerate(m.verts):
        lines.append("%d %s %s %s 0.0000 0.0000 0" % (i, f4(v[0]), f4(v[1]), f4(v[2])))
    vn = vertex_normals(m)
    lines.append("%d" % len(vn))
    for n in vn:
        lines.append("%s %s %s" % (f4(n[0]), f4(n[1]), f4(n[2])))
    lines.append("%d" % len(m.faces))
    for i, (a, b, c, g) in enumerate(m.faces):
        lines.append("%d %d  %d  %d  %d  0  0  0" % (i, a, b, c, g))
    return "\r\n".join(lines) + "\r\n"


def save_text(name, text):
    path = os.path.join(OUT, name)
    with open(path, "w", newline="") as f:
        f.write(text)
    print("wrote", path)


def main():
    os.makedirs(OUT, exist_ok=True)
    shapes = [
        (make_harvester(), harvester_texture(), True),
        (make_worm_segment(), worm_texture(), True),
        (make_rock(), rock_texture(), True),
    ]
    for mesh, texture, text_too in shapes:
        # The bitmap as an export names it: a path on the modeller's machine,
        # of which the loader keeps the last component.
        save_text(mesh.name + ".ase", write_ase(mesh, "C:\\3dsmax\\maps\\%s.png" % mesh.name))
        path = os.path.join(OUT, mesh.name + ".png")
        texture.save(path, optimize=True)
        print("wrote", path, texture.size)
        if text_too and mesh.name != "harvester":
            save_text(mesh.name + ".txt", write_text_mesh(mesh))


if __name__ == "__main__":
    main()
