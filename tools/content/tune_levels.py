#!/usr/bin/env python3
"""Tunes the ten levels for a person's play.

The human-like bot of the game's tests (mirzan_level_table --set tuning)
plays candidate layouts of every level: each of the level maker's variants
with a rising amount of help (HELP: more grenades, more room between the
worm groups and the plants and the ship, more hard plates, more grenade
pickups, fewer worms in the bigger groups). A first look at a few placements
weeds out what the bot loses; a layout is kept when it wins at least WIN of
CHECK tuning placements. Then one kept layout is chosen for every level, all
ten together: each with an effort (seconds to clear plus 5 s a close call, a
typical win) at least RISE times the effort of the level before and no fewer
worms, and the least help over all levels, so that the levels get harder one
after another while every one stays fair.
It prints the LAYOUTS table for make_levels.py. The held-out placements, on
which the test command checks the levels, are never played here.

    python3 tools/content/tune_levels.py BUILD_DIR [levels] [jobs]

levels is a range such as 1-10 (the default) or 7; jobs how many plays run
at once (default: the CPUs this process may use).
"""

import concurrent.futures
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

VARIANTS = 12   # of the level maker's seeded layouts, per level
SCREEN = 40     # placements of the first look; a layout that loses more than one is dropped
CHECK = 300     # placements a kept layout is played on
WIN = 0.99      # share of CHECK it must win
RISE = 1.1      # effort over the level before

# The help a level may get, least first: extra grenades, extra room (pixels)
# between the worm groups and the plants and the ship, extra plates near the
# plants, extra grenade pickups, worms fewer in every group of three or more.
HELP = [
    (0, 0, 0, 0, 0),
    (1, 60, 0, 0, 0),
    (2, 120, 0, 0, 0),
    (3, 120, 3, 1, 0),
    (4, 180, 3, 1, 0),
    (4, 180, 3, 1, 1),
    (6, 240, 6, 2, 0),
    (5, 180, 6, 2, 1),
    (8, 300, 9, 3, 0),
    (6, 240, 6, 2, 2),
    (8, 240, 9, 3, 1),
    (8, 240, 9, 3, 2),
    (10, 300, 9, 4, 2),
    (12, 360, 12, 4, 1),
    (10, 300, 9, 4, 3),
]


def knobs_for(n, help_step):
    grenades, room, plates, crates, fewer = HELP[help_step]
    k = make_levels.default_knobs(n)
    k["grenades"] += grenades
    k["clear"] += room
    k["plates"] += plates
    k["crates"] += crates
    k["groups"] = tuple(max(2, c - fewer) if c >= 3 else c for c in k["groups"])
    return k


def play(program, n, variant, knobs, placements):
    """(won share, effort) of one layout on the first `placements` tuning placements; None when it cannot be made."""
    folder = tempfile.mkdtemp(prefix="mirzan-level%d-" % n)
    try:
        for name in os.listdir(DATA):
            if name.endswith(".png"):
                os.symlink(os.path.join(DATA, name), os.path.join(folder, name))
        try:
            make_levels.write_level(folder, n, variant, knobs)
        except SystemExit:
            return None
        out = subprocess.run([program, "--data", folder, "--set", "tuning", "--levels", str(n), "--placements",
                              str(placements), "--threads", "1"], capture_output=True, text=True).stdout
        for line in out.splitlines():
            m = ROW.match(line)
            if m and int(m.group(1)) == n:
                # The percentage printed is rounded down: count the losses instead.
                lost = int(m.group(7)) + int(m.group(8))
                return int(m.group(2)), float(m.group(9)), lost
        raise RuntimeError("no result for level %d:\n%s" % (n, out))
    finally:
        shutil.rmtree(folder)


def worms(candidate):
    return sum(candidate[2]["groups"])


def chain(candidates, previous):
    """One layout a level, each with an effort at least RISE times the one
    before (the first above `previous`) and no fewer worms, with the least
    help in all; empty when there is no such chain (and said so)."""
    # best[i][k]: (help of levels 0..i, layout k of level i, layout chosen for level i - 1)
    best = []
    for i, level in enumerate(candidates):
        row = []
        for k, c in enumerate(level):
            if i == 0:
                row.append((c[0], None) if c[3] > previous else None)
                continue
            options = [(best[i - 1][j][0] + c[0], j) for j, p in enumerate(candidates[i - 1])
                       if best[i - 1][j] is not None and c[3] >= RISE * p[3] and worms(c) >= worms(p)]
            row.append(min(options) if options else None)
        if not any(row):
            print("level index %d: no layout the bot wins that is harder than the level before" % i, flush=True)
            return []
        best.append(row)
    k = min(range(len(best[-1])), key=lambda k: best[-1][k][0] if best[-1][k] else 1e9)
    picked = []
    for i in range(len(best) - 1, -1, -1):
        picked.append((i, candidates[i][k]))
        k = best[i][k][1]
    return reversed(picked)


def main():
    program = os.path.join(sys.argv[1], "tests", "game", "mirzan_level_table")
    span = sys.argv[2] if len(sys.argv) > 2 else "1-10"
    first, _, last = span.partition("-")
    first, last = int(first), int(last or first)
    jobs = int(sys.argv[3]) if len(sys.argv) > 3 else len(os.sched_getaffinity(0))
    levels = range(first, last + 1)

    def log(text):
        print(text, file=sys.stderr, flush=True)

    kept = {n: [] for n in levels}  # (help, variant, knobs, effort)
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        def look(n, h, v):
            knobs = knobs_for(n, h)
            first_look = play(program, n, v, knobs, SCREEN)
            if first_look is None or first_look[0] * SCREEN < (SCREEN - 1) * 100:
                return None
            won, effort, _ = play(program, n, v, knobs, CHECK)
            if won < WIN * 100:
                log("level %d help %d variant %d: won %d%% of %d" % (n, h, v, won, CHECK))
                return None
            log("level %d help %d variant %d: won %d%% of %d, effort %.1f" % (n, h, v, won, CHECK, effort))
            return n, h, v, knobs, effort

        # The big levels take longest: they go first.
        futures = [pool.submit(look, n, h, v) for n in reversed(levels) for h in range(len(HELP))
                   for v in range(VARIANTS)]
        for future in concurrent.futures.as_completed(futures):
            result = future.result()
            if result:
                n, h, v, knobs, effort = result
                kept[n].append((h, v, knobs, effort))

    chosen = dict(make_levels.LAYOUTS)
    previous = 0.0
    if first > 1:
        v, knobs = chosen[first - 1]
        previous = play(program, first - 1, v, knobs, CHECK)[1]
    for n, (h, v, knobs, effort) in chain([kept[n] for n in levels], previous):
        print("level %2d: variant %d, help %d %s: effort %.1f" % (n + first, v, h, knobs, effort), flush=True)
        chosen[n + first] = (v, knobs)
    print("LAYOUTS = {")
    for n in sorted(chosen):
        v, knobs = chosen[n]
        print("    %d: (%d, %r)," % (n, v, knobs))
    print("}")


if __name__ == "__main__":
    main()
