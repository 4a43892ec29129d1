#!/usr/bin/python3
"""Makes the tutorial's data files into this folder; they are committed, and
the tutorial's programs and tests use them without running this.

    /usr/bin/python3 examples/tutorial/data/make_data.py

ship.png    a 48 x 48 sprite with soft alpha edges, pointing right
ground.png  a 64 x 64 opaque tile of sand
beep.wav    a quarter of a second of a falling tone, 16-bit mono
crate.ase   a textured box, in the ASE layout of the engine's sample meshes
crate.png   its texture

Deterministic (seeded noise), so running it again gives the same files.
Needs Python 3 with PIL (Debian: python3-pil).
"""

import math
import os
import random
import struct
import sys
import wave

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))
sys.path.insert(0, os.path.join(ROOT, "tools", "content"))
import make_meshes  # noqa: E402  (the sample meshes' ASE writer)


def ship():
    img = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.polygon([(44, 24), (6, 6), (14, 24), (6, 42)], fill=(90, 200, 255, 255), outline=(20, 60, 120, 255))
    d.polygon([(30, 24), (16, 17), (16, 31)], fill=(250, 250, 255, 255))
    d.ellipse((2, 20, 10, 28), fill=(255, 170, 40, 200))
    img.save(os.path.join(HERE, "ship.png"), optimize=True)


def ground():
    rng = random.Random(24)
    img = Image.new("RGB", (64, 64))
    for y in range(64):
        for x in range(64):
            ripple = 10 * math.sin((x + 2 * y) * 2 * math.pi / 32)
            v = rng.randint(-12, 12) + ripple
            img.putpixel((x, y), (int(196 + v), int(160 + v), int(98 + v / 2)))
    img.save(os.path.join(HERE, "ground.png"), optimize=True)


def beep():
    rate = 22050
    n = rate // 4
    frames = bytearray()
    phase = 0.0
    for i in range(n):
        t = i / n
        phase += 2 * math.pi * (880 - 440 * t) / rate
        envelope = min(1.0, i / 200) * (1 - t)
        frames += struct.pack("<h", int(12000 * envelope * math.sin(phase)))
    with wave.open(os.path.join(HERE, "beep.wav"), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


def crate():
    tex = make_meshes.TEX
    img = Image.new("RGB", (tex, tex), (150, 100, 50))
    d = ImageDraw.Draw(img)
    rng = random.Random(7)
    for y in range(0, tex, 4):
        shade = rng.randint(-18, 18)
        d.rectangle((0, y, tex, y + 3), fill=(150 + shade, 100 + shade, 50 + shade // 2))
    d.rectangle((0, 0, tex - 1, tex - 1), outline=(80, 50, 20), width=16)
    d.line((0, 0, tex, tex), fill=(100, 65, 30), width=18)
    img.save(os.path.join(HERE, "crate.png"), optimize=True)

    m = make_meshes.Mesh("crate")
    whole = (0, 0, tex, tex)
    make_meshes.add_box(m, (0, 0, 0), (100, 100, 100), {"top": whole, "side": whole, "end": whole,
                                                        "bottom": whole}, 1)
    with open(os.path.join(HERE, "crate.ase"), "w", newline="") as f:
        f.write(make_meshes.write_ase(m, "crate.png"))


if __name__ == "__main__":
    ship()
    ground()
    beep()
    crate()
