#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test twice: in a normal
# build (warnings are errors) and in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer. Exits non-zero when anything fails.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/tools/install-deps.sh" || exit 1

build="${KENGINE_BUILD_DIR:-$root/build}"
asan="${KENGINE_ASAN_DIR:-$root/build-asan}"
o3="${KENGINE_O3_DIR:-$root/build-o3}"

# The sources are in the repository's format (.clang-format); a file that is
# not fails the run, with the list of such files.
echo "== format =="
status=0
unformatted=$(cd "$root" && git ls-files '*.cpp' '*.h' | while read -r f; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done)
if [ -n "$unformatted" ]; then
  echo "Not in the repository's format (run clang-format -i on them):"
  echo "$unformatted"
  status=1
fi

# The normal build also makes the HTML reference, which fails on any public
# declaration without a comment (cmake/KEngineDocs.cmake).
bash "$root/tools/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKENGINE_WARNINGS_AS_ERRORS=ON \
  -DKENGINE_BUILD_DOCS=ON || exit 1
bash "$root/tools/build.sh" "$asan" -DCMAKE_BUILD_TYPE=Debug -DKENGINE_SANITIZE=ON \
  -DKENGINE_WARNINGS_AS_ERRORS=ON -DKENGINE_BUILD_BENCH=OFF -DKENGINE_BUILD_EXAMPLES=OFF -DKENGINE_BUILD_DOCS=OFF || exit 1
# A Release build at -O3 with the other compiler, warnings as errors: built
# only (the engine, the game, the examples, the benchmarks and the tools).
echo "== Release build at -O3 with clang =="
CC=clang CXX=clang++ bash "$root/tools/build.sh" "$o3" -DCMAKE_BUILD_TYPE=Release \
  "-DCMAKE_CXX_FLAGS_RELEASE=-O3 -DNDEBUG" -DKENGINE_WARNINGS_AS_ERRORS=ON -DKENGINE_BUILD_TESTS=OFF \
  -DKENGINE_BUILD_DOCS=OFF || exit 1

# Each run gets a virtual X server of its own, unless a display is already there.
own_display=0
[ -z "${DISPLAY:-}" ] && own_display=1
xvfb_pid=""
start_xvfb() {
  [ $own_display -eq 1 ] || return 0
  for n in $(seq 90 130); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
      Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
      xvfb_pid=$!
      export DISPLAY=":$n"
      for _ in $(seq 1 50); do
        xdpyinfo >/dev/null 2>&1 && return 0
        sleep 0.1
      done
      return 0
    fi
  done
}
stop_xvfb() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=""
  fi
}
trap stop_xvfb EXIT

export LIBGL_ALWAYS_SOFTWARE=1
# Sound is mixed and dropped: test machines have no audio device.
export SDL_AUDIODRIVER=dummy
echo "== tests =="
start_xvfb
ctest --test-dir "$build" --output-on-failure -j 2 || status=1
stop_xvfb

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$root/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
start_xvfb
ctest --test-dir "$asan" --output-on-failure -j 2 || status=1
stop_xvfb

# The Debian packages, built from a copy of the sources, checked by lintian
# and started from where they are unpacked, on an X server of their own.
echo "== Debian packages =="
bash "$root/tests/support/with_xvfb.sh" 1280x1024 bash "$root/tools/check-packages.sh" || status=1

if [ $status -ne 0 ]; then echo "FAILED"; else echo "ALL TESTS PASSED"; fi
exit $status
