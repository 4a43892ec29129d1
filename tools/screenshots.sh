#!/usr/bin/env bash
# tools/screenshots.sh [BUILD_DIR]: makes the screenshots the READMEs show,
# each by the program itself on a virtual X server of its own (Xvfb):
#   examples/<name>/screenshot.png  every example of BUILD_DIR/examples, run
#                                   with --screenshot FILE (each example
#                                   writes one frame and ends)
#   docs/images/tutorial-<step>.png every step of the tutorial
#                                   (BUILD_DIR/examples/tutorial), likewise
#   game/screenshot.png             the game in level 1, taken with its own
#                                   screenshot key (Shift + Print) and turned
#                                   from TGA into PNG
# BUILD_DIR defaults to build/ and must hold a build (tools/build.sh).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

# Everything below runs on a screen of its own, whatever display is open.
if [ -z "${KENGINE_SCREENSHOT_SERVER:-}" ]; then
  export KENGINE_SCREENSHOT_SERVER=1
  exec bash "$root/tests/support/with_xvfb.sh" 1280x1024 bash "$0" "$build"
fi
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy
work=$(mktemp -d)
game_pid=""
cleanup() {
  if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

status=0
for dir in "$root"/examples/*/; do
  name=$(basename "$dir")
  program="$build/examples/$name/$name"
  [ -x "$program" ] || continue
  if (cd "$dir" && timeout 120 "$program" --screenshot "$dir/screenshot.png" >/dev/null); then
    echo "examples/$name/screenshot.png"
  else
    echo "examples/$name: no screenshot (does it take --screenshot FILE?)" >&2
    status=1
  fi
done

mkdir -p "$root/docs/images"
for dir in "$root"/examples/tutorial/*/; do
  step=$(basename "$dir")
  program="$build/examples/tutorial/$step"
  [ -f "$dir/main.cpp" ] && [ -x "$program" ] || continue
  if timeout 120 "$program" --screenshot "$root/docs/images/tutorial-$step.png" >/dev/null; then
    echo "docs/images/tutorial-$step.png"
  else
    echo "examples/tutorial/$step: no screenshot" >&2
    status=1
  fi
done

# The game: level 1 in practice (no settings of the player's are touched),
# a click to start, a short drive to the right, then Shift + Print.
game="$build/game/mirzan-worms"
if [ -x "$game" ]; then
  XDG_CONFIG_HOME="$work/config" "$game" --practice --level 1 --windowed >"$work/game.out" 2>"$work/game.err" &
  game_pid=$!
  xdotool search --sync --onlyvisible --name '^Mirzan: Worms$' >/dev/null
  window=$(xdotool search --onlyvisible --name '^Mirzan: Worms$' | head -n 1)
  xdotool windowfocus --sync "$window"
  sleep 2
  xdotool mousemove --window "$window" 400 300 click 1
  sleep 1
  xdotool keydown d
  sleep 1.2
  xdotool keyup d
  sleep 0.5
  xdotool keydown Shift_L keydown Print
  sleep 0.4
  xdotool keyup Print keyup Shift_L
  shot=""
  for _ in $(seq 1 100); do
    shot=$(sed -n 's/^Screenshot written to //p' "$work/game.out" | tail -n 1)
    [ -n "$shot" ] && [ -s "$shot" ] && break
    sleep 0.1
  done
  kill "$game_pid" 2>/dev/null || true
  wait "$game_pid" 2>/dev/null || true
  game_pid=""
  if [ -n "$shot" ] && [ -s "$shot" ]; then
    # The game's screenshots are 32-bit TGA files, bottom row first.
    python3 - "$shot" "$root/game/screenshot.png" <<'EOF'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
idlen, cmap, kind = data[0], data[1], data[2]
width, height, bits, desc = struct.unpack("<HHBB", data[12:18])
if cmap or kind != 2 or bits not in (24, 32):
    sys.exit("not an uncompressed true-colour TGA")
step = bits // 8
pixels = data[18 + idlen:]
rows = []
for y in range(height):
    src = y if desc & 0x20 else height - 1 - y
    row = pixels[src * width * step:(src + 1) * width * step]
    line = bytearray(b"\0")
    for x in range(width):
        b, g, r = row[x * step:x * step + 3]
        line += bytes((r, g, b))
    rows.append(bytes(line))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
EOF
    rm -f "$shot"
    echo "game/screenshot.png"
  else
    echo "game: no screenshot; its messages:" >&2
    cat "$work/game.out" "$work/game.err" >&2
    status=1
  fi
fi
exit $status
