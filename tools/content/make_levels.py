#!/usr/bin/env python3
"""Writes the ten level files game/data/map1.ini .. map10.ini.

Deterministic (seeded per level). The levels rise in difficulty: larger
maps, more plants, more worms; grenades, grenade pickups and hard plates are
those a person needs to get through (LAYOUTS, picked by tune_levels.py).
Every placement keeps the rules the level check of the tests enforces:
everything inside the map, the start clear of blocking objects, worm areas
at least 300 pixels from the start (here 420), one plant item and one ship
per level.

    python3 tools/content/make_levels.py [output folder]

Pictures are read only for their sizes (PNG header), so plain Python suffices.
"""

import os
import random
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "game", "data")
DATA = os.path.join(ROOT, "game", "data")


def png_size(name):
    with open(os.path.join(DATA, name), "rb") as f:
        head = f.read(24)
    return struct.unpack(">II", head[16:24])


# What the level maker varies from level to level: the worm groups, the
# grenades at the start, the hard plates near the plants, the grenade
# pickups, and how far the worm groups keep from the plants and the ship.
def default_knobs(n):
    return {
        "groups": [(2,), (2, 2), (3, 2), (3, 3), (3, 3, 2), (4, 3, 3), (4, 4, 3), (4, 4, 4, 2), (5, 4, 4, 3),
                   (5, 5, 4, 4)][n - 1],
        "grenades": [1, 1, 1, 2, 2, 2, 3, 3, 3, 4][n - 1],
        "plates": max(2, 11 - n),
        "crates": max(0, (n - 3) // 2 + (1 if n >= 5 else 0)) if n >= 4 else 0,
        "clear": 430 - 16 * (n - 1),
    }


# The layout of each level: a variant of the seeded generator and its knobs,
# picked by tools/content/tune_levels.py so that the human-like bot of the
# game's tests wins every level on nearly every worm placement, and its
# effort and the worms rise from level 1 to 10.
LAYOUTS = {
    1: (10, {'groups': (2,), 'grenades': 5, 'plates': 13, 'crates': 1, 'clear': 610}),
    2: (7, {'groups': (2, 2), 'grenades': 3, 'plates': 9, 'crates': 0, 'clear': 534}),
    3: (1, {'groups': (2, 2), 'grenades': 5, 'plates': 11, 'crates': 1, 'clear': 578}),
    4: (2, {'groups': (3, 3), 'grenades': 6, 'plates': 10, 'crates': 1, 'clear': 562}),
    5: (4, {'groups': (3, 3, 2), 'grenades': 4, 'plates': 6, 'crates': 2, 'clear': 486}),
    6: (3, {'groups': (4, 3, 3), 'grenades': 8, 'plates': 11, 'crates': 4, 'clear': 590}),
    7: (10, {'groups': (4, 4, 3), 'grenades': 11, 'plates': 13, 'crates': 6, 'clear': 634}),
    8: (11, {'groups': (4, 4, 4, 2), 'grenades': 9, 'plates': 9, 'crates': 5, 'clear': 558}),
    9: (8, {'groups': (5, 4, 4, 3), 'grenades': 11, 'plates': 11, 'crates': 7, 'clear': 602}),
    10: (10, {'groups': (5, 5, 4, 4), 'grenades': 12, 'plates': 11, 'crates': 7, 'clear': 586}),
}


class Level:
    def __init__(self, number, variant):
        self.n = number
        self.rng = random.Random(1000 + number + 97 * variant)
        t = (number - 1) / 9.0
        self.w = int(1400 + 1600 * t) // 10 * 10
        self.h = int(1000 + 1300 * t) // 10 * 10
        self.start = (140 + self.rng.randrange(60), self.h // 2 + self.rng.randrange(-100, 100))
        self.boxes = []       # (x1, y1, x2, y2) of everything placed, to keep things apart
        self.items = []       # (pic, walk, drop, [(x, y), ...])
        self.worms = []       # (count, (x, y), (w, h))
        self.grenades = 0

    def free(self, x, y, w, h, gap):
        x1, y1, x2, y2 = x - w / 2 - gap, y - h / 2 - gap, x + w / 2 + gap, y + h / 2 + gap
        if x1 < 0 or y1 < 0 or x2 > self.w or y2 > self.h:
            return False
        for b in self.boxes:
            if x1 < b[2] and x2 > b[0] and y1 < b[3] and y2 > b[1]:
                return False
        return True

    def place(self, pic, walk, drop, count, gap=20, away_from_start=0, region=None, tries=8000, avoid=(), min_avoid=0):
        w, h = png_size(pic)
        spots = []
        for _ in range(tries):
            if len(spots) == count:
                break
            if region:
                x = self.rng.randrange(region[0], region[2])
                y = self.rng.randrange(region[1], region[3])
            else:
                x = self.rng.randrange(w // 2 + 10, self.w - w // 2 - 10)
                y = self.rng.randrange(h // 2 + 10, self.h - h // 2 - 10)
            sx, sy = self.start
            if abs(x - sx) < 0.6 * w + away_from_start and abs(y - sy) < 0.6 * h + away_from_start:
                continue
            if not self.free(x, y, w, h, gap):
                continue
            if any(((x - ax) ** 2 + (y - ay) ** 2) ** 0.5 < min_avoid for ax, ay in avoid):
                continue
            spots.append((x, y))
            self.boxes.append((x - w / 2, y - h / 2, x + w / 2, y + h / 2))
        if len(spots) < count:
            raise SystemExit("level %d: only %d of %d %s placed" % (self.n, len(spots), count, pic))
        self.items.append((pic, walk, drop, spots))
        return spots

    def add_worms(self, count, area=200, min_start=420, avoid=(), min_avoid=0, tries=20000):
        sx, sy = self.start
        for _ in range(tries):
            x = self.rng.randrange(area // 2 + 20, self.w - area // 2 - 20)
            y = self.rng.randrange(area // 2 + 20, self.h - area // 2 - 20)
            # Nearest point of the area to the start.
            nx = min(max(sx, x - area // 2), x + area // 2)
            ny = min(max(sy, y - area // 2), y + area // 2)
            if ((nx - sx) ** 2 + (ny - sy) ** 2) ** 0.5 < min_start:
                continue
            # Keep the groups off the plants and the ship, so the player can reach them.
            if any(((x - ax) ** 2 + (y - ay) ** 2) ** 0.5 < min_avoid for ax, ay in avoid):
                continue
            # Keep groups apart, so each one mills around its own place.
            if any(abs(x - p[0]) < 420 and abs(y - p[1]) < 420 for _, p, _ in self.worms):
                continue
            self.worms.append((count, (x, y), (area, area)))
            return
        raise SystemExit("level %d: no room for a worm group" % self.n)

    def text(self):
        lines = ["[MAPINFO]",
                 "start=%d %d" % self.start,
                 "size=%d %d" % (self.w, self.h),
                 "grenade=%d" % self.grenades,
                 ""]
        for i, (count, pos, size) in enumerate(self.worms, 1):
            lines += ["[%d_WORM]" % i, "count=%d" % count, "pos=%d %d" % pos, "size=%d %d" % size, ""]
        for i, (pic, walk, drop, spots) in enumerate(self.items, 1):
            lines += ["[%d_ITEM]" % i, "pic=%s" % pic, "walk=%d" % walk, "drop=%d" % drop]
            lines += ["obj%d=%d %d" % (j, x, y) for j, (x, y) in enumerate(spots, 1)]
            lines.append("")
        return "\r\n".join(lines)


def build(n, variant=None, knobs=None):
    if variant is None:
        variant, knobs = LAYOUTS[n]
    knobs = knobs or default_knobs(n)
    L = Level(n, variant)
    # Reserve the start: a hard plate under the player, so the level opens quietly.
    sx, sy = L.start
    pw, ph = png_size("plate.png")
    L.boxes.append((sx - pw / 2, sy - ph / 2, sx + pw / 2, sy + ph / 2))
    start_plate = [(sx, sy)]

    # The ship on the far side of the map.
    ship = L.place("ship.png", 0, 1, 1, gap=40,
                   region=(L.w - 260, 140, L.w - 120, L.h - 140))
    # Worm groups: more and bigger groups as the levels go on, away from the start and the ship.
    clear = knobs["clear"]
    for count in knobs["groups"]:
        L.add_worms(count, area=160 + 20 * count, avoid=ship, min_avoid=clear)
    nests = [p for _, p, _ in L.worms]
    plants_pic = "plant.png" if n % 3 != 0 else "plant2.png"
    plants = L.place(plants_pic, 0, 5, 4 + n // 2, gap=60, away_from_start=160, avoid=nests, min_avoid=clear)
    crates = L.place("crate.png", 0, 10, knobs["crates"], gap=60, away_from_start=200,
                     avoid=nests, min_avoid=clear * 0.75) if knobs["crates"] else []
    # Hard plates near some plants: places to stand still and throw from.
    plate_count = knobs["plates"]
    short_plates, long_plates = [], []
    for k in range(plate_count):
        px, py = plants[k % len(plants)]
        region = (max(80, px - 220), max(80, py - 220), min(L.w - 80, px + 220), min(L.h - 80, py + 220))
        pic = "plate.png" if k % 3 else "plate_long.png"
        try:
            spot = L.place(pic, 0, 0, 1, gap=12, region=region, tries=600)
        except SystemExit:
            continue
        L.items.pop()
        (short_plates if k % 3 else long_plates).extend(spot)
    rocks1 = L.place("rock1.png", 1, 0, 5 + 2 * n, gap=30, away_from_start=120)
    rocks2 = L.place("rock2.png", 1, 0, 1 + n // 2, gap=40, away_from_start=160)
    rocks3 = L.place("rock3.png", 1, 0, n // 3, gap=40, away_from_start=160) if n >= 3 else []
    spires = L.place("spire.png", 1, -1, n // 2, gap=30, away_from_start=160) if n >= 2 else []
    # Scenery that stops the harvester but not the worms.
    bones = L.place("bones.png", 1, 2, 2 + n // 2, gap=30, away_from_start=160)
    shrubs = L.place("shrub.png", 1, 2, 6 + 2 * n, gap=24, away_from_start=100)
    L.grenades = knobs["grenades"]


    # Order: the first listed is drawn on top.
    L.items = []
    L.items.append((plants_pic, 0, 5, plants))
    L.items.append(("ship.png", 0, 1, ship))
    if crates:
        L.items.append(("crate.png", 0, 10, crates))
    if spires:
        L.items.append(("spire.png", 1, -1, spires))
    L.items.append(("shrub.png", 1, 2, shrubs))
    L.items.append(("bones.png", 1, 2, bones))
    L.items.append(("rock1.png", 1, 0, rocks1))
    L.items.append(("rock2.png", 1, 0, rocks2))
    if rocks3:
        L.items.append(("rock3.png", 1, 0, rocks3))
    L.items.append(("plate.png", 0, 0, start_plate + short_plates))
    if long_plates:
        L.items.append(("plate_long.png", 0, 0, long_plates))
    # Ground detail last, so it is drawn under everything: pebbles, wind
    # ripples and old tracks that scroll with the world (drop 20: never touched).
    ground = random.Random(5000 + n)
    area = L.w * L.h
    for pic, per in (("ripples.png", 60000), ("pebbles.png", 45000), ("tracks.png", 160000)):
        w, h = png_size(pic)
        spots = [(ground.randrange(w // 2 + 2, L.w - w // 2 - 2), ground.randrange(h // 2 + 2, L.h - h // 2 - 2))
                 for _ in range(area // per)]
        L.items.append((pic, 0, 20, spots))
    return L


def write_level(folder, n, variant=None, knobs=None):
    L = build(n, variant, knobs)
    path = os.path.join(folder, "map%d.ini" % n)
    with open(path, "wb") as f:
        f.write((L.text() + "\r\n").encode("ascii"))
    return L, path


def main():
    os.makedirs(OUT, exist_ok=True)
    for n in range(1, 11):
        L, path = write_level(OUT, n)
        print("wrote", path, "%dx%d" % (L.w, L.h), "worms", sum(c for c, _, _ in L.worms))


if __name__ == "__main__":
    main()
