#!/usr/bin/env bash
# with_xvfb.sh WIDTHxHEIGHT COMMAND [ARGS...]: runs the command on a virtual
# X server of its own, one screen of that size at 24 bits, on a display
# number the server picks itself (so that runs side by side never meet), and
# stops the server afterwards. Exits with the command's status.
set -u
size=$1
shift
work=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The server writes its display number to descriptor 3 once it accepts clients.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/display" 2>"$work/log" &
pid=$!
for _ in $(seq 1 300); do
  [ -s "$work/display" ] && break
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "Xvfb did not start:" >&2
    cat "$work/log" >&2
    exit 1
  fi
  sleep 0.1
done
number=$(head -n 1 "$work/display")
if [ -z "$number" ]; then
  echo "Xvfb gave no display number" >&2
  exit 1
fi
export DISPLAY=":$number"
"$@"
exit $?
