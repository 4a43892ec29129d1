#!/usr/bin/python3
# Writes the seed corpora of the mesh targets: a textured pyramid as an ASE
# export (CR LF and LF), the same shape as a text mesh (CR LF, LF and CR) and
# in the binary format. Run from any folder; the files are committed.
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

VERTICES = [(0, 0, 20), (-10, -10, 0), (10, -10, 0), (10, 10, 0), (-10, 10, 0)]
FACES = [(0, 1, 2), (0, 2, 3), (0, 3, 4), (0, 4, 1), (1, 4, 3), (1, 3, 2)]
TVERTS = [(0.5, 1.0), (0.0, 0.0), (1.0, 0.0), (1.0, 0.25), (0.0, 0.25)]


def write(target, name, data):
    path = os.path.join(HERE, "corpus", target, "seeds")
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)
    regressions = os.path.join(HERE, "corpus", target, "regressions")
    os.makedirs(regressions, exist_ok=True)
    keep = os.path.join(regressions, ".gitkeep")
    if not os.listdir(regressions):
        open(keep, "w").close()


def ase(end, bitmap=True):
    lines = ["*3DSMAX_ASCIIEXPORT\t200", "*MATERIAL_LIST {", "\t*MATERIAL 0 {"]
    if bitmap:
        lines += ["\t\t*MAP_DIFFUSE {", '\t\t\t*BITMAP "C:\\maps\\skin.png"', "\t\t}"]
    lines += ["\t}", "}", "*GEOMOBJECT {", "\t*MESH {",
              "\t\t*MESH_NUMVERTEX %d" % len(VERTICES), "\t\t*MESH_NUMFACES %d" % len(FACES),
              "\t\t*MESH_VERTEX_LIST {"]
    lines += ["\t\t\t*MESH_VERTEX %4d\t%.4f\t%.4f\t%.4f" % ((i,) + v) for i, v in enumerate(VERTICES)]
    lines += ["\t\t}", "\t\t*MESH_FACE_LIST {"]
    lines += ["\t\t\t*MESH_FACE %4d:    A: %4d B: %4d C: %4d AB:    1 BC:    1 CA:    1\t *MESH_SMOOTHING 1"
              % ((i,) + f) for i, f in enumerate(FACES)]
    lines += ["\t\t}", "\t\t*MESH_NUMTVERTEX %d" % len(TVERTS), "\t\t*MESH_TVERTLIST {"]
    lines += ["\t\t\t*MESH_TVERT %d\t%.4f\t%.4f\t0.0000" % ((i,) + t) for i, t in enumerate(TVERTS)]
    lines += ["\t\t}", "\t\t*MESH_NUMTVFACES %d" % len(FACES), "\t\t*MESH_TFACELIST {"]
    lines += ["\t\t\t*MESH_TFACE %d\t%d\t%d\t%d" % ((i,) + f) for i, f in enumerate(FACES)]
    lines += ["\t\t}", "\t\t*MESH_NORMALS {"]
    lines += ["\t\t\t*MESH_FACENORMAL %d\t0.0000\t0.0000\t1.0000" % i for i in range(len(FACES))]
    lines += ["\t\t}", "\t}", "}"]
    return (end.join(lines) + end).encode()


def text_mesh(end, skipped=0):
    lines = ['mesh "shape" object" 0 0 %d' % len(VERTICES)]
    lines += ["%d %.4f %.4f %.4f 0.0000 0.0000 0" % ((i,) + v) for i, v in enumerate(VERTICES)]
    lines += [str(skipped)] + ["skipped line %d" % i for i in range(skipped)]
    lines += [str(len(FACES))]
    lines += ["%d %d %d %d 0 0 0 0" % ((i,) + f) for i, f in enumerate(FACES)]
    return (end.join(lines) + end).encode()


def binary(name=b"skin.png"):
    out = b" D3K" + name.ljust(260, b"\0") + struct.pack("<II", len(VERTICES), len(FACES))
    for v in VERTICES:
        out += struct.pack("<6f", v[0], v[1], v[2], 0.0, 0.0, 1.0)
    for f in FACES:
        out += struct.pack("<3i3f", f[0], f[1], f[2], 0.0, 0.0, 1.0)
        for k in f:
            out += struct.pack("<2f4I", TVERTS[k][0], TVERTS[k][1], 0, 0, 0, 0)
    return out


write("mesh_ase", "pyramid-crlf.ase", ase("\r\n"))
write("mesh_ase", "pyramid-lf-no-bitmap.ase", ase("\n", bitmap=False))
write("mesh_text", "pyramid-crlf.txt", text_mesh("\r\n"))
write("mesh_text", "pyramid-lf-skipped.txt", text_mesh("\n", skipped=2))
write("mesh_text", "pyramid-cr.txt", text_mesh("\r"))
write("mesh_binary", "pyramid.bin", binary())
write("mesh_binary", "pyramid-no-name.bin", binary(b""))
