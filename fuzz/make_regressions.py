#!/usr/bin/python3
# Writes the regression inputs that were found by fuzzing and probing before
# the fuzz targets lived here: small files that declared huge pictures or
# levels, and archive headers with impossible sizes. Run from this folder;
# the files are committed. Inputs the fuzzers find are committed as they are.
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURES = os.path.join(HERE, "..", "tests", "graphics", "data")


def write(target, name, data, folder="regressions"):
    path = os.path.join(HERE, "corpus", target, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


# --- PNG -------------------------------------------------------------------
def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png(width, height, idat, depth=8, color=2):
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")


# The header says 16384 x 16384, the data is a 20 x 12 picture's.
good = fixture("pic.png")
write("png", "issue15-16384-square.png", png(16384, 16384, good[33 + 8:-12][:-4]))
# 8000 x 8000 whose first row decodes, and nothing after it.
write("png", "issue15-first-row-only.png", png(8000, 8000, zlib.compress(b"\0" * (1 + 8000 * 3), 9)))
# Beyond the texture limit of every renderer.
write("png", "issue15-60000-square.png", png(60000, 60000, zlib.compress(b"\0" * 64, 9)))

# --- GIF -------------------------------------------------------------------
def gif(screen_w, screen_h, image_w, image_h, lzw):
    head = b"GIF89a" + struct.pack("<HHBBB", screen_w, screen_h, 0x80, 0, 0) + b"\0\0\0\xff\xff\xff"
    desc = b"," + struct.pack("<HHHHB", 0, 0, image_w, image_h, 0)
    return head + desc + b"\x02" + bytes([len(lzw)]) + lzw + b"\0;"


write("gif", "issue15-16384-square-image.gif", gif(16384, 16384, 16384, 16384, b"\x84\x8f\xa9\xcb\xed\x0f\xa3\x9c"))
write("gif", "issue15-16384-screen-tiny-image.gif", gif(16384, 16384, 1, 1, b"\x4c\x01"))

# --- BMP -------------------------------------------------------------------
def bmp_rle8(width, height, data):
    palette = b"\0\0\0\0" + b"\xff\xff\xff\0"
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 1, len(data), 2835, 2835, 2, 0)
    return b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset) + info + palette + data


# End of bitmap at once: 16384 x 16384 of palette entry 0 from two bytes.
write("bmp", "issue15-rle8-16384-end-at-once.bmp", bmp_rle8(16384, 16384, b"\0\1"))
write("bmp", "issue15-rle8-8000-one-run.bmp", bmp_rle8(8000, 8000, b"\xff\1\0\0" * 64 + b"\0\1"))

# --- JPEG ------------------------------------------------------------------
def with_jpeg_size(data, width, height):
    data = bytearray(data)
    pos = 2
    while data[pos + 1] not in (0xC0, 0xC1, 0xC2, 0xC9, 0xCA):
        pos += 2 + (data[pos + 2] << 8 | data[pos + 3])
    data[pos + 5:pos + 9] = struct.pack(">HH", height, width)
    return bytes(data)


def start_of_scan_data(data):
    pos = 2
    while data[pos + 1] != 0xDA:
        pos += 2 + (data[pos + 2] << 8 | data[pos + 3])
    return pos + 2 + (data[pos + 2] << 8 | data[pos + 3])


jpg = fixture("pic.jpg")
cut = start_of_scan_data(jpg) + 24
write("jpeg", "issue15-15420x8193-cut.jpg", with_jpeg_size(jpg[:cut], 15420, 8193))
write("jpeg", "issue15-8000-square-cut.jpg", with_jpeg_size(jpg[:cut], 8000, 8000))


# Arithmetic coding needs no Huffman tables: a whole grey file in ~110 bytes.
def arithmetic_grey(width, height, progressive, data):
    dqt = b"\xff\xdb\x00\x43\x00" + bytes([1] * 64)
    sof = b"\xff" + (b"\xca" if progressive else b"\xc9") + struct.pack(">HBHHB", 11, 8, height, width, 1) + b"\x01\x11\x00"
    sos = b"\xff\xda\x00\x08\x01\x01\x00" + (b"\x00\x00\x00" if progressive else b"\x00\x3f\x00")
    return b"\xff\xd8" + dqt + sof + sos + data


write("jpeg", "issue15-arithmetic-15420x8193.jpg", arithmetic_grey(15420, 8193, False, bytes(range(7, 40))))
write("jpeg", "issue15-arithmetic-8000-square.jpg", arithmetic_grey(8000, 8000, False, bytes(range(7, 40))))
write("jpeg", "issue15-arithmetic-progressive-8000.jpg", arithmetic_grey(8000, 8000, True, bytes(range(7, 40))))

# --- TGA -------------------------------------------------------------------
write("tga", "issue15-rle-16000-square.tga",
      struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, 16000, 16000, 32, 8) + b"\xff\1\2\3\4" * 8)

# --- TAR -------------------------------------------------------------------
def tar_header(name, size_field):
    block = bytearray(512)
    block[0:len(name)] = name
    block[100:107] = b"0000644"
    block[124:124 + len(size_field)] = size_field
    block[156] = ord("0")
    block[257:263] = b"ustar\0"
    block[263:265] = b"00"
    block[148:156] = b" " * 8
    block[148:155] = b"%06o\0" % sum(block)
    return bytes(block)


# 1.5 KB declaring an entry of 2 GiB - 1.
ini = b"[a]\r\nb=1\r\n"
write("tar", "issue11-size-2gib.tar", tar_header(b"level.ini", b"17777777777") + ini.ljust(1024, b" "))
# A nested archive whose entry runs past the entry holding it.
inner = tar_header(b"inner.ini", b"3720") + ini.ljust(512, b" ")
write("tar", "issue11-nested-past-end.tar",
      tar_header(b"inner.tar", b"%011o" % len(inner)) + inner + tar_header(b"after.ini", b"12") + ini.ljust(512, b"\0")
      + b"\0" * 1024)

# --- Levels ----------------------------------------------------------------
# Kept apart until the level loader bounds what a level may ask for: a
# replay of these takes seconds and gigabytes with the loader as it is.
headers = "".join("[%d_WORM]" % i for i in range(1, 1001))
level = "[MAPINFO]\r\nstart=100 100\r\nsize=2000 2000\r\n" + headers + "\r\ncount=100000\r\npos=500 500\r\nsize=100 100\r\n"
write("level", "level-1000-groups-sharing-one-count.ini", level.encode())
items = "".join("[%d_ITEM]" % i for i in range(1, 1001))
objects = "".join("obj%d=%d %d\r\n" % (j, j, j) for j in range(1, 1001))
level = "[MAPINFO]\r\nstart=100 100\r\nsize=2000 2000\r\n" + items + "\r\npic=rock1.png\r\n" + objects
write("level", "level-1000-items-1000-objects.ini", level.encode())
