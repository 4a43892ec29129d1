#!/usr/bin/env bash
# The game and the examples where no window can be had, and when their
# window is destroyed by someone else:
#   - no display (DISPLAY unset, or naming a display no server runs): exit 1
#     with the one line "NAME: cannot open a display: ..." on standard error;
#   - a display without OpenGL (an X server without GLX): the OpenGL programs
#     exit 1 with the one line "NAME: cannot use OpenGL: ..."; the game on
#     the software device runs there;
#   - the window destroyed from outside (xdotool windowclose, as a window
#     manager's "destroy"): exit 0 and no X error, as after a close; the
#     game's settings changed just before are kept.
# Each program runs with SDL choosing its video driver, on X servers of this
# script's own. Missing programs (a build without examples) are skipped.
# Further programs (the tutorial's steps) are checked without a display only.
#   check_start_and_close.sh GAME WINDOW_EVENTS MESHES PICTURES [PROGRAM...]   ("-" for one not built)
set -uo pipefail
game=$(realpath "$1") window_events=${2:-} meshes=${3:-} pictures=${4:-}
shift 4 || shift $#
others=("$@")
work=$(mktemp -d)
servers=()
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  for s in "${servers[@]}"; do kill "$s" 2>/dev/null; wait "$s" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Starts an X server with the options given; sets $display.
start_server() {
  local file="$work/display.$RANDOM"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp "$@" 3>"$file" 2>/dev/null &
  servers+=($!)
  for _ in $(seq 1 300); do
    [ -s "$file" ] && break
    sleep 0.1
  done
  display=":$(head -n 1 "$file")"
  [ "$display" != ":" ] || { echo "Xvfb did not start"; exit 1; }
}

# The commands: a program, its arguments, and whether it draws with OpenGL.
commands=()
add() { [ -n "$1" ] && [ -x "$1" ] && commands+=("$(realpath "$1")|$2|$3"); }
add "$game" "" software
add "$game" "--opengl" opengl
add "$window_events" "" opengl
add "$meshes" "" software
add "$meshes" "--opengl" opengl
add "$pictures" "100000" opengl

# Runs one command in the background with a home of its own and the display
# given ("" for none); sets $pid, $home and $started (milliseconds).
run() {
  local program=$1 args=$2 on=$3
  home=$(mktemp -d "$work/home.XXXX")
  local env=(env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY)
  if [ -n "$on" ]; then env+=(DISPLAY="$on"); else env+=(-u DISPLAY); fi
  env+=(HOME="$home" XDG_CONFIG_HOME="$home/config" SDL_AUDIODRIVER=dummy)
  started=$(date +%s%3N)
  # shellcheck disable=SC2086
  (cd "$home" && exec "${env[@]}" "$program" $args >"$home/out" 2>"$home/err") &
  pid=$!
}

# Waits up to 20 s for the program to end; sets $status and $took (ms).
finish() {
  for _ in $(seq 1 200); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    status=still-running
  else
    wait "$pid"
    status=$?
  fi
  pid=""
  took=$(($(date +%s%3N) - started))
}

# Runs a command that must not start: exit 1, exactly one line on standard
# error, matching the pattern given.
expect_refusal() {
  local program=$1 args=$2 on=$3 pattern=$4
  local what
  what="$(basename "$program") $args on '${on:-no display}'"
  run "$program" "$args" "$on"
  finish
  local err lines
  err=$(cat "$home/err")
  lines=$(grep -c '' "$home/err")
  if [ "$status" != 1 ] || [ "$lines" != 1 ] || ! grep -Eq "^$(basename "$program"): $pattern" "$home/err"; then
    fail "$what: exit $status after ${took} ms, standard error: '$err'"
  else
    echo "$what: exit 1 after ${took} ms: $err"
  fi
}

# Starts a command, waits for its window, then destroys the window as a
# window manager's "destroy" does; exit 0 and no X error. The game gets the
# speed raised first (the Right key on the front screen), which must be kept.
expect_outside_close() {
  local program=$1 args=$2 on=$3
  local what
  what="$(basename "$program") $args"
  run "$program" "$args" "$on"
  local window=""
  for _ in $(seq 1 600); do
    window=$(DISPLAY="$on" xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$window" ]; then
    finish
    fail "$what: no window (exit $status): $(cat "$home/err")"
    return
  fi
  local is_game=0
  [ "$program" = "$game" ] && is_game=1
  # The game keeps a speed chosen on the front screen when it leaves it. SDL
  # takes a new focus only 200 ms after the window got it and drops keys
  # until then, so Right is pressed over a second and a half; the keys reach
  # the game before the destruction does (one connection, in order).
  [ $is_game -eq 1 ] && DISPLAY="$on" xdotool windowfocus --sync "$window" key --repeat 15 --delay 100 Right 2>/dev/null
  DISPLAY="$on" xdotool windowclose "$window"
  started=$(date +%s%3N)
  finish
  if [ "$status" != 0 ] || grep -q 'X Error' "$home/err"; then
    fail "$what: exit $status after the window was destroyed: $(cat "$home/err")"
    return
  fi
  if [ $is_game -eq 1 ]; then
    local settings="$home/config/mirzan-worms/settings.ini"
    if ! grep -q '^speed=' "$settings" 2>/dev/null || grep -qx 'speed=1' "$settings"; then
      fail "$what: the raised speed was not kept: $(cat "$settings" 2>/dev/null)"
      return
    fi
  fi
  echo "$what: exit 0 ${took} ms after its window was destroyed"
}

# A display number no server runs on: neither its socket file nor a lock.
dead=""
for n in $(seq 4000 4100); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then
    dead=":$n"
    break
  fi
done

for c in "${commands[@]}"; do
  IFS='|' read -r program args kind <<<"$c"
  expect_refusal "$program" "$args" "" "cannot open a display: DISPLAY is not set$"
  [ -n "$dead" ] && expect_refusal "$program" "$args" "$dead" "cannot open a display: no X server is running on $dead$"
done
for program in "${others[@]}"; do
  [ -x "$program" ] && expect_refusal "$(realpath "$program")" "" "" "cannot open a display: DISPLAY is not set$"
done

start_server -extension GLX
without_gl=$display
for c in "${commands[@]}"; do
  IFS='|' read -r program args kind <<<"$c"
  if [ "$kind" = opengl ]; then
    expect_refusal "$program" "$args" "$without_gl" "cannot use OpenGL: "
  elif [ "$program" = "$game" ]; then
    expect_outside_close "$program" "$args" "$without_gl"
  fi
done

start_server
for c in "${commands[@]}"; do
  IFS='|' read -r program args kind <<<"$c"
  expect_outside_close "$program" "$args" "$display"
done

if [ $failures -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "start and close check passed"
