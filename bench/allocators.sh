#!/usr/bin/env bash
# The allocators side by side on the project's own benchmarks: builds the benchmarks and the
# program once with each allocator, in build folders of their own beside build/, then runs
# rounds in which every allocator takes its turn (so a noisy moment of a shared machine falls on
# one round of each, not on one allocator), each run a process of its own pinned to one core:
# the first scroll back of a process over five years of minutes (the default indicators, all
# sixteen), the scroll again in a process that scrolled before, the call at the far end, and
# bench/startup.sh (start to the first chart, ten windows' memory; under the end-to-end lock).
# Prints a markdown table of each figure's median and range.
#
#   bench/allocators.sh [-c CORE] [-n ROUNDS] [-s] [ALLOCATOR ...]   (default mimalloc jemalloc)
#
#   -c CORE    the core every benchmark run is pinned to (default the last one)
#   -n ROUNDS  rounds (default 3)
#   -s         leave the start-up benchmark out
set -euo pipefail
cd "$(dirname "$0")/.."

core=$(($(nproc) - 1))
rounds=3
startup=1
while getopts "c:n:sh" option; do
  case "$option" in
    c) core="$OPTARG" ;;
    n) rounds="$OPTARG" ;;
    s) startup=0 ;;
    *) sed -n '2,15s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
allocators=("$@")
[ ${#allocators[@]} -eq 0 ] && allocators=(mimalloc jemalloc)

"$(dirname "$0")/../scripts/setup"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$PWD")}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
for allocator in "${allocators[@]}"; do
  dir="build-$allocator"
  [ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARNWELL_ALLOCATOR="$allocator" >&2
  cmake --build "$dir" --parallel "${JOBS:-4}" \
    --target tarnwell_bench tarnwell tarnwell_startup tarnwell-devserver >&2
done

out=$(mktemp -d /tmp/allocators.XXXXXX)
trap 'rm -rf "$out"' EXIT
bench() {
  local allocator="$1" name="$2" pattern="$3"
  QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='*.debug=false' taskset -c "$core" \
    "build-$allocator/bench/tarnwell_bench" --benchmark_filter="$pattern" \
    --benchmark_out="$out/$allocator-$name-$round.json" --benchmark_out_format=json >/dev/null 2>&1
}
for round in $(seq 1 "$rounds"); do
  for allocator in "${allocators[@]}"; do
    echo "round $round: $allocator" >&2
    bench "$allocator" cold0 '^BM_loadMoreDataFirstScroll/0/0/'
    bench "$allocator" cold1 '^BM_loadMoreDataFirstScroll/1/0/'
    bench "$allocator" warm '^BM_loadMoreData(FarEnd|ScrollBack)/'
    if [ "$startup" = 1 ]; then
      BUILD_DIR="build-$allocator" flock /tmp/tarnwell-e2e.lock bench/startup.sh \
        >"$out/$allocator-startup-$round.txt" 2>&1 || true
    fi
  done
done

python3 - "$out" "${allocators[@]}" <<'EOF'
import glob, json, os, re, statistics, sys

out, allocators = sys.argv[1], sys.argv[2:]

def runs(allocator, name, bench, counter):
    seen = []
    for path in glob.glob(os.path.join(out, f"{allocator}-{name}-*.json")):
        with open(path) as f:
            for b in json.load(f)["benchmarks"]:
                if b["run_name"].split("/iterations:")[0] == bench and counter in b:
                    seen.append(float(b[counter]))
    return seen

def startup(allocator, pattern):
    seen = []
    for path in glob.glob(os.path.join(out, f"{allocator}-startup-*.txt")):
        found = re.search(pattern, open(path).read())
        if found:
            seen.append(float(found.group(1)))
    return seen

def cell(seen, scale=1.0):
    if not seen:
        return ""
    seen = [v * scale for v in seen]
    fmt = lambda v: f"{v:.0f}" if abs(v) >= 100 else f"{v:.1f}" if abs(v) >= 10 else f"{v:.2f}"
    low, high = fmt(min(seen)), fmt(max(seen))
    return low if low == high else f"{fmt(statistics.median(seen))} ({low}-{high})"

rows = [
    ("first scroll of a process, slowest call, ms, default indicators",
     lambda a: runs(a, "cold0", "BM_loadMoreDataFirstScroll/0/0", "slowest_call_ms")),
    ("the same, all sixteen",
     lambda a: runs(a, "cold1", "BM_loadMoreDataFirstScroll/1/0", "slowest_call_ms")),
    ("its processor s, default indicators",
     lambda a: runs(a, "cold0", "BM_loadMoreDataFirstScroll/0/0", "cpu_s")),
    ("the same, all sixteen",
     lambda a: runs(a, "cold1", "BM_loadMoreDataFirstScroll/1/0", "cpu_s")),
    ("a scroll again in the same process, slowest call, ms, default indicators",
     lambda a: runs(a, "warm", "BM_loadMoreDataScrollBack/0", "slowest_call_ms")),
    ("the same, all sixteen",
     lambda a: runs(a, "warm", "BM_loadMoreDataScrollBack/1", "slowest_call_ms")),
    ("its processor s, default indicators",
     lambda a: runs(a, "warm", "BM_loadMoreDataScrollBack/0", "cpu_s")),
    ("the same, all sixteen",
     lambda a: runs(a, "warm", "BM_loadMoreDataScrollBack/1", "cpu_s")),
    ("the call at the far end, ms, default indicators",
     lambda a: runs(a, "warm", "BM_loadMoreDataFarEnd/0", "cpu_ms_per_call")),
    ("the same, all sixteen",
     lambda a: runs(a, "warm", "BM_loadMoreDataFarEnd/1", "cpu_ms_per_call")),
    ("after the first scroll (default indicators): resident growth, MB",
     lambda a: runs(a, "cold0", "BM_loadMoreDataFirstScroll/0/0", "resident_growth_mb")),
    ("the lists' own bytes (the allocator's blocks in use), MB",
     lambda a: runs(a, "cold0", "BM_loadMoreDataFirstScroll/0/0", "lists_mb")),
    ("resident growth over the lists' bytes",
     lambda a: runs(a, "cold0", "BM_loadMoreDataFirstScroll/0/0", "resident_over_lists")),
    ("the same, all sixteen",
     lambda a: runs(a, "cold1", "BM_loadMoreDataFirstScroll/1/0", "resident_over_lists")),
    ("start to the first chart with bars, ms (median of 5 starts)",
     lambda a: startup(a, r"first-chart-with-bars ms: median (\d+)")),
    ("ten windows, resident now (VmRSS), MB",
     lambda a: [v / 1024 for v in startup(a, r"now \(VmRSS\) (\d+)")]),
    ("ten windows, peak (VmHWM), MB",
     lambda a: [v / 1024 for v in startup(a, r"peak \(VmHWM\) (\d+)")]),
]
print("| figure | " + " | ".join(allocators) + " |")
print("|---" * (len(allocators) + 1) + "|")
for text, figures in rows:
    cells = [cell(figures(a)) for a in allocators]
    if any(cells):
        print(f"| {text} | " + " | ".join(cells) + " |")
EOF
