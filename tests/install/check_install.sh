#!/usr/bin/env bash
# The engine as a package. Installs it from a build tree into a temporary
# prefix, then builds a program outside the repository four ways (the CMake
# package and pkg-config, each from the install and from the build tree) and
# runs each on an INI file and a TAR archive made here, without
# LD_LIBRARY_PATH. Checks the shared library's SONAME, that its exported
# symbols name only public types, the package version rules (1.0 found; 2.0
# and 0.9 not), that pkg-config gives the flags the CMake package gives, and
# that the installed kmesh runs from the prefix through a run path relative
# to itself.
#   check_install.sh BUILD_DIR CONSUMER_SOURCE_DIR
set -euo pipefail
# Every program here must find the engine library by itself.
unset LD_LIBRARY_PATH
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

# The HTML reference, when the build made it, is installed with the package.
if [ -f "$build/docs/html/index.html" ] && [ ! -f "$prefix/share/doc/kengine/html/index.html" ]; then
  echo "the HTML reference is not installed in share/doc/kengine/html" >&2
  exit 1
fi

# The shared library: versioned file, SONAME of the major version, links.
libdir=$(find "$prefix" -name kengine.pc -printf '%h\n' | head -n 1)
libdir=$(dirname "$libdir")
real=$(find "$libdir" -maxdepth 1 -name 'libkengine.so.*.*.*' | head -n 1)
[ -n "$real" ] || { echo "no versioned libkengine.so.X.Y.Z in $libdir" >&2; exit 1; }
version=${real##*/libkengine.so.}
major=${version%%.*}
soname=$(readelf -d "$real" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
[ "$soname" = "libkengine.so.$major" ] || { echo "SONAME is '$soname', not libkengine.so.$major" >&2; exit 1; }
[ "$(readlink "$libdir/libkengine.so.$major")" = "libkengine.so.$version" ]
[ "$(readlink "$libdir/libkengine.so")" = "libkengine.so.$major" ]
echo "library: libkengine.so.$version, SONAME $soname"

# What the library exports names only public types: those of the installed
# headers, the language's and the C++ library's.
nm -DC --defined-only "$real" | python3 "$(dirname "$0")/check_exports.py" "$incdir"
echo "exports: $(nm -D --defined-only "$real" | wc -l) symbols, every type they name public"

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

# The CMake package, from a prefix path; prints the version and include
# folders it found.
cmake_consumer() {
  local dir=$1 path=$2
  shift 2
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_PREFIX_PATH="$path" "$@"
}

# 1. CMake package, installed: 1.0 is found, with the version of the library.
cmake_consumer "$work/cmake-install" "$prefix" > "$work/cmake-install.log"
cmake --build "$work/cmake-install" >/dev/null
grep -q "KEngine version: $version" "$work/cmake-install.log"
(cd "$work" && expect "$work/cmake-install/consumer" settings.ini game name data.tar levels/note.txt)

# Another major version, or an older one, is refused.
for wanted in 2.0 0.9; do
  if cmake_consumer "$work/cmake-refused-$wanted" "$prefix" -DKENGINE_WANTED=$wanted >/dev/null 2>&1; then
    echo "find_package(KEngine $wanted) accepted version $version" >&2
    exit 1
  fi
done

# 2. CMake package, build tree.
cmake_consumer "$work/cmake-tree" "$build" > "$work/cmake-tree.log"
cmake --build "$work/cmake-tree" >/dev/null
grep -q "KEngine version: $version" "$work/cmake-tree.log"
(cd "$work" && expect "$work/cmake-tree/consumer" settings.ini game name data.tar levels/note.txt)

# pkg-config sees the same version and the same include folders as the CMake
# package, installed and in the build tree.
same_flags() {
  local log=$1
  local cmake_dirs pc_dirs
  cmake_dirs=$(sed -n 's/.*KEngine includes: //p' "$log" | tr ';' '\n' | sort -u)
  pc_dirs=$(pkg-config --cflags-only-I kengine | tr ' ' '\n' | sed -n 's/^-I//p' | xargs -r -n1 realpath | sort -u)
  cmake_dirs=$(echo "$cmake_dirs" | xargs -r -n1 realpath | sort -u)
  if [ "$cmake_dirs" != "$pc_dirs" ]; then
    echo "pkg-config and CMake give other include folders:" >&2
    diff <(echo "$cmake_dirs") <(echo "$pc_dirs") >&2 || true
    exit 1
  fi
  [ "$(pkg-config --modversion kengine)" = "$version" ]
  pkg-config --atleast-version=1.0 kengine
}

# 3. pkg-config, installed.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
same_flags "$work/cmake-install.log"
c++ -std=c++17 "$src/main.cpp" -o "$work/consumer-pc" $(pkg-config --cflags --libs kengine)
(cd "$work" && expect "$work/consumer-pc" settings.ini game name data.tar 'levels\note.txt')

# 4. pkg-config, build tree (kengine-uninstalled.pc).
export PKG_CONFIG_PATH="$build"
same_flags "$work/cmake-tree.log"
c++ -std=c++17 "$src/main.cpp" -o "$work/consumer-pc-tree" $(pkg-config --cflags --libs kengine)
(cd "$work" && expect "$work/consumer-pc-tree" settings.ini game name data.tar levels/note.txt)

# The installed kmesh, from the prefix and from a copy of the prefix moved
# elsewhere: its run path is relative to itself.
runpath=$(readelf -d "$prefix/bin/kmesh" | sed -n 's/.*(RUNPATH).*\[\(.*\)\].*/\1/p')
case "$runpath" in
  '$ORIGIN/'*) ;;
  *) echo "kmesh's run path is '$runpath', not relative to itself" >&2; exit 1 ;;
esac
cp -a "$prefix" "$work/moved"
for tool in "$prefix/bin/kmesh" "$work/moved/bin/kmesh"; do
  out=$("$tool" info "$src/../../../examples/data/meshes/rock.txt" 2>&1) || { echo "$tool: $out" >&2; exit 1; }
  grep -q '^vertices: ' <<<"$out"
done
# CPack's package for other systems names the prefix it installs to.
if [ -f "$build/CPackConfig.cmake" ]; then
  (cd "$build" && cpack -G TGZ -B "$work/cpack" >/dev/null)
  pc=$(tar -tzf "$work"/cpack/*.tar.gz | grep '/kengine.pc$')
  tar -xzf "$work"/cpack/*.tar.gz -C "$work/cpack" "$pc"
  grep -qx 'prefix=/usr' "$work/cpack/$pc" || { echo "CPack's kengine.pc: $(head -n 1 "$work/cpack/$pc")" >&2; exit 1; }
fi
echo "install check passed"
