#!/usr/bin/python3
# Makes the example's pictures with real encoders (Pillow). Run once from this
# folder; the files are committed.
import math
from PIL import Image

# A round sprite with soft alpha edges (PNG).
sprite = Image.new("RGBA", (64, 64))
for y in range(64):
    for x in range(64):
        d = math.hypot(x - 31.5, y - 31.5)
        a = max(0, min(255, int((30 - d) * 60)))
        sprite.putpixel((x, y), (255, 140 + y, 40 + x * 3, a))
sprite.save("ball.png")

# A sky gradient (JPEG, no alpha).
sky = Image.new("RGB", (128, 96))
for y in range(96):
    for x in range(128):
        sky.putpixel((x, y), (40 + y, 80 + y, 160 + y // 2))
sky.save("sky.jpg", quality=90)

# A checked tile with a magenta colour-key corner (BMP).
tile = Image.new("RGB", (32, 32))
for y in range(32):
    for x in range(32):
        if x < 8 and y < 8:
            tile.putpixel((x, y), (255, 0, 255))
        else:
            tile.putpixel((x, y), (200, 200, 200) if (x // 8 + y // 8) % 2 else (60, 90, 60))
tile.save("tile.bmp")

# An arrow with alpha (TGA, run-length encoded).
arrow = Image.new("RGBA", (48, 32))
for y in range(32):
    for x in range(48):
        inside = (x < 28 and 10 <= y < 22) or (x >= 28 and abs(y - 15.5) < (48 - x) * 0.8)
        arrow.putpixel((x, y), (80, 220, 255, 255) if inside else (0, 0, 0, 0))
arrow.save("arrow.tga", compression="tga_rle")

# Stripes (GIF, palette).
stripes = Image.new("RGB", (40, 40))
for y in range(40):
    for x in range(40):
        stripes.putpixel((x, y), (255, 220, 0) if ((x + y) // 5) % 2 else (30, 30, 30))
stripes.convert("P", palette=Image.ADAPTIVE, colors=4).save("stripes.gif")
