#!/usr/bin/env bash
# tools/fuzz.sh TARGET SECONDS [libFuzzer options...]
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ (or $KENGINE_FUZZ_DIR) and runs
# one target for SECONDS. The working corpus (build-fuzz/corpus/TARGET)
# grows from the target's seeds and regressions; what the fuzzer finds lands
# in build-fuzz/findings/TARGET/. Fix each finding and copy its input into
# fuzz/corpus/TARGET/regressions/, where the test command replays it.
# Targets: ini tar png jpeg gif bmp tga picture_name level mesh_ase mesh_text
# mesh_binary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
  exit 2
fi
target=$1
seconds=$2
shift 2
if ! command -v clang++ >/dev/null; then
  echo "clang is needed: bash tools/install-deps.sh" >&2
  exit 1
fi
build="${KENGINE_FUZZ_DIR:-$root/build-fuzz}"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKENGINE_FUZZ=ON \
    -DKENGINE_BUILD_TESTS=OFF -DKENGINE_BUILD_EXAMPLES=OFF -DKENGINE_BUILD_BENCH=OFF
fi
cmake --build "$build" --target "fuzz_$target" -j "$(nproc)"

corpus="$build/corpus/$target"
findings="$build/findings/$target"
mkdir -p "$corpus" "$findings"
options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=600
  -artifact_prefix="$findings/" -print_final_stats=1)
[ -f "$root/fuzz/dict/$target.dict" ] && options+=(-dict="$root/fuzz/dict/$target.dict")
export ASAN_OPTIONS="${ASAN_OPTIONS:-allocator_may_return_null=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# The SDL parts of the engine never open a window here.
export SDL_VIDEODRIVER=dummy
exec "$build/fuzz/fuzz_$target" "${options[@]}" "$@" "$corpus" \
  "$root/fuzz/corpus/$target/seeds" "$root/fuzz/corpus/$target/regressions"
