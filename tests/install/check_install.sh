#!/usr/bin/env bash
# Installs the engine from a build tree into a temporary prefix, then builds a
# program outside the repository against it twice (find_package and
# pkg-config) and runs both on an INI file and a TAR archive made here.
#   check_install.sh BUILD_DIR CONSUMER_SOURCE_DIR
set -euo pipefail
build=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null

# The installed headers stand on their own: each compiles alone, and none
# names a type of the engine's internals.
incdir="$prefix/include/kengine"
if grep -n 'kengine::' "$incdir"/*.h; then
  echo "installed headers name engine internals" >&2
  exit 1
fi
for h in "$incdir"/*.h; do
  echo "#include \"$(basename "$h")\"" | c++ -std=c++17 -fsyntax-only -I"$incdir" -x c++ -
done

# Data: an INI file with CR LF line ends and an archive made by GNU tar.
printf '[game]\r\nname=Mirzan\r\nlevel=3\r\n' > "$work/settings.ini"
mkdir -p "$work/pack/levels"
printf 'hello from the archive' > "$work/pack/levels/Note.TXT"
tar -C "$work/pack" --format=ustar -cf "$work/data.tar" levels/Note.TXT

expect() {
  local out
  out=$("$@")
  echo "$out"
  grep -qx 'ini: Mirzan' <<<"$out"
  grep -qx 'tar: hello from the archive' <<<"$out"
}

# 1. CMake package.
cmake -S "$src" -B "$work/cmake-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake-build" >/dev/null
(cd "$work" && expect "$work/cmake-build/consumer" settings.ini game name data.tar levels/note.txt)

# 2. pkg-config.
libdir=$(find "$prefix" -name kengine.pc -printf '%h\n' | head -n 1)
export PKG_CONFIG_PATH="$libdir"
c++ -std=c++17 "$src/main.cpp" -o "$work/consumer-pc" $(pkg-config --cflags --libs kengine)
(cd "$work" && LD_LIBRARY_PATH="$(dirname "$libdir")" expect "$work/consumer-pc" settings.ini game name data.tar 'levels\note.txt')
echo "install check passed"
