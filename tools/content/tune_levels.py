#!/usr/bin/env python3
"""Tunes the ten levels for a person's play.

For each level in turn it writes candidate layouts (the level maker's
variants, with more or fewer grenades, pickups and plates, and the worm
groups nearer or farther from the plants), lets the human-like bot of the
game's tests play each on the tuning placements (mirzan_level_table --set
tuning), and keeps a layout that the bot wins in at least 97 % of them
whose effort (seconds to clear plus 5 s a close call, a typical win) lies
nearest a curve rising from level 1 to 10, and above the level before. It
prints the LAYOUTS table for make_levels.py. The held-out placements, on
which the test command checks the levels, are never played here.

    python3 tools/content/tune_levels.py BUILD_DIR [levels] [placements]

levels is a range such as 1-10 (the default) or 7; placements is how many
tuning placements each candidate is played on (default 100).
"""

import itertools
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_levels  # noqa: E402

ROOT = make_levels.ROOT
DATA = os.path.join(ROOT, "game", "data")
ROW = re.compile(r"^\s+(\d+)\s+(\d+)%\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+)\s+(\d+)\s+(\d+)\s+([\d.]+)")

# The effort aimed at: from 8 s at level 1 to 75 s at level 10, geometrically.
LOW, HIGH = 8.0, 75.0
WIN = 97  # per cent of the tuning placements


def play(program, folder, n, placements):
    out = subprocess.run([program, "--data", folder, "--set", "tuning", "--levels", str(n), "--placements",
                          str(placements)], capture_output=True, text=True).stdout
    for line in out.splitlines():
        m = ROW.match(line)
        if m and int(m.group(1)) == n:
            return int(m.group(2)), float(m.group(9))
    raise SystemExit("no result for level %d:\n%s" % (n, out))


def candidates(n):
    """The layouts tried for level n: the base layout's knobs, then more help
    (grenades, pickups, plates, room around the plants), each with a few variants."""
    base = make_levels.default_knobs(n)
    for extra_grenades, extra_plates, extra_crates, room, fewer in itertools.product(
            (0, 1, 2, 3, 4), (0, 3, 6, 9), (0, 1, 2, 3), (0, 60, 120), (0, 1, 2)):
        knobs = dict(base)
        knobs["grenades"] = base["grenades"] + extra_grenades
        knobs["plates"] = base["plates"] + extra_plates
        knobs["crates"] = base["crates"] + extra_crates
        knobs["clear"] = base["clear"] + room
        # A worm (or two) fewer in every group of three or more, each weighing as two other changes.
        knobs["groups"] = tuple(max(2, c - fewer) if c >= 3 else c for c in base["groups"])
        yield extra_grenades + extra_plates // 3 + extra_crates + room // 60 + 2 * fewer, knobs


def main():
    program = os.path.join(sys.argv[1], "tests", "game", "mirzan_level_table")
    span = sys.argv[2] if len(sys.argv) > 2 else "1-10"
    first, _, last = span.partition("-")
    first, last = int(first), int(last or first)
    placements = int(sys.argv[3]) if len(sys.argv) > 3 else 100
    folder = tempfile.mkdtemp(prefix="mirzan-levels-")
    for name in os.listdir(DATA):
        if name.endswith(".png"):
            os.symlink(os.path.join(DATA, name), os.path.join(folder, name))
    chosen = dict(make_levels.LAYOUTS)
    previous = 0.0
    if first > 1:
        make_levels.write_level(folder, first - 1, *chosen[first - 1])
        previous = play(program, folder, first - 1, placements)[1]
    try:
        for n in range(first, last + 1):
            target = LOW * (HIGH / LOW) ** ((n - 1) / 9.0)
            # The fewest changes that fit: every candidate of the least cost
            # that has one that fits, the one nearest the target kept.
            by_cost = {}
            for cost, knobs in candidates(n):
                by_cost.setdefault(cost, []).append(knobs)
            best = None
            for cost in sorted(by_cost):
                for knobs in by_cost[cost]:
                    for variant in range(6):
                        try:
                            make_levels.write_level(folder, n, variant, knobs)
                        except SystemExit:
                            continue
                        # A first look at a third of the placements weeds out what cannot fit.
                        won, effort = play(program, folder, n, max(10, placements // 3))
                        if won < WIN - 6 or effort <= previous:
                            continue
                        won, effort = play(program, folder, n, placements)
                        if won < WIN or effort <= previous * 1.08:
                            continue
                        if best is None or abs(effort - target) < abs(best[3] - target):
                            best = (variant, knobs, won, effort)
                    # Near enough the curve: no need to try the rest of this cost.
                    if best is not None and abs(best[3] - target) < 0.1 * target:
                        break
                if best is not None:
                    break
            if best is None:
                raise SystemExit("level %d: no layout fits" % n)
            variant, knobs, won, effort = best
            print("level %2d: variant %d %s: won %d%%, effort %.1f (target %.1f)" % (n, variant, knobs, won, effort,
                                                                                  target), flush=True)
            chosen[n] = (variant, knobs)
            previous = effort
    finally:
        shutil.rmtree(folder)
    print("LAYOUTS = {")
    for n in sorted(chosen):
        variant, knobs = chosen[n]
        print("    %d: (%d, %r)," % (n, variant, knobs))
    print("}")


if __name__ == "__main__":
    main()
