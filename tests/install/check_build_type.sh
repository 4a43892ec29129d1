#!/usr/bin/env bash
# A configure without a build type gives an optimised build and says so:
# Release, or RelWithDebInfo when the sanitizers are on; a build type given
# is kept. Each case configures the sources into a folder of its own and
# reads the build type from the configure output and the optimisation flag
# from the compile commands.
#   check_build_type.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# options | build type printed | flag every engine compile command carries
cases=(
  "|Release|-O3"
  "-DKENGINE_SANITIZE=ON|RelWithDebInfo|-O2"
  "-DCMAKE_BUILD_TYPE=Debug|Debug|-g"
)
n=0
for c in "${cases[@]}"; do
  IFS='|' read -r options type flag <<<"$c"
  n=$((n + 1))
  dir="$work/$n"
  # shellcheck disable=SC2086
  cmake -S "$src" -B "$dir" -G Ninja -DKENGINE_BUILD_TESTS=OFF -DKENGINE_BUILD_EXAMPLES=OFF \
    -DKENGINE_BUILD_BENCH=OFF -DKENGINE_BUILD_GAME=OFF -DKENGINE_BUILD_TOOLS=OFF $options >"$dir.log" 2>&1 ||
    { cat "$dir.log"; exit 1; }
  grep -qx -- "-- KEngine build type: $type" "$dir.log" ||
    { echo "'$options': the configure output does not say 'build type: $type':"; grep -i 'build type' "$dir.log"; exit 1; }
  commands=$(grep '"command"' "$dir/compile_commands.json" | grep '/engine/')
  [ -n "$commands" ] || { echo "'$options': no compile commands"; exit 1; }
  if grep -v -e " $flag " <<<"$commands" | grep -q .; then
    echo "'$options': an engine file is compiled without $flag"
    exit 1
  fi
  echo "'$options': $type, $flag"
done
echo "build type check passed"
