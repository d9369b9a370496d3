#!/usr/bin/env bash
# The indicators' value lists of two trees, entry by entry: builds the dump tool of each, writes
# both dumps and compares every list the two hold (a list one of them no longer keeps is named,
# not counted as a difference).
#
#   tools/valuediff/valuediff.sh A B
#
# A and B are each a build folder (configured), a worktree (its build/, configured when it is
# not), or a commit of this repository (checked out into a temporary worktree with a build
# folder of its own, both removed afterwards). The comparison is this tree's (its build/, or
# BUILD_DIR). Exit status 0 when every entry both hold is the same to the bit, 1 on a
# difference, 2 when a tree does not build or a dump fails. Each dump is about 800 MB in TMPDIR
# and the comparison holds both in memory (about 3 GB).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
[ $# -eq 2 ] || { sed -n '2,14s/^# \{0,1\}//p' "$0" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/valuediff.XXXXXX")
trees=()
cleanup() {
  for tree in "${trees[@]}"; do
    git -C "$here" worktree remove --force "$tree" >/dev/null 2>&1 || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

# The build folder of a side, configured and with the dump tool built, into `built`.
built=""
buildOf() {
  local side="$1" dir
  if [ -f "$side/CMakeCache.txt" ]; then
    dir="$(cd "$side" && pwd)"
  elif [ -f "$side/CMakeLists.txt" ]; then
    dir="$(cd "$side" && pwd)/build"
  elif git -C "$here" rev-parse -q --verify "$side^{commit}" >/dev/null; then
    local tree
    tree="$work/tree${#trees[@]}-$(git -C "$here" rev-parse --short "$side^{commit}")"
    git -C "$here" worktree add -q --detach "$tree" "$side^{commit}" >&2
    trees+=("$tree")
    dir="$tree/build"
  else
    echo "$side: neither a build folder, a worktree nor a commit" >&2
    return 2
  fi
  if [ -f "$dir/build.ninja" ]; then
    cmake --build "$dir" --target tarnwell-value-dump --parallel "${JOBS:-4}" >&2
  else
    local source="${dir%/build}"
    BUILD_DIR="$dir" "$source/scripts/build" tarnwell-value-dump >&2
  fi
  [ -x "$dir/tools/valuediff/tarnwell-value-dump" ] || { echo "$dir: no dump tool" >&2; return 2; }
  built="$dir"
}

describe() {
  local source
  source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$1/CMakeCache.txt")
  echo "$source at $(git -C "$source" rev-parse --short HEAD)$(git -C "$source" diff --quiet HEAD || echo ' with changes')"
}

start=$(date +%s)
buildOf "$1" || exit 2
buildA="$built"
buildOf "$2" || exit 2
buildB="$built"
case "${BUILD_DIR:-}" in "") buildOf "$here" ;; /*) buildOf "$BUILD_DIR" ;; *) buildOf "$here/$BUILD_DIR" ;; esac || exit 2
own="$built"
echo "first:  $(describe "$buildA")"
echo "second: $(describe "$buildB")"
for side in A B; do
  build="build$side"
  # The levels indicator warns on every update without an instrument: its lines say nothing here.
  if ! "${!build}/tools/valuediff/tarnwell-value-dump" "$work/$side.dump" 2>"$work/$side.log"; then
    echo "the dump of ${!build} failed:" >&2
    grep -v 'update failed: no instrument' "$work/$side.log" | tail -20 >&2
    exit 2
  fi
done
set +e
"$own/tools/valuediff/tarnwell-value-dump" --compare "$work/A.dump" "$work/B.dump"
status=$?
set -e
echo "took $(($(date +%s) - start)) s"
exit "$status"
