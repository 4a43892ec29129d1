#!/usr/bin/env bash
# The tutorial's programs as a reader builds them: the engine installed into
# a temporary prefix, examples/tutorial configured against it with
# find_package(KEngine), every step built, started, and made to draw its
# 30th frame into a PNG file. Each picture must be of the window's size and
# show a drawn frame (more than a handful of colours), not an empty one.
# Run it on a display (tests/support/with_xvfb.sh gives one).
#   check_tutorial.sh BUILD_DIR TUTORIAL_SOURCE_DIR
set -euo pipefail
build=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
cmake -S "$src" -B "$work/tutorial" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$work/prefix" \
  >"$work/configure.log" || { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/tutorial" >"$work/build.log" || { cat "$work/build.log" >&2; exit 1; }

steps=$(sed -n 's/^foreach(step \(.*\))$/\1/p' "$src/CMakeLists.txt")
[ -n "$steps" ] || { echo "no steps listed in $src/CMakeLists.txt" >&2; exit 1; }
for step in $steps; do
  [ -f "$src/$step/main.cpp" ] || { echo "$step: no main.cpp" >&2; exit 1; }
  # Started from another folder: the programs find their data beside themselves.
  if ! (cd "$work" && timeout 120 "$work/tutorial/$step" --screenshot "$work/$step.png"); then
    echo "$step: failed" >&2
    exit 1
  fi
  /usr/bin/python3 - "$work/$step.png" "$step" <<'PY'
import sys
from PIL import Image
image = Image.open(sys.argv[1]).convert("RGB")
if image.size != (640, 480):
    sys.exit("%s: a %d x %d picture, not 640 x 480" % (sys.argv[2], image.width, image.height))
colours = image.getcolors(maxcolors=1 << 20)
if colours is not None and len(colours) < 4:
    sys.exit("%s: only %d colours: nothing was drawn" % (sys.argv[2], len(colours)))
PY
  echo "$step: drew its frame"
done
