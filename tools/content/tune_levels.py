#!/usr/bin/env python3
"""Picks the layout of every level so that the difficulty rises.

For each level in turn it writes candidate layouts (the level maker's
variants), lets the planning bot of the playthrough test play each one, and
keeps the one whose effort (seconds of play, grenades, attempts; see
tests/game/playthrough_test.cpp) lies closest to a curve rising from level 1
to 10, and above the level before. It prints the VARIANTS line for
make_levels.py.

    python3 tools/content/tune_levels.py BUILD_DIR [candidates]
"""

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
ROW = re.compile(r"^\s+(\d+)\s+(yes|NO)\s+(\d+)\s+([\d.]+)\s+(\d+)\s+(\d+)\s+([\d.]+)$")


def play(program, folder, n):
    env = dict(os.environ, MIRZAN_LEVELS=folder, MIRZAN_LEVEL=str(n))
    out = subprocess.run([program], env=env, capture_output=True, text=True).stdout
    for line in out.splitlines():
        m = ROW.match(line)
        if m:
            return m.group(2) == "yes", int(m.group(3)), float(m.group(7))
    raise SystemExit("no result for level %d:\n%s" % (n, out))


def main():
    program = os.path.join(sys.argv[1], "tests", "game", "tests_game_playthrough")
    candidates = int(sys.argv[2]) if len(sys.argv) > 2 else 24
    folder = tempfile.mkdtemp(prefix="mirzan-levels-")
    for name in os.listdir(DATA):
        if name.endswith(".png"):
            os.symlink(os.path.join(DATA, name), os.path.join(folder, name))
    low, high = 15.0, 220.0
    chosen, previous = [], 0.0
    for n in range(1, 11):
        target = low * (high / low) ** ((n - 1) / 9.0)
        best = None
        for variant in range(candidates):
            try:
                make_levels.write_level(folder, n, variant)
            except SystemExit:
                continue
            finished, attempts, effort = play(program, folder, n)
            ok = finished and attempts <= 3 and effort > previous * 1.08
            if ok and (best is None or abs(effort - target) < abs(best[1] - target)):
                best = (variant, effort, attempts)
        if best is None:
            raise SystemExit("level %d: no layout fits" % n)
        print("level %2d: variant %2d, effort %6.1f (target %6.1f), %d attempt(s)" % (n, best[0], best[1], target,
                                                                                        best[2]))
        chosen.append(best[0])
        previous = best[1]
    shutil.rmtree(folder)
    print("VARIANTS = [%s]" % ", ".join(str(v) for v in chosen))


if __name__ == "__main__":
    main()
