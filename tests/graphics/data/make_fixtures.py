#!/usr/bin/python3
# Makes the picture fixtures of the graphics tests with real encoders (Pillow
# and ImageMagick). Run once from this folder; the files are committed and the
# tools are not needed at test time.
import os
import shutil
import subprocess
from PIL import Image

W, H = 20, 12


def color(x, y):
    # A magenta block at (2..3, 2..3) serves the colour-key tests.
    if 2 <= x < 4 and 2 <= y < 4:
        return (255, 0, 255)
    return ((x * 13) % 256, (y * 21) % 256, (x * 7 + y * 11) % 256)


def alpha(x, y):
    return 255 - y * 20


rgb = Image.new("RGB", (W, H))
rgba = Image.new("RGBA", (W, H))
for y in range(H):
    for x in range(W):
        rgb.putpixel((x, y), color(x, y))
        rgba.putpixel((x, y), color(x, y) + (alpha(x, y),))

rgb.save("pic.png")
rgba.save("pic_rgba.png")
rgb.convert("L").save("pic_grey.png")
pal = rgb.convert("P", palette=Image.ADAPTIVE, colors=256)
pal.save("pic_pal.png")
magenta = pal.getpixel((2, 2))
pal.save("pic_pal_trns.png", transparency=magenta)
subprocess.run(["convert", "pic.png", "-depth", "16", "PNG48:pic_16.png"], check=True)
subprocess.run(["convert", "pic_rgba.png", "-interlace", "PNG", "PNG32:pic_interlaced.png"], check=True)

rgb.save("pic.bmp")
pal.save("pic_8.bmp")
subprocess.run(["convert", "pic_rgba.png", "-define", "bmp:format=bmp4", "BMP:pic_v5a.bmp"], check=True)
subprocess.run(["convert", "pic.png", "-colors", "256", "-compress", "RLE", "BMP3:pic_rle8.bmp"], check=True)
subprocess.run(["convert", "pic.png", "-define", "bmp:subtype=RGB565", "BMP:pic_565.bmp"], check=True)

rgb.save("pic.tga")
rgba.save("pic_rgba.tga")
rgba.save("pic_rle.tga", compression="tga_rle")
pal.save("pic_8.tga")
pal.save("pic_8_rle.tga", compression="tga_rle")
rgb.convert("L").save("pic_grey_rle.tga", compression="tga_rle")
rgb.convert("L").save("pic_grey.tga")
subprocess.run(["convert", "pic.png", "-orient", "TopLeft", "pic_topleft.tga"], check=True)

rgb.save("pic.jpg", quality=95)
rgb.convert("L").save("pic_grey.jpg", quality=95)
rgb.convert("CMYK").save("pic_cmyk.jpg", quality=95)

pal.save("pic.gif", interlace=False)
subprocess.run(["convert", "pic.gif", "-interlace", "GIF", "pic_interlaced.gif"], check=True)
pal.save("pic_trans.gif", transparency=magenta, interlace=False)

mask = Image.new("L", (W, H))
for y in range(H):
    for x in range(W):
        mask.putpixel((x, y), x * 12)
mask.save("mask.png")
small_mask = mask.crop((0, 0, 10, 6))
small_mask.save("mask_small.png")

shutil.copy("pic.png", "Back.PNG")
shutil.copy("pic.png", "sprite.png.bak")

# Fewer colours: 4-bit, 1-bit and RLE4 bitmaps, each with a PNG of the same
# pixels written by the same tool as its reference.
for name, options in (("pic_4", ["-colors", "16", "-type", "Palette"]), ("pic_1", ["-monochrome"])):
    subprocess.run(["convert", "pic.png"] + options + ["BMP3:" + name + ".bmp"], check=True)
    subprocess.run(["convert", name + ".bmp", "PNG24:" + name + "_ref.png"], check=True)


# RLE4 (ImageMagick writes none): the 4-bit picture's indices run-length
# encoded here (runs, absolute runs of odd and even length, end-of-line and
# end-of-file codes); its reference is pic_4_ref.png. (Pillow 9.4 misreads
# the last pixel of odd absolute runs, so it cannot serve as the check.)
def rle4_bitmap(source, target):
    data = open(source, "rb").read()
    offset = int.from_bytes(data[10:14], "little")
    width = int.from_bytes(data[18:22], "little")
    height = int.from_bytes(data[22:26], "little")
    stride = ((width * 4 + 31) // 32) * 4
    out = bytearray()
    for row in range(height):
        line = data[offset + row * stride: offset + (row + 1) * stride]
        idx = [(line[x // 2] >> (0 if x % 2 else 4)) & 15 for x in range(width)]
        x = 0
        while x < width:
            run = 1
            while x + run < width and idx[x + run] == idx[x] and run < 255:
                run += 1
            if run >= 3 or width - x < 3:
                out += bytes([run, idx[x] << 4 | idx[x]])
                x += run
            else:
                n = min(6, width - x)
                chunk = idx[x:x + n]
                packed = bytes((chunk[i] << 4) | (chunk[i + 1] if i + 1 < n else 0) for i in range(0, n, 2))
                if len(packed) % 2:
                    packed += b"\0"
                out += bytes([0, n]) + packed
                x += n
        out += b"\0\0"
    out += b"\0\1"
    header = bytearray(data[:offset])
    header[30:34] = (2).to_bytes(4, "little")
    header[34:38] = len(out).to_bytes(4, "little")
    header[2:6] = (offset + len(out)).to_bytes(4, "little")
    open(target, "wb").write(bytes(header) + bytes(out))


rle4_bitmap("pic_4.bmp", "pic_rle4.bmp")
