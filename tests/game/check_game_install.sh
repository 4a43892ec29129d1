#!/usr/bin/env bash
# Installs the game into a temporary prefix and checks it as a Linux desktop
# game: the desktop entry and the AppStream metadata pass their validators,
# the icons have their sizes, the manual page formats without warnings. Then
# the installed game is started from another folder: it finds its data in the
# prefix, opens its window, writes a screenshot where it says it did, and
# ends with 0 on SIGTERM.
#   check_game_install.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

desktop-file-validate "$prefix/share/applications/mirzan-worms.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/io.github.kengine.MirzanWorms.metainfo.xml"
for size in 16 24 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/mirzan-worms.png"
  # Width and height from the PNG header.
  read -r w h < <(od -An -j16 -N8 -tu1 "$icon" | awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [ "$w" = "$size" ] && [ "$h" = "$size" ] || { echo "icon $icon is ${w}x$h"; exit 1; }
done
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man6/mirzan-worms.6" 2>&1 >/dev/null || true)
[ -z "$warnings" ] || { echo "manual page: $warnings"; exit 1; }
"$prefix/bin/mirzan-worms" --version | grep -q '^mirzan-worms '

if [ -z "${DISPLAY:-}" ]; then
  echo "install check passed (no display: the game was not started)"
  exit 0
fi

# Started from another folder, with a home of its own.
mkdir -p "$work/elsewhere" "$work/home"
cd "$work/elsewhere"
HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" SDL_AUDIODRIVER=dummy \
  "$prefix/bin/mirzan-worms" >"$work/out.txt" 2>"$work/err.txt" &
game_pid=$!
# Polls a command every 0.1 s, up to the number of tries given.
poll() {
  local tries=$1
  shift
  for _ in $(seq 1 "$tries"); do
    "$@" && return 0
    kill -0 "$game_pid" 2>/dev/null || { echo "the game ended: $(cat "$work/err.txt")"; exit 1; }
    sleep 0.1
  done
  return 1
}
window=""
find_window() { window=$(xdotool search --onlyvisible --name '^Mirzan: Worms$' 2>/dev/null | head -n 1); [ -n "$window" ]; }
poll 600 find_window || { echo "no game window"; exit 1; }

# Shift + Print: a screenshot, and the game says where it went.
said() { grep -q '^Screenshot written to ' "$work/out.txt"; }
xdotool windowfocus "$window" 2>/dev/null || true
xdotool keydown Shift_L keydown Print
poll 300 said || { xdotool keyup Print keyup Shift_L; echo "no screenshot: $(cat "$work/err.txt")"; exit 1; }
xdotool keyup Print keyup Shift_L
shot=$(sed -n 's/^Screenshot written to //p' "$work/out.txt" | head -n 1)
[ -s "$shot" ] || { echo "no file at $shot"; exit 1; }
# Beside the program where its folder can be written, else in the pictures folder.
if [ -w "$prefix/bin" ]; then
  [ "$(dirname "$shot")" = "$prefix/bin" ] || { echo "screenshot in $shot"; exit 1; }
else
  [ "$(dirname "$shot")" = "$work/home/Pictures/Mirzan Worms" ] || { echo "screenshot in $shot"; exit 1; }
fi

kill -TERM "$game_pid"
status=0
wait "$game_pid" || status=$?
game_pid=""
[ "$status" -eq 0 ] || { echo "exit status $status after SIGTERM: $(cat "$work/err.txt")"; exit 1; }
echo "install check passed"
