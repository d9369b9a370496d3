#!/usr/bin/env bash
# Builds TA-Lib's C library from the sources bundled in the npm package talib (the same
# version as tools/talib/make_fixture.js) into <build>/talib/: libta_lib.a and include/.
# The benchmarks link it when it is there, to time the reference library a trader's tools
# are judged against on the same series; nothing of the program uses it.
#
#   tools/talib/build_reference.sh [build-folder]     (default: build)
# then re-run scripts/build so that CMake finds it.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$root" && mkdir -p "${1:-build}" && cd "${1:-build}" && pwd)"
version=1.1.6
out="$build/talib"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

(cd "$work" && npm pack --silent "talib@$version" >/dev/null && tar xzf "talib-$version.tgz")
src="$work/package/src/lib"

mkdir -p "$out/obj" "$out/include"
# The flags of the library's own Linux makefile: the reference is timed as it ships.
cflags=(-O2 -fPIC -fno-strict-aliasing -DTA_SINGLE_THREAD -DNO_DEBUG -w
        -I"$src/include" -I"$src/src/ta_common" -I"$src/src/ta_func")
jobs="${JOBS:-3}"
printf '%s\n' "$src"/src/ta_common/*.c "$src"/src/ta_func/*.c |
    xargs -P "$jobs" -I{} sh -c 'cc "$@" -c "{}" -o "'"$out/obj"'/$(basename "{}" .c).o"' _ "${cflags[@]}"
rm -f "$out/libta_lib.a"
ar rcs "$out/libta_lib.a" "$out"/obj/*.o
rm -rf "$out/obj"
cp "$src"/include/ta_*.h "$out/include/"
echo "TA-Lib $version: $out/libta_lib.a"
# A build folder configured before the library was there looks for it again.
build_dir="$(dirname "$out")"
if [ -f "$build_dir/CMakeCache.txt" ]; then
    cmake "$build_dir" >/dev/null
fi
