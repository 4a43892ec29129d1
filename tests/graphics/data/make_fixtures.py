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
