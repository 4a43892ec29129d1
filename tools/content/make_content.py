#!/usr/bin/python3
"""Draws every picture of "Mirzan: Worms" into game/data/.

Deterministic: every random choice comes from seeded generators, so running it
twice gives the same files. Needs Python 3 with PIL (Debian: python3-pil).

    /usr/bin/python3 tools/content/make_content.py [output folder]

The pictures it writes are committed; the build and the tests use those files
and never run this program.
"""

import math
import os
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "game", "data")
FONT = os.path.join(ROOT, "game", "data", "Chiller.ttf")

SAND_DARK = (150, 104, 58)
SAND_MID = (206, 160, 98)
SAND_LIGHT = (238, 205, 146)


# ---------------------------------------------------------------------------
# Helpers
# ---------------------------------------------------------------------------

def noise(width, height, cell, seed, mode="L"):
    """Smooth value noise: a small random picture scaled up with bicubic filtering."""
    rng = random.Random(seed)
    w = max(2, width // cell + 3)
    h = max(2, height // cell + 3)
    small = Image.new("L", (w, h))
    small.putdata([rng.randrange(256) for _ in range(w * h)])
    big = small.resize((w * cell, h * cell), Image.BICUBIC)
    return big.crop((cell, cell, cell + width, cell + height))


def fractal(width, height, seed, cells=(160, 64, 24, 8), weights=(0.5, 0.25, 0.15, 0.10)):
    out = Image.new("L", (width, height), 128)
    acc = None
    total = 0.0
    for i, (cell, weight) in enumerate(zip(cells, weights)):
        layer = noise(width, height, cell, seed * 31 + i)
        if acc is None:
            acc = layer
            total = weight
        else:
            total += weight
            acc = Image.blend(acc, layer, weight / total)
    out.paste(acc)
    return out


def lerp(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(len(a)))


def colorize(gray, stops):
    """Maps a grey picture through colour stops [(level 0..255, (r, g, b)), ...]."""
    lut = []
    for v in range(256):
        for k in range(len(stops) - 1):
            if stops[k][0] <= v <= stops[k + 1][0]:
                span = max(1, stops[k + 1][0] - stops[k][0])
                lut.append(lerp(stops[k][1], stops[k + 1][1], (v - stops[k][0]) / span))
                break
        else:
            lut.append(stops[0][1] if v < stops[0][0] else stops[-1][1])
    r = gray.point([c[0] for c in lut])
    g = gray.point([c[1] for c in lut])
    b = gray.point([c[2] for c in lut])
    return Image.merge("RGB", (r, g, b))


def stretch(gray, lo, hi):
    """Spreads the grey levels lo..hi over 0..255."""
    return gray.point(lambda v: max(0, min(255, int((v - lo) * 255 / max(1, hi - lo)))))


def sand(width, height, seed, ripples=True):
    """Shaded desert sand: dunes lit from the top left, wind ripples, grains."""
    base = stretch(fractal(width, height, seed), 70, 190)
    # Light the dunes: brighter where the height rises towards the light.
    shifted = ImageChops.offset(base, 3, 3)
    light = ImageChops.subtract(base, shifted, 0.5, 128)
    shade = Image.blend(base, light, 0.55)
    if ripples:
        rip = Image.new("L", (width, height))
        warp = noise(width, height, 90, seed + 7)
        px = rip.load()
        wp = warp.load()
        for y in range(height):
            for x in range(width):
                phase = (x * 0.35 + y * 0.9) * 0.55 + wp[x, y] * 0.09
                px[x, y] = int(128 + 38 * math.sin(phase))
        shade = Image.blend(shade, rip, 0.16)
    img = colorize(shade, [(0, SAND_DARK), (120, SAND_MID), (200, SAND_LIGHT), (255, (250, 228, 180))])
    # Grains: scattered darker and lighter specks.
    rng = random.Random(seed + 99)
    d = ImageDraw.Draw(img)
    for _ in range(width * height // 90):
        x, y = rng.randrange(width), rng.randrange(height)
        c = img.getpixel((x, y))
        k = rng.choice((0.78, 0.85, 1.12))
        d.point((x, y), fill=tuple(min(255, int(v * k)) for v in c))
    return img


def font(size):
    return ImageFont.truetype(FONT, size)


def outlined_text(draw, xy, text, fnt, fill, outline, width=2, anchor="la"):
    x, y = xy
    for dx in range(-width, width + 1):
        for dy in range(-width, width + 1):
            if dx * dx + dy * dy <= width * width + 1:
                draw.text((x + dx, y + dy), text, font=fnt, fill=outline, anchor=anchor)
    draw.text((x, y), text, font=fnt, fill=fill, anchor=anchor)


def soft_shadow(size, shape_fn, offset=(4, 5), blur=4, alpha=110):
    """A blurred dark silhouette drawn by shape_fn(draw) on a transparent picture."""
    mask = Image.new("L", size, 0)
    shape_fn(ImageDraw.Draw(mask))
    mask = ImageChops.offset(mask, offset[0], offset[1]).filter(ImageFilter.GaussianBlur(blur))
    mask = mask.point(lambda v: v * alpha // 255)
    shadow = Image.new("RGBA", size, (40, 22, 8, 0))
    shadow.putalpha(mask)
    return shadow


def shaded_blob(size, points, seed, stops, light=(-0.6, -0.7)):
    """A lumpy shape (polygon) filled with noise and lit from one side."""
    w, h = size
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).polygon(points, fill=255)
    mask = mask.filter(ImageFilter.GaussianBlur(1.2)).point(lambda v: 255 if v > 127 else 0)
    # Distance-like field: blurred mask gives a dome, its slope gives the light.
    dome = mask.filter(ImageFilter.GaussianBlur(max(2, min(w, h) // 7)))
    lit = ImageChops.subtract(dome, ImageChops.offset(dome, int(light[0] * 4), int(light[1] * 4)), 0.35, 128)
    tex = stretch(fractal(w, h, seed, cells=(24, 10, 4, 2), weights=(0.4, 0.3, 0.2, 0.1)), 60, 200)
    g = Image.blend(lit, tex, 0.35)
    g = ImageChops.add(ImageChops.multiply(g, Image.new("L", size, 255)), Image.new("L", size, 0))
    img = colorize(g, stops).convert("RGBA")
    edge = ImageChops.subtract(mask, mask.filter(ImageFilter.MinFilter(3)))
    dark = Image.new("RGBA", size, (30, 18, 10, 255))
    img = Image.composite(dark, img, edge)
    img.putalpha(mask)
    return img


def ellipse_points(cx, cy, rx, ry, seed, n=28, rough=0.12):
    rng = random.Random(seed)
    pts = []
    for i in range(n):
        a = 2 * math.pi * i / n
        k = 1 + rng.uniform(-rough, rough)
        pts.append((cx + math.cos(a) * rx * k, cy + math.sin(a) * ry * k))
    return pts


def save(img, name):
    path = os.path.join(OUT, name)
    img.save(path, optimize=True)
    print("wrote", path, img.size)


# ---------------------------------------------------------------------------
# Backgrounds and frames
# ---------------------------------------------------------------------------

BAYER4 = [[0, 8, 2, 10], [12, 4, 14, 6], [3, 11, 1, 9], [15, 7, 13, 5]]


def dither_to_4bit(img):
    """Ordered dithering to 16 levels per channel. The game loads its background
    without true colour, which a renderer may keep at 4 bits per channel; a
    picture already on those levels shows the same grain everywhere instead of
    bands."""
    img = img.convert("RGB")
    w, h = img.size
    src = img.load()
    out = Image.new("RGB", (w, h))
    dst = out.load()
    for y in range(h):
        row = BAYER4[y % 4]
        for x in range(w):
            t = (row[x % 4] + 0.5) / 16.0
            dst[x, y] = tuple(min(15, int(v / 17.0 + t)) * 17 for v in src[x, y])
    return out


def make_back():
    """The sand under the scrolling world. The game draws it fixed while the
    world scrolls over it, so it is kept quiet: a gentle, even grain and no
    marks that could be taken for things on the ground (pebbles, ripples and
    tracks are level objects that scroll, see make_ground)."""
    base = stretch(fractal(800, 600, 11, cells=(200, 90, 30), weights=(0.5, 0.3, 0.2)), 110, 150)
    img = colorize(base, [(0, (212, 168, 106)), (128, (220, 178, 116)), (255, (228, 188, 128))])
    rng = random.Random(12)
    d = ImageDraw.Draw(img)
    for _ in range(800 * 600 // 60):
        x, y = rng.randrange(800), rng.randrange(600)
        c = img.getpixel((x, y))
        k = rng.choice((0.9, 0.94, 1.05))
        d.point((x, y), fill=tuple(min(255, int(v * k)) for v in c))
    save(dither_to_4bit(img), "back.png")


def metal(width, height, seed):
    tex = stretch(fractal(width, height, seed, cells=(40, 16, 6, 2), weights=(0.3, 0.3, 0.2, 0.2)), 70, 190)
    brushed = tex.filter(ImageFilter.BoxBlur(1)).resize((width, height))
    return colorize(brushed, [(0, (58, 52, 46)), (128, (104, 94, 80)), (255, (160, 148, 126))])


def bevel(draw, box, light, dark, width=3):
    x1, y1, x2, y2 = box
    for i in range(width):
        draw.line((x1 + i, y1 + i, x2 - i, y1 + i), fill=light)
        draw.line((x1 + i, y1 + i, x1 + i, y2 - i), fill=light)
        draw.line((x1 + i, y2 - i, x2 - i, y2 - i), fill=dark)
        draw.line((x2 - i, y1 + i, x2 - i, y2 - i), fill=dark)


def rivet(draw, x, y):
    draw.ellipse((x - 4, y - 4, x + 4, y + 4), fill=(70, 62, 54))
    draw.ellipse((x - 3, y - 3, x + 2, y + 2), fill=(176, 164, 140))
    draw.ellipse((x - 1, y - 1, x + 3, y + 3), fill=(96, 86, 74))
    draw.point((x - 2, y - 2), fill=(230, 220, 200))


def make_overlay():
    """The HUD's frame: a bar at the top and at the bottom, a thin edge at the
    sides, and the open window between them (8..792 x 36..564) clear, so the
    harvester sits at the centre of the screen and of the window alike."""
    w, h = 800, 600
    frame = metal(w, h, 21).convert("RGBA")
    mask = Image.new("L", (w, h), 255)
    md = ImageDraw.Draw(mask)
    play = (8, 36, 791, 563)
    md.rounded_rectangle(play, radius=10, fill=0)
    mask = mask.filter(ImageFilter.GaussianBlur(0.6))
    frame.putalpha(mask)
    # Shading along the inner edge of the frame.
    inner = Image.new("L", (w, h), 0)
    ImageDraw.Draw(inner).rounded_rectangle(play, radius=10, fill=255)
    glow = inner.filter(ImageFilter.GaussianBlur(5))
    ring = ImageChops.subtract(glow, inner)
    shade = Image.new("RGBA", (w, h), (20, 14, 8, 0))
    shade.putalpha(ring.point(lambda v: min(255, v * 3)))
    frame = Image.alpha_composite(frame, shade)
    d = ImageDraw.Draw(frame)
    bevel(d, (0, 0, w - 1, h - 1), (190, 178, 152, 255), (40, 34, 28, 255), 3)
    d.rounded_rectangle(play, radius=10, outline=(36, 28, 20, 255), width=2)
    d.rounded_rectangle((play[0] - 3, play[1] - 3, play[2] + 3, play[3] + 3), radius=12,
                        outline=(178, 164, 136, 255), width=1)
    # Wells for the HUD's texts and icons: level, plants, time at the top;
    # grenades and the throw at the bottom.
    for box in ((12, 5, 262, 31), (274, 5, 526, 31), (538, 5, 788, 31), (12, 569, 400, 595), (412, 569, 788, 595)):
        d.rounded_rectangle(box, radius=7, fill=(44, 38, 32, 255))
        d.rounded_rectangle(box, radius=7, outline=(150, 138, 114, 255), width=1)
        d.line((box[0] + 5, box[1] + 2, box[2] - 5, box[1] + 2), fill=(28, 24, 20, 255))
    save(frame, "overlay.png")


# ---------------------------------------------------------------------------
# Icons and HUD pieces
# ---------------------------------------------------------------------------

def draw_plant(size, seed, bloom=True):
    """A spice plant seen from above: a rosette of spiky leaves with an orange bloom."""
    s = size * 4
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    rng = random.Random(seed)
    c = s / 2
    leaves = 9
    for layer, (length, colour) in enumerate(((0.48, (46, 92, 40)), (0.38, (78, 138, 52)), (0.26, (118, 170, 70)))):
        for i in range(leaves):
            a = 2 * math.pi * (i + layer * 0.5) / leaves + rng.uniform(-0.12, 0.12)
            L = s * length * rng.uniform(0.85, 1.0)
            wid = s * 0.07
            tip = (c + math.cos(a) * L, c + math.sin(a) * L)
            left = (c + math.cos(a + 1.3) * wid, c + math.sin(a + 1.3) * wid)
            right = (c + math.cos(a - 1.3) * wid, c + math.sin(a - 1.3) * wid)
            d.polygon([left, tip, right], fill=colour + (255,))
            mid = (c + math.cos(a) * L * 0.85, c + math.sin(a) * L * 0.85)
            d.line([(c, c), mid], fill=tuple(min(255, v + 40) for v in colour) + (255,), width=max(1, s // 60))
    if bloom:
        r = s * 0.13
        d.ellipse((c - r, c - r, c + r, c + r), fill=(214, 96, 24, 255))
        r2 = s * 0.08
        d.ellipse((c - r2 - s * 0.02, c - r2 - s * 0.02, c + r2 - s * 0.02, c + r2 - s * 0.02), fill=(250, 170, 60, 255))
        for i in range(6):
            a = i * math.pi / 3
            x, y = c + math.cos(a) * r * 0.6, c + math.sin(a) * r * 0.6
            d.ellipse((x - s * 0.015, y - s * 0.015, x + s * 0.015, y + s * 0.015), fill=(255, 230, 140, 255))
    img = img.resize((size, size), Image.LANCZOS)
    return img


def with_shadow(img, offset=(2, 3), blur=2, alpha=120):
    a = img.getchannel("A")
    sh = Image.new("RGBA", img.size, (40, 22, 8, 0))
    sh.putalpha(ImageChops.offset(a, *offset).filter(ImageFilter.GaussianBlur(blur)).point(lambda v: v * alpha // 255))
    return Image.alpha_composite(sh, img)


def make_flowico():
    img = draw_plant(30, 5)
    out = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    out.paste(img, (1, 0), img)
    save(with_shadow(out, (1, 2), 1), "flowico.png")


def draw_grenade(size, lit=False):
    s = size * 4
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    c = s / 2
    r = s * 0.33
    cy = c + s * 0.08
    d.ellipse((c - r, cy - r, c + r, cy + r), fill=(52, 72, 40, 255))
    # Segments and shine.
    for i in range(-2, 3):
        x = c + i * r * 0.42
        d.line((x, cy - r * math.sqrt(max(0.0, 1 - (i * 0.42) ** 2)), x, cy + r * math.sqrt(max(0.0, 1 - (i * 0.42) ** 2))),
               fill=(34, 48, 26, 255), width=max(1, s // 40))
    d.line((c - r, cy, c + r, cy), fill=(34, 48, 26, 255), width=max(1, s // 40))
    d.ellipse((c - r * 0.6, cy - r * 0.75, c - r * 0.05, cy - r * 0.3), fill=(120, 150, 90, 255))
    # Fuse cap and ring.
    d.rectangle((c - s * 0.09, cy - r - s * 0.12, c + s * 0.09, cy - r + s * 0.04), fill=(150, 140, 120, 255))
    d.ellipse((c + s * 0.06, cy - r - s * 0.2, c + s * 0.26, cy - r), outline=(200, 190, 160, 255), width=max(1, s // 30))
    if lit:
        d.ellipse((c - s * 0.06, cy - r - s * 0.24, c + s * 0.06, cy - r - s * 0.12), fill=(255, 220, 80, 255))
    return img.resize((size, size), Image.LANCZOS)


def make_greico():
    out = Image.new("RGBA", (32, 32), (0, 0, 0, 0))
    g = draw_grenade(30)
    out.paste(g, (1, 1), g)
    save(with_shadow(out, (1, 2), 1), "greico.png")


def draw_ship_top(w, h, seed, flames=False):
    """The pickup ship from above: a rounded hull with wings, cockpit and engines."""
    s = 4
    W, H = w * s, h * s
    img = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    cx, cy = W / 2, H / 2
    # Wings.
    wing = [(cx - W * 0.48, cy + H * 0.18), (cx - W * 0.12, cy - H * 0.22), (cx + W * 0.12, cy - H * 0.22),
            (cx + W * 0.48, cy + H * 0.18), (cx + W * 0.40, cy + H * 0.30), (cx - W * 0.40, cy + H * 0.30)]
    d.polygon(wing, fill=(120, 126, 134, 255))
    d.line(wing + [wing[0]], fill=(50, 54, 60, 255), width=s * 2)
    # Hull.
    hull = (cx - W * 0.16, cy - H * 0.46, cx + W * 0.16, cy + H * 0.46)
    d.ellipse(hull, fill=(176, 182, 188, 255), outline=(50, 54, 60, 255), width=s * 2)
    d.ellipse((cx - W * 0.12, cy - H * 0.40, cx + W * 0.02, cy + H * 0.30), fill=(206, 212, 216, 255))
    # Stripes and cockpit.
    d.rectangle((cx - W * 0.16, cy + H * 0.05, cx + W * 0.16, cy + H * 0.11), fill=(196, 80, 40, 255))
    d.ellipse((cx - W * 0.08, cy - H * 0.36, cx + W * 0.08, cy - H * 0.12), fill=(40, 90, 130, 255),
              outline=(20, 30, 40, 255), width=s)
    d.ellipse((cx - W * 0.05, cy - H * 0.33, cx, cy - H * 0.24), fill=(150, 210, 240, 255))
    # Engines.
    for ex in (-0.3, 0.3):
        x = cx + W * ex
        d.rectangle((x - W * 0.05, cy + H * 0.12, x + W * 0.05, cy + H * 0.38), fill=(80, 84, 90, 255),
                    outline=(40, 42, 46, 255), width=s)
        if flames:
            d.ellipse((x - W * 0.04, cy + H * 0.36, x + W * 0.04, cy + H * 0.48), fill=(255, 170, 40, 255))
    # Landing pad marks.
    for x, y in ((-0.3, -0.05), (0.3, -0.05)):
        d.ellipse((cx + W * x - W * 0.025, cy + H * y - W * 0.025, cx + W * x + W * 0.025, cy + H * y + W * 0.025),
                  fill=(240, 200, 60, 255))
    return img.resize((w, h), Image.LANCZOS)


def make_shipico():
    """Shown in the top bar's middle well once every plant is in."""
    w, h = 240, 26
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    ship = draw_ship_top(30, 24, 3, flames=True)
    img.alpha_composite(ship, (4, 1))
    outlined_text(d, (42, 1), "Reach the ship!", font(24), (250, 214, 120, 255), (20, 12, 6, 255), 2)
    for i in range(3):
        x = 196 + i * 12
        d.polygon([(x, 6), (x + 9, 13), (x, 20)], fill=(250, 170, 60, 255 - i * 60))
    save(img, "shipico.png")


def make_grenade_strip():
    """The throw's strength in the bottom bar's right well: while the button
    is held, "Hold to throw" with room for the growing bar; once held long
    enough, "Release!"."""
    w, h = 376, 26
    img = Image.new("RGBA", (w * 2, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for k in range(2):
        x0 = k * w
        g = draw_grenade(24, lit=(k == 1))
        img.alpha_composite(g, (x0 + 4, 1))
        if k == 0:
            outlined_text(d, (x0 + 34, 1), "Hold...", font(22), (238, 205, 146, 255), (20, 12, 6, 255), 2)
            # The bar's channel, from x 110 to 366.
            d.rounded_rectangle((x0 + 108, 8, x0 + 368, 18), radius=4, fill=(24, 20, 16, 255),
                                outline=(120, 108, 90, 255))
        else:
            d.rounded_rectangle((x0 + 1, 1, x0 + w - 2, h - 2), radius=6, fill=(90, 36, 20, 200),
                                outline=(255, 200, 80, 255), width=2)
            img.alpha_composite(draw_grenade(24, lit=True), (x0 + 4, 1))
            outlined_text(d, (x0 + 34, 0), "Release over the spot!", font(24), (255, 226, 120, 255),
                          (60, 10, 0, 255), 2)
    save(img, "grenade.png")


# ---------------------------------------------------------------------------
# Sprite sheets
# ---------------------------------------------------------------------------

def rotate_up_sprite(img, row):
    """Rows: 0 up, 1 right, 2 down, 3 left. The source faces up."""
    return img.rotate(-90 * row, resample=Image.NEAREST) if row else img


def draw_runner_up(frame, frames):
    """The harvester facing up: two tracks with moving treads, a body, a cab, a scoop."""
    s = 4
    W = 64 * s
    img = Image.new("RGBA", (W, W), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    cx = W / 2
    # Shadow.
    sh = soft_shadow((W, W), lambda dd: dd.rounded_rectangle((cx - 22 * s, 12 * s, cx + 22 * s, 56 * s), radius=6 * s, fill=255),
                     offset=(3 * s, 3 * s), blur=3 * s, alpha=120)
    img.alpha_composite(sh)
    # Tracks with treads moving by frame.
    for side in (-1, 1):
        x1 = cx + side * 17 * s - 6 * s
        d.rounded_rectangle((x1, 12 * s, x1 + 12 * s, 56 * s), radius=3 * s, fill=(46, 42, 38, 255))
        phase = frame / frames
        for k in range(-1, 11):
            y = 12 * s + (k + phase) * 4.5 * s
            if 12 * s < y < 55 * s:
                d.rectangle((x1 + s, y, x1 + 11 * s, y + 2 * s), fill=(96, 90, 80, 255))
        d.rounded_rectangle((x1, 12 * s, x1 + 12 * s, 56 * s), radius=3 * s, outline=(20, 18, 16, 255), width=s)
    # Body.
    d.rounded_rectangle((cx - 13 * s, 16 * s, cx + 13 * s, 52 * s), radius=4 * s, fill=(214, 150, 40, 255),
                        outline=(70, 44, 12, 255), width=s)
    d.rectangle((cx - 11 * s, 40 * s, cx + 11 * s, 50 * s), fill=(176, 118, 30, 255))
    for k in range(4):
        d.line((cx - 10 * s, (41 + k * 2.5) * s, cx + 10 * s, (41 + k * 2.5) * s), fill=(110, 72, 20, 255), width=s)
    # Spice hopper with a load that glints by frame.
    d.rounded_rectangle((cx - 9 * s, 28 * s, cx + 9 * s, 38 * s), radius=2 * s, fill=(120, 80, 24, 255))
    glint = (frame % frames) * 4
    d.ellipse((cx - 7 * s + glint * s // 2, 30 * s, cx - 3 * s + glint * s // 2, 34 * s), fill=(250, 150, 50, 255))
    # Cab.
    d.rounded_rectangle((cx - 8 * s, 17 * s, cx + 8 * s, 27 * s), radius=3 * s, fill=(60, 110, 150, 255),
                        outline=(20, 30, 40, 255), width=s)
    d.rectangle((cx - 6 * s, 18 * s, cx - 1 * s, 21 * s), fill=(170, 220, 245, 255))
    # Scoop at the front, its teeth turning.
    d.rounded_rectangle((cx - 15 * s, 6 * s, cx + 15 * s, 14 * s), radius=2 * s, fill=(150, 150, 150, 255),
                        outline=(50, 50, 50, 255), width=s)
    for k in range(7):
        x = cx - 14 * s + ((k * 4 + frame * 2) % 28) * s
        d.polygon([(x, 6 * s), (x + 2 * s, 2 * s), (x + 4 * s, 6 * s)], fill=(200, 200, 200, 255))
    # Dust behind when moving.
    rng = random.Random(frame)
    for _ in range(6):
        x = cx + rng.uniform(-18, 18) * s
        y = (58 + rng.uniform(0, 5)) * s
        r = rng.uniform(1.5, 3) * s
        d.ellipse((x - r, y - r, x + r, y + r), fill=(224, 190, 130, 150))
    return img.resize((64, 64), Image.LANCZOS)


def make_runner():
    frames = 4
    sheet = Image.new("RGBA", (64 * frames, 64 * 4), (0, 0, 0, 0))
    for f in range(frames):
        up = draw_runner_up(f, frames)
        for row in range(4):
            sheet.alpha_composite(rotate_up_sprite(up, row), (f * 64, row * 64))
    save(sheet, "runner.png")


def draw_worm(angle, frame, frames, size=32):
    """A sand worm seen from above: segmented body wriggling behind its mouth."""
    s = 6
    W = size * s
    img = Image.new("RGBA", (W, W), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    dx, dy = math.cos(angle), math.sin(angle)
    px, py = -dy, dx
    c = W / 2
    segments = 9
    pts = []
    for k in range(segments):
        t = k / (segments - 1)                     # 0 head .. 1 tail
        along = (0.30 - t * 0.62) * W
        wig = math.sin(t * 5.0 - frame * 2 * math.pi / frames) * 0.07 * W * t
        pts.append((c + dx * along + px * wig, c + dy * along + py * wig, t))
    # Sand kicked up around the body.
    for x, y, t in pts[::2]:
        r = (0.22 - t * 0.06) * W
        d.ellipse((x - r, y - r, x + r, y + r), fill=(190, 150, 90, 90))
    for x, y, t in reversed(pts):
        r = (0.19 - t * 0.09) * W
        shade = int(40 * t)
        d.ellipse((x - r, y - r, x + r, y + r), fill=(150 - shade, 96 - shade // 2, 70 - shade // 2, 255),
                  outline=(60, 34, 22, 255), width=s // 2)
        d.ellipse((x - r * 0.6 - px * r * 0.2, y - r * 0.6 - py * r * 0.2, x + r * 0.2, y + r * 0.2),
                  fill=(196 - shade, 140 - shade, 104 - shade, 255))
    # Mouth: a dark ring with teeth, opening and closing with the frame.
    hx, hy, _ = pts[0]
    open_ = 0.5 + 0.5 * math.sin(frame * 2 * math.pi / frames)
    mx, my = hx + dx * 0.06 * W, hy + dy * 0.06 * W
    r = (0.07 + 0.04 * open_) * W
    d.ellipse((mx - r, my - r, mx + r, my + r), fill=(60, 10, 10, 255), outline=(240, 220, 190, 255), width=s)
    for k in range(6):
        a = k * math.pi / 3
        tx, ty = mx + math.cos(a) * r, my + math.sin(a) * r
        d.polygon([(tx, ty), (mx + math.cos(a + 0.2) * r * 0.4, my + math.sin(a + 0.2) * r * 0.4),
                   (mx + math.cos(a - 0.2) * r * 0.4, my + math.sin(a - 0.2) * r * 0.4)], fill=(245, 235, 210, 255))
    return img.resize((size, size), Image.LANCZOS)


def make_worm():
    frames = 4
    # Rows: up, right, down, left, up-right, down-right (screen y grows downwards).
    angles = [-math.pi / 2, 0, math.pi / 2, math.pi, -math.pi / 4, math.pi / 4]
    sheet = Image.new("RGBA", (32 * frames, 32 * len(angles)), (0, 0, 0, 0))
    for row, a in enumerate(angles):
        for f in range(frames):
            sheet.alpha_composite(outlined(draw_worm(a, f, frames)), (f * 32, row * 32))
    save(sheet, "worm.png")


def outlined(img):
    """A dark rim around the solid body and a soft shadow below it, so that a
    sand-coloured sprite reads on the sand, as the harvester's tracks do."""
    body = img.getchannel("A").point(lambda v: 255 if v > 160 else 0)
    rim = body.filter(ImageFilter.MaxFilter(3))
    dark = Image.new("RGBA", img.size, (34, 16, 6, 0))
    dark.putalpha(rim)
    shadow = Image.new("RGBA", img.size, (20, 10, 4, 0))
    shadow.putalpha(ImageChops.offset(rim, 1, 2).filter(ImageFilter.GaussianBlur(1)).point(lambda v: v * 140 // 255))
    return Image.alpha_composite(Image.alpha_composite(Image.alpha_composite(shadow, dark), img), Image.new("RGBA", img.size, (0, 0, 0, 0)))


def draw_boom(frame):
    """Explosion frames 0..4 grow and fade; frame 5 is the lingering smoke with sound rings."""
    s = 4
    W = 64 * s
    img = Image.new("RGBA", (W, W), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    c = W / 2
    rng = random.Random(40 + frame)
    t = frame / 5.0
    if frame < 5:
        # Smoke puffs.
        for _ in range(10):
            a = rng.uniform(0, 2 * math.pi)
            dist = (0.08 + 0.25 * t) * W * rng.uniform(0.5, 1.0)
            r = (0.07 + 0.12 * t) * W
            x, y = c + math.cos(a) * dist, c + math.sin(a) * dist
            g = int(90 + 60 * t)
            d.ellipse((x - r, y - r, x + r, y + r), fill=(g, g - 10, g - 25, int(200 - 60 * t)))
        # Fireball.
        rf = (0.10 + 0.22 * (1 - abs(t - 0.4))) * W
        for k, col in enumerate(((200, 60, 20), (250, 140, 30), (255, 220, 110), (255, 250, 220))):
            r = rf * (1 - k * 0.22)
            alpha = int(255 * (1 - t * 0.7))
            d.ellipse((c - r, c - r, c + r, c + r), fill=col + (alpha,))
        # Sparks.
        for _ in range(14):
            a = rng.uniform(0, 2 * math.pi)
            r1 = (0.15 + 0.3 * t) * W
            r2 = r1 + 0.06 * W
            d.line((c + math.cos(a) * r1, c + math.sin(a) * r1, c + math.cos(a) * r2, c + math.sin(a) * r2),
                   fill=(255, 230, 120, 230), width=s)
    else:
        # Settled dust and the echo rings that keep the worms coming.
        for _ in range(8):
            a = rng.uniform(0, 2 * math.pi)
            dist = 0.18 * W * rng.uniform(0.3, 1.0)
            r = 0.12 * W
            x, y = c + math.cos(a) * dist, c + math.sin(a) * dist
            d.ellipse((x - r, y - r, x + r, y + r), fill=(120, 104, 84, 140))
        d.ellipse((c - 0.1 * W, c - 0.1 * W, c + 0.1 * W, c + 0.1 * W), fill=(60, 40, 30, 200))
        for k, r in enumerate((0.30, 0.40, 0.48)):
            d.ellipse((c - r * W, c - r * W, c + r * W, c + r * W), outline=(255, 220, 120, 200 - k * 50), width=s * 2)
    return img.resize((64, 64), Image.LANCZOS)


def make_boom():
    sheet = Image.new("RGBA", (64 * 6, 64), (0, 0, 0, 0))
    for f in range(6):
        sheet.alpha_composite(draw_boom(f), (f * 64, 0))
    save(sheet, "boom.png")


def make_eat():
    """Five 80 x 60 frames: the sand bulges, the worm's maw breaks out and swallows the harvester."""
    w, h = 80, 60
    sheet = Image.new("RGB", (w * 5, h))
    ground = sand(w, h, 61, ripples=False)
    harvester = draw_runner_up(0, 4).resize((30, 30), Image.LANCZOS)
    for f in range(5):
        img = ground.copy().convert("RGBA")
        d = ImageDraw.Draw(img)
        cx, cy = 40, 32
        if f == 0:
            # A ring of sand starts to sink under the harvester.
            d.ellipse((cx - 22, cy - 14, cx + 22, cy + 14), fill=(176, 130, 76, 255))
            d.ellipse((cx - 16, cy - 10, cx + 16, cy + 10), fill=(150, 106, 60, 255))
            img.alpha_composite(harvester, (cx - 15, cy - 17))
        else:
            open_ = [0, 1.0, 0.8, 0.45, 0.0][f]
            R = 30
            # Worm body ring and open maw.
            d.ellipse((cx - R, cy - R * 0.8, cx + R, cy + R * 0.8), fill=(130, 80, 56, 255), outline=(60, 34, 22, 255))
            d.ellipse((cx - R + 4, cy - R * 0.8 + 4, cx + R - 4, cy + R * 0.8 - 4), fill=(170, 110, 80, 255))
            mr = (R - 6) * (0.25 + 0.75 * open_)
            d.ellipse((cx - mr, cy - mr * 0.8, cx + mr, cy + mr * 0.8), fill=(50, 6, 6, 255))
            for k in range(12):
                a = k * math.pi / 6
                tx, ty = cx + math.cos(a) * mr, cy + math.sin(a) * mr * 0.8
                ix, iy = cx + math.cos(a) * mr * 0.55, cy + math.sin(a) * mr * 0.44
                d.polygon([(tx + math.cos(a + 1.57) * 3, ty + math.sin(a + 1.57) * 3),
                           (tx - math.cos(a + 1.57) * 3, ty - math.sin(a + 1.57) * 3), (ix, iy)],
                          fill=(245, 235, 210, 255))
            if f in (1, 2):
                scale = 30 - f * 6
                hv = harvester.resize((scale, scale), Image.LANCZOS)
                hv = hv.rotate(25 * f, resample=Image.BICUBIC)
                img.alpha_composite(hv, (cx - scale // 2, cy - scale // 2 - 4 + f * 2))
            if f == 4:
                outlined_text(d, (40, 30), "GULP!", font(26), (255, 220, 120, 255), (60, 10, 0, 255), 2, anchor="mm")
        sheet.paste(img.convert("RGB"), (f * w, 0))
    save(sheet, "eat.png")


# ---------------------------------------------------------------------------
# Map items
# ---------------------------------------------------------------------------

ROCK_STOPS = [(0, (58, 42, 34)), (90, (104, 78, 60)), (150, (146, 114, 86)), (210, (190, 160, 124)), (255, (226, 202, 168))]


def make_rock(name, w, h, seed, lumps=1):
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    rng = random.Random(seed)
    shapes = []
    for k in range(lumps):
        rx = w * (0.40 if lumps == 1 else rng.uniform(0.22, 0.30))
        ry = h * (0.40 if lumps == 1 else rng.uniform(0.24, 0.32))
        cx = w / 2 if lumps == 1 else rng.uniform(rx + 2, w - rx - 4)
        cy = h / 2 if lumps == 1 else rng.uniform(ry + 2, h - ry - 4)
        shapes.append(ellipse_points(cx, cy, rx, ry, seed + k, rough=0.16))
    shadow = soft_shadow((w, h), lambda dd: [dd.polygon(p, fill=255) for p in shapes], offset=(4, 5), blur=3, alpha=130)
    img.alpha_composite(shadow)
    for k, pts in enumerate(shapes):
        img.alpha_composite(shaded_blob((w, h), pts, seed * 7 + k, ROCK_STOPS))
    # Cracks.
    d = ImageDraw.Draw(img)
    for k in range(lumps + 1):
        x, y = rng.uniform(w * 0.3, w * 0.7), rng.uniform(h * 0.3, h * 0.7)
        for _ in range(3):
            nx, ny = x + rng.uniform(-8, 8), y + rng.uniform(-6, 6)
            if img.getpixel((int(nx) % w, int(ny) % h))[3] > 200 and img.getpixel((int(x) % w, int(y) % h))[3] > 200:
                d.line((x, y, nx, ny), fill=(60, 44, 34, 220), width=1)
            x, y = nx, ny
    save(img, name)


def make_plate(name, w, h, seed):
    """A hard walkable plate: riveted metal sunk into the sand."""
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    m = metal(w, h, seed).convert("RGBA")
    mask = Image.new("L", (w, h), 0)
    ImageDraw.Draw(mask).rounded_rectangle((2, 2, w - 3, h - 3), radius=6, fill=255)
    m.putalpha(mask)
    img.alpha_composite(m)
    d = ImageDraw.Draw(img)
    bevel(d, (2, 2, w - 3, h - 3), (190, 178, 152, 255), (44, 38, 32, 255), 2)
    # Tread pattern.
    for y in range(10, h - 8, 10):
        for x in range(10 + (y // 10 % 2) * 6, w - 10, 12):
            d.line((x, y, x + 5, y - 3), fill=(70, 62, 54, 255), width=2)
            d.line((x + 1, y + 1, x + 6, y - 2), fill=(150, 140, 120, 255), width=1)
    for x, y in ((8, 8), (w - 9, 8), (8, h - 9), (w - 9, h - 9)):
        rivet(d, x, y)
    # Drifted sand over a corner.
    rng = random.Random(seed)
    drift = Image.new("L", (w, h), 0)
    dd = ImageDraw.Draw(drift)
    corner = rng.choice(((0, 0), (w, 0), (0, h), (w, h)))
    r = min(w, h) * 0.45
    dd.ellipse((corner[0] - r, corner[1] - r, corner[0] + r, corner[1] + r), fill=170)
    drift = ImageChops.multiply(drift.filter(ImageFilter.GaussianBlur(6)), mask)
    sandlayer = sand(w, h, seed + 3, ripples=False).convert("RGBA")
    sandlayer.putalpha(drift)
    img.alpha_composite(sandlayer)
    save(img, name)


def make_spire():
    """A wind-carved rock column: blocks worms without steering them."""
    w, h = 56, 56
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    pts = ellipse_points(w / 2, h / 2, 20, 20, 77, n=16, rough=0.08)
    img.alpha_composite(soft_shadow((w, h), lambda dd: dd.polygon(pts, fill=255), offset=(5, 6), blur=3, alpha=140))
    img.alpha_composite(shaded_blob((w, h), pts, 78, [(0, (70, 40, 36)), (120, (130, 74, 60)), (200, (186, 120, 92)),
                                                        (255, (220, 170, 140))]))
    d = ImageDraw.Draw(img)
    for r in (14, 9, 4):
        d.ellipse((w / 2 - r - 2, h / 2 - r - 2, w / 2 + r - 2, h / 2 + r - 2), outline=(90, 52, 44, 180))
    save(img, "spire.png")


def make_bones():
    """The bleached skeleton of a worm: a long spine with rib arcs (blocks the harvester only)."""
    w, h = 120, 60
    s = 4
    W, H = w * s, h * s
    img = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    bone = (236, 226, 200, 255)
    edge = (120, 104, 80, 255)
    pts = [(W * (0.06 + 0.88 * t), H * (0.5 + 0.18 * math.sin(t * 5.5))) for t in [k / 40 for k in range(41)]]
    for k, (x, y) in enumerate(pts[2:-4:3]):
        t = k / 13
        r = H * (0.34 - 0.2 * t)
        d.arc((x - r * 0.5, y - r, x + r * 0.5, y + r), 100, 260, fill=edge, width=s * 3)
        d.arc((x - r * 0.5, y - r, x + r * 0.5, y + r), 100, 260, fill=bone, width=s * 2)
    d.line(pts, fill=edge, width=s * 5, joint="curve")
    d.line(pts, fill=bone, width=s * 3, joint="curve")
    # The skull with its ring of teeth.
    x, y = pts[-1]
    r = H * 0.2
    d.ellipse((x - r, y - r, x + r, y + r), fill=bone, outline=edge, width=s * 2)
    d.ellipse((x - r * 0.5, y - r * 0.5, x + r * 0.5, y + r * 0.5), fill=(70, 50, 36, 255))
    img = img.resize((w, h), Image.LANCZOS)
    save(with_shadow(img, (3, 3), 2), "bones.png")


def make_shrub():
    """A dry desert shrub: twigs from a dark root."""
    w = h = 48
    s = 4
    W = w * s
    img = Image.new("RGBA", (W, W), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    rng = random.Random(88)
    c = W / 2
    for k in range(14):
        a = rng.uniform(0, 2 * math.pi)
        L = W * rng.uniform(0.25, 0.46)
        x, y = c + math.cos(a) * L, c + math.sin(a) * L
        d.line((c, c, x, y), fill=(96, 66, 38, 255), width=s * 2)
        for j in range(3):
            t = rng.uniform(0.4, 0.9)
            bx, by = c + math.cos(a) * L * t, c + math.sin(a) * L * t
            b = a + rng.choice((-0.7, 0.7))
            d.line((bx, by, bx + math.cos(b) * L * 0.3, by + math.sin(b) * L * 0.3), fill=(130, 96, 56, 255), width=s)
        d.ellipse((x - s * 2, y - s * 2, x + s * 2, y + s * 2), fill=(150, 140, 70, 255))
    d.ellipse((c - s * 4, c - s * 4, c + s * 4, c + s * 4), fill=(60, 40, 24, 255))
    img = img.resize((w, h), Image.LANCZOS)
    save(with_shadow(img, (3, 3), 2), "shrub.png")


def make_plant_item():
    img = draw_plant(44, 9)
    out = Image.new("RGBA", (48, 48), (0, 0, 0, 0))
    out.alpha_composite(img, (2, 1))
    save(with_shadow(out, (3, 3), 2), "plant.png")


def make_plant_item2():
    img = draw_plant(56, 13)
    # A second spice variety: bluish leaves.
    r, g, b, a = img.split()
    img = Image.merge("RGBA", (r.point(lambda v: int(v * 0.7)), g, b.point(lambda v: min(255, int(v * 1.5) + 20)), a))
    out = Image.new("RGBA", (60, 60), (0, 0, 0, 0))
    out.alpha_composite(img, (2, 1))
    save(with_shadow(out, (3, 3), 2), "plant2.png")


def make_ship_item():
    w, h = 160, 128
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    # Landing pad.
    d = ImageDraw.Draw(img)
    d.ellipse((4, 8, w - 5, h - 5), fill=(96, 90, 80, 200), outline=(220, 190, 60, 255), width=3)
    for k in range(8):
        a = k * math.pi / 4
        x, y = w / 2 + math.cos(a) * (w / 2 - 12), h / 2 + 2 + math.sin(a) * (h / 2 - 14)
        d.ellipse((x - 3, y - 3, x + 3, y + 3), fill=(255, 210, 80, 255))
    ship = draw_ship_top(120, 100, 5)
    img.alpha_composite(soft_shadow((w, h), lambda dd: dd.ellipse((30, 20, 130, 118), fill=255), offset=(8, 8), blur=5))
    img.alpha_composite(ship, (20, 12))
    save(img, "ship.png")


def make_crate():
    w = h = 32
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    d.rectangle((4, 5, 29, 30), fill=(50, 30, 12, 120))
    d.rectangle((2, 2, 27, 27), fill=(150, 110, 60, 255), outline=(70, 46, 20, 255), width=2)
    d.line((3, 3, 26, 26), fill=(110, 76, 36, 255), width=3)
    d.line((3, 26, 26, 3), fill=(110, 76, 36, 255), width=3)
    g = draw_grenade(18)
    img.alpha_composite(g, (6, 5))
    d.rectangle((2, 2, 27, 27), outline=(70, 46, 20, 255), width=2)
    save(img, "crate.png")


def make_frontscreen():
    w, h = 800, 600
    img = sand(w, h, 91).convert("RGBA")
    # Dusk sky over the dunes at the top.
    sky = Image.new("RGBA", (w, 250))
    sd = ImageDraw.Draw(sky)
    for y in range(250):
        t = y / 250
        sd.line((0, y, w, y), fill=lerp((60, 30, 60), (240, 150, 70), t) + (255,))
    sd.ellipse((560, 120, 680, 240), fill=(255, 220, 140, 255))
    # Dune horizon.
    mask = Image.new("L", (w, 250), 255)
    md = ImageDraw.Draw(mask)
    pts = [(0, 250)]
    for x in range(0, w + 10, 10):
        pts.append((x, 185 + 22 * math.sin(x * 0.012) + 10 * math.sin(x * 0.041 + 1)))
    pts.append((w, 250))
    md.polygon(pts, fill=0)
    img.paste(sky, (0, 0), mask)
    # A great worm breaking out of the dunes.
    d = ImageDraw.Draw(img)
    body = []
    for k in range(40):
        t = k / 39
        x = 90 + t * 260
        y = 230 - math.sin(t * math.pi) * 150
        body.append((x, y, 34 - t * 6))
    for x, y, r in reversed(body):
        d.ellipse((x - r, y - r, x + r, y + r), fill=(134, 84, 60, 255), outline=(64, 36, 24, 255), width=2)
    for x, y, r in body[::3]:
        d.arc((x - r, y - r, x + r, y + r), 200, 340, fill=(190, 136, 100, 255), width=3)
    hx, hy, hr = body[-1]
    d.ellipse((hx - 30, hy - 34, hx + 30, hy + 26), fill=(60, 10, 10, 255), outline=(240, 220, 190, 255), width=3)
    for k in range(10):
        a = k * math.pi / 5
        d.polygon([(hx + math.cos(a) * 28, hy - 4 + math.sin(a) * 28), (hx + math.cos(a + 0.25) * 12, hy - 4 + math.sin(a + 0.25) * 12),
                   (hx + math.cos(a - 0.25) * 12, hy - 4 + math.sin(a - 0.25) * 12)], fill=(245, 235, 210, 255))
    # Sand spray.
    rng = random.Random(5)
    for _ in range(80):
        x = rng.uniform(60, 380)
        y = rng.uniform(200, 250)
        r = rng.uniform(2, 6)
        d.ellipse((x - r, y - r, x + r, y + r), fill=(220, 180, 120, 200))
    # The harvester on the right.
    hv = draw_runner_up(1, 4).resize((96, 96), Image.LANCZOS).rotate(90, resample=Image.BICUBIC)
    img.alpha_composite(hv, (600, 150))
    # Title.
    outlined_text(d, (400, 18), "Mirzan: Worms", font(96), (250, 214, 120, 255), (40, 14, 4, 255), 4, anchor="ma")
    # The briefing panel: light, so the black text reads.
    panel = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    pd = ImageDraw.Draw(panel)
    pd.rounded_rectangle((26, 268, 774, 584), radius=22, fill=(246, 226, 184, 215), outline=(120, 80, 40, 255), width=4)
    # The menu's panel (level, speed, music, effects), beside the controls.
    pd.rounded_rectangle((420, 434, 762, 580), radius=14, fill=(236, 206, 150, 200), outline=(150, 100, 50, 255), width=2)
    img = Image.alpha_composite(img, panel)
    save(img.convert("RGB"), "frontscreen.png")


# ---------------------------------------------------------------------------
# Ground detail: level objects that scroll with the world (drop 20, never touched)
# ---------------------------------------------------------------------------

def make_pebbles():
    w, h = 56, 40
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    rng = random.Random(501)
    for _ in range(9):
        x, y = rng.uniform(8, w - 8), rng.uniform(8, h - 8)
        rx, ry = rng.uniform(2, 6), rng.uniform(2, 4.5)
        shade = rng.randrange(90, 150)
        d.ellipse((x - rx + 1, y - ry + 2, x + rx + 1, y + ry + 2), fill=(90, 60, 30, 110))
        d.ellipse((x - rx, y - ry, x + rx, y + ry), fill=(shade, int(shade * 0.8), int(shade * 0.6), 255))
        d.ellipse((x - rx * 0.5, y - ry * 0.6, x, y - ry * 0.1), fill=(min(255, shade + 60), min(255, int(shade * 0.8) + 50),
                                                                    min(255, int(shade * 0.6) + 40), 200))
    save(img, "pebbles.png")


def make_ripples():
    w, h = 160, 72
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for k in range(5):
        y0 = 10 + k * 12
        pts = [(x, y0 + 4 * math.sin(x * 0.07 + k)) for x in range(6, w - 6, 3)]
        fadeout = lambda x: min(1.0, x / 30.0, (w - x) / 30.0)
        for (x1, y1), (x2, y2) in zip(pts, pts[1:]):
            a = int(120 * fadeout(x1))
            d.line((x1, y1, x2, y2), fill=(150, 104, 58, a), width=2)
            d.line((x1, y1 - 2, x2, y2 - 2), fill=(250, 228, 180, a // 2), width=1)
    save(img, "ripples.png")


def make_wake():
    """The sand a moving worm stirs up: a ring of dark and light sand, drawn
    under the worm and pulsing outwards, so a worm on its way shows from afar."""
    s = 96
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    c = s / 2
    for r, colour in ((44, (120, 80, 40, 110)), (38, (250, 224, 170, 120)), (30, (120, 80, 40, 90)),
                      (22, (250, 224, 170, 70))):
        d.ellipse((c - r, c - r, c + r, c + r), outline=colour, width=4)
    save(img.filter(ImageFilter.GaussianBlur(1.2)), "wake.png")


def make_tracks():
    w, h = 200, 48
    img = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    for y0 in (12, 36):
        for x in range(4, w - 4, 6):
            a = int(110 * min(1.0, x / 40.0, (w - x) / 40.0))
            d.rectangle((x, y0 - 5, x + 3, y0 + 5), fill=(140, 96, 52, a))
    save(img.filter(ImageFilter.GaussianBlur(0.6)), "tracks.png")


def make_ending():
    """The ending: the ship leaving the desert at dawn, with room for the texts."""
    w, h = 800, 600
    img = sand(w, h, 93).convert("RGBA")
    sky = Image.new("RGBA", (w, 260))
    sd = ImageDraw.Draw(sky)
    for y in range(260):
        t = y / 260
        sd.line((0, y, w, y), fill=lerp((40, 70, 130), (250, 200, 120), t) + (255,))
    sd.ellipse((80, 150, 220, 290), fill=(255, 236, 170, 255))
    mask = Image.new("L", (w, 260), 255)
    pts = [(0, 260)] + [(x, 205 + 18 * math.sin(x * 0.015) + 8 * math.sin(x * 0.05 + 2)) for x in range(0, w + 10, 10)]
    pts.append((w, 260))
    ImageDraw.Draw(mask).polygon(pts, fill=0)
    img.paste(sky, (0, 0), mask)
    ship = draw_ship_top(150, 130, 3, flames=True).rotate(-20, resample=Image.BICUBIC, expand=True)
    img.alpha_composite(ship, (520, 20))
    d = ImageDraw.Draw(img)
    for k in range(12):
        r = 4 + k * 1.6
        x, y = 560 - k * 16, 150 + k * 8
        d.ellipse((x - r, y - r, x + r, y + r), fill=(240, 230, 210, max(0, 170 - k * 14)))
    panel = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    pd = ImageDraw.Draw(panel)
    pd.rounded_rectangle((26, 268, 774, 584), radius=22, fill=(246, 226, 184, 215), outline=(120, 80, 40, 255), width=4)
    img = Image.alpha_composite(img, panel)
    save(img.convert("RGB"), "ending.png")


# ---------------------------------------------------------------------------
# The program's icon (installed in the hicolor theme): the harvester
# ---------------------------------------------------------------------------

ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)


def make_icons():
    folder = os.path.join(ROOT, "game", "install", "icons") if len(sys.argv) <= 1 else os.path.join(OUT, "icons")
    os.makedirs(folder, exist_ok=True)
    big = Image.new("RGBA", (512, 512), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    d.rounded_rectangle((16, 16, 496, 496), radius=96, fill=(222, 178, 110, 255), outline=(110, 70, 30, 255), width=14)
    harvester = draw_runner_up(1, 4).resize((400, 400), Image.LANCZOS)
    big.alpha_composite(with_shadow(harvester, (10, 14), 8), (56, 52))
    for size in ICON_SIZES:
        path = os.path.join(folder, "mirzan-worms-%d.png" % size)
        big.resize((size, size), Image.LANCZOS).save(path, optimize=True)
        print("wrote", path, (size, size))


def main():
    os.makedirs(OUT, exist_ok=True)
    make_back()
    make_overlay()
    make_flowico()
    make_greico()
    make_shipico()
    make_grenade_strip()
    make_runner()
    make_worm()
    make_boom()
    make_eat()
    make_rock("rock1.png", 72, 60, 101)
    make_rock("rock2.png", 140, 104, 202, lumps=3)
    make_rock("rock3.png", 96, 150, 303, lumps=2)
    make_plate("plate.png", 112, 112, 401)
    make_plate("plate_long.png", 224, 80, 402)
    make_spire()
    make_bones()
    make_shrub()
    make_plant_item()
    make_plant_item2()
    make_ship_item()
    make_crate()
    make_frontscreen()
    make_pebbles()
    make_ripples()
    make_wake()
    make_tracks()
    make_ending()
    make_icons()


if __name__ == "__main__":
    main()
