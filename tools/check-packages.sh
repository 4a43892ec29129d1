#!/usr/bin/env bash
# tools/check-packages.sh: builds the Debian packages (debian/) from a copy
# of the sources, as from a clean clone (the files git knows, and new ones it
# does not ignore), and checks them:
#   - lintian finds no error and no warning in any of them;
#   - debian/changelog has the version of the sources;
#   - unpacked into a folder: the library sits in the multiarch folder with
#     its SONAME, no program or library carries a run path, a program builds
#     against the development package (CMake package and pkg-config) and
#     runs, kmesh reads a mesh, and the game starts from the unpacked tree
#     (on the display DISPLAY names), finds its data there, and ends with 0
#     when its window is destroyed.
# KENGINE_JOBS limits the build jobs (default: every CPU).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
game_pid=""
cleanup() {
  [ -n "$game_pid" ] && kill -KILL "$game_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "packages: $*" >&2
  exit 1
}

src="$work/src"
mkdir "$src"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | tar --null --ignore-failed-read -T - -cf -) |
  tar -x -C "$src"

echo "building the packages (log: build.log on failure)"
if ! (cd "$src" && DEB_BUILD_OPTIONS="parallel=${KENGINE_JOBS:-$(nproc)} noddebs" dpkg-buildpackage -us -uc -b) \
  >"$work/build.log" 2>&1; then
  tail -n 60 "$work/build.log"
  fail "dpkg-buildpackage failed"
fi
ls "$work"/*.deb | xargs -n1 basename

echo "lintian"
status=0
lintian --fail-on error,warning --tag-display-limit 0 "$work"/*.changes >"$work/lintian" 2>&1 || status=$?
grep -v 'running with root privileges' "$work/lintian" || true
[ $status -eq 0 ] || fail "lintian reports errors or warnings (above)"

version=$(sed -n 's/^project(KEngine VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
changelog=$(dpkg-parsechangelog -l "$src/debian/changelog" -S Version)
[ "$changelog" = "$version" ] || fail "debian/changelog is at $changelog, the sources at $version"

unpacked="$work/root"
for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$unpacked"; done
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib="$unpacked/usr/lib/$triplet"
real=$(find "$lib" -maxdepth 1 -name "libkengine.so.$version") && [ -n "$real" ] ||
  fail "no libkengine.so.$version in usr/lib/$triplet"
soname=$(readelf -d "$real" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
[ "$soname" = "libkengine.so.${version%%.*}" ] || fail "SONAME $soname"
while read -r elf; do
  if readelf -d "$elf" | grep -Eq '\((RPATH|RUNPATH)\)'; then fail "${elf#"$unpacked"} has a run path"; fi
done < <(find "$unpacked" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' sh {} \; -print)

# A program against the development package, both ways; it runs and prints
# its usage.
consumer="$root/tests/install/consumer"
cmake -S "$consumer" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$unpacked/usr" >"$work/consumer.log" 2>&1 ||
  { cat "$work/consumer.log"; fail "find_package(KEngine) against the package"; }
cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log"; fail "consumer build"; }
flags=$(PKG_CONFIG_SYSROOT_DIR="$unpacked" PKG_CONFIG_LIBDIR="$lib/pkgconfig" pkg-config --cflags --libs kengine)
# shellcheck disable=SC2086
c++ -std=c++17 "$consumer/main.cpp" -o "$work/consumer-pc" $flags
for program in "$work/consumer/consumer" "$work/consumer-pc"; do
  status=0
  LD_LIBRARY_PATH="$lib" "$program" >/dev/null 2>"$work/usage" || status=$?
  [ $status -eq 2 ] && grep -q '^usage: consumer' "$work/usage" || fail "$program: exit $status: $(cat "$work/usage")"
done

LD_LIBRARY_PATH="$lib" "$unpacked/usr/bin/kmesh" info "$src/examples/data/meshes/rock.txt" | grep -q '^vertices: ' ||
  fail "kmesh info"

[ -n "${DISPLAY:-}" ] || fail "DISPLAY is not set: the game cannot be started"
mkdir -p "$work/home" "$work/elsewhere"
(cd "$work/elsewhere" && exec env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" SDL_AUDIODRIVER=dummy \
  LD_LIBRARY_PATH="$lib" "$unpacked/usr/games/mirzan-worms" >"$work/out" 2>"$work/err") &
game_pid=$!
window=""
for _ in $(seq 1 600); do
  window=$(xdotool search --onlyvisible --pid "$game_pid" 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || fail "the game opened no window: $(cat "$work/err")"
grep -q "$lib/libkengine.so.$version" "/proc/$game_pid/maps" || fail "the game did not load the packaged library"
xdotool windowclose "$window"
for _ in $(seq 1 200); do
  kill -0 "$game_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$game_pid" 2>/dev/null && fail "the game still runs after its window was destroyed"
status=0
wait "$game_pid" || status=$?
game_pid=""
[ $status -eq 0 ] || fail "the game ended with $status: $(cat "$work/err")"
echo "packages check passed"
