#!/usr/bin/env bash
# The README's figures: builds the benchmarks, runs the chosen groups several times, each run a
# process of its own pinned to one core, and prints as markdown the median and range of every
# figure that matters over the runs.
#
#   bench/figures.sh [-c CORE] [-n RUNS] [-m RUNS] [-b BUILD_DIR] [-k DIR] [GROUP ...]
#   bench/figures.sh -t DIR          the table of the runs kept in DIR, nothing run
#
#   -c CORE  the core every run is pinned to (default the last one); keep builds off it
#   -n RUNS  runs of the chosen groups (default 5)
#   -m RUNS  of those, how many also time the indicators at 10,000,000 bars (default 1, 0 none):
#            about a gigabyte and two and a half minutes a run
#   -b DIR   the build folder (default build/, or BUILD_DIR); one of another tree is built as
#            that tree stands, so the figures are that tree's
#   -k DIR   keep each run's JSON in DIR (the JSON found there is removed first)
#   GROUP    indicators (ns a bar, x_talib and x_1000 at 1,000 / 1,200 / 1,000,000 bars), memory
#            (bytes a bar, all sixteen and each indicator alone), scroll (loadMoreData; the
#            first scroll of a process, and the memory after it, in processes of their own),
#            paint (x_fill), others (the bar codec and fold, all sixteen at once, the feed's
#            dispatch, the pattern scanner); default all five
#
# On the shared machine a run of all five takes about a minute and a half, one at ten million
# bars about two and a half minutes: the default, five runs and one of those, about eleven.
set -euo pipefail
cd "$(dirname "$0")/.."

core=$(($(nproc) - 1))
runs=5
bigRuns=1
buildDir="${BUILD_DIR:-build}"
keep=""
tableOf=""
while getopts "c:n:m:b:k:t:h" option; do
  case "$option" in
    c) core="$OPTARG" ;;
    n) runs="$OPTARG" ;;
    m) bigRuns="$OPTARG" ;;
    b) buildDir="$OPTARG" ;;
    k) keep="$OPTARG" ;;
    t) tableOf="$OPTARG" ;;
    *) sed -n '2,22s/^# \{0,1\}//p' "$0" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
groups=("$@")
[ ${#groups[@]} -eq 0 ] && groups=(indicators memory scroll paint others)

indicators='SMA|EMA|STD|BB|Envelopes|Momentum|RSI|ATR|ADX|ST|MACD|Ichimoku|SAR|CCI|Stoch'
filters=()
for group in "${groups[@]}"; do
  case "$group" in
    indicators) filters+=("^BM_($indicators)/(1000|1200|1000000)/") ;;
    memory) filters+=("^BM_SymbolBytesPer(Bar|Indicator)") ;;
    scroll) filters+=("^BM_loadMoreData(FarEnd|ScrollBack)") ;;
    paint) filters+=("^BM_(chartPaint|crosshairMove)") ;;
    others) filters+=("^BM_(byteToBars/(100000|1000000)|addBar2TnBarList|Indicators(FromScratch|LiveTick)|feedDispatchBarLines|PatternScanner500)") ;;
    *) echo "unknown group: $group (indicators, memory, scroll, paint, others)" >&2; exit 2 ;;
  esac
done
filter=$(IFS='|'; echo "${filters[*]}")
[[ " ${groups[*]} " == *" indicators "* ]] || bigRuns=0

tabulate() {
  FIGURES_INDICATORS="$indicators" python3 - "$@" <<'EOF'
import glob, json, os, re, statistics, sys

source, runsDir, note = sys.argv[1], sys.argv[2], sys.argv[3]
files = sorted(glob.glob(os.path.join(runsDir, "*.json")))
# benchmark name -> counter -> values, one a run; and the labels, errors, contexts
values, labels, units, errors, order, loads, dates = {}, {}, {}, {}, [], [], []
for path in files:
    with open(path) as f:
        run = json.load(f)
    loads.append(run["context"]["load_avg"][0])
    dates.append(run["context"]["date"])
    for b in run["benchmarks"]:
        name = b["run_name"].split("/iterations:")[0]
        if name not in values:
            values[name] = {}
            order.append(name)
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "error")
            continue
        labels[name] = b.get("label", "")
        units[name] = b.get("time_unit", "")
        for key, value in b.items():
            if isinstance(value, (int, float)) and not isinstance(value, bool):
                values[name].setdefault(key, []).append(float(value))

def number(v):
    if v == int(v) and abs(v) < 1e6:
        return f"{int(v):,}"
    return f"{v:,.0f}" if abs(v) >= 100 else f"{v:.1f}" if abs(v) >= 10 else f"{v:.2f}"

def cell(name, counter):
    if name in errors:
        return "error: " + errors[name]
    seen = values.get(name, {}).get(counter)
    if not seen:
        return ""
    low, high = number(min(seen)), number(max(seen))
    return low if low == high else f"{number(statistics.median(seen))} ({low}-{high})"

def median(name, counter):
    seen = values.get(name, {}).get(counter)
    return statistics.median(seen) if seen and name not in errors else None

print(f"Figures of {source}, {min(dates)} to {max(dates)}: {note}; the median of the runs, "
      f"their range in brackets; load average at the runs' start "
      f"{number(min(loads))}-{number(max(loads))}.\n")

sizes = [1000, 1200, 1000000, 10000000]
indicator = re.compile(r"(BM_(%s))/(\d+)$" % os.environ["FIGURES_INDICATORS"])
names = []
for name in order:
    found = indicator.match(name)
    if found and found.group(1) not in names:
        names.append(found.group(1))
if names:
    ratio = "x_talib" if any("x_talib" in values[n] for n in order) else "x_sum"
    shown = [s for s in sizes if any(f"{f}/{s}" in values for f in names)]
    head = " | ".join(f"{s:,}" for s in shown)
    # The band alone draws from a deviation and its average, the instrument's own where that one
    # is on with its period; here it computes them, as TA-Lib's band does.
    title = {"BM_ST": "Trend", "BM_BB": "BB, with its deviation"}
    def rows(counter, flat):
        for family in names:
            cells = [cell(f"{family}/{s}", counter) for s in shown]
            row = f"| {title.get(family, family[3:])} | " + " | ".join(cells)
            if flat:
                medians = [median(f"{family}/{s}", counter) for s in shown]
                medians = [m for m in medians if m]
                row += " | " + (f"{max(medians) / min(medians):.2f}" if medians else "")
            print(row + " |")
    print("Indicators from the first bar, ns a bar (processor time), at")
    print()
    print(f"| indicator | {head} | largest / smallest |")
    print("|---" * (len(shown) + 2) + "|")
    rows("ns_per_item", True)
    print()
    print(f"`{ratio}`: our time over " +
          ("TA-Lib's nearest function on the same series, at" if ratio == "x_talib"
           else "one pass over the closes (no TA-Lib reference built), at"))
    print()
    print(f"| indicator | {head} |")
    print("|---" * (len(shown) + 1) + "|")
    rows(ratio, False)
    print()
    longer = [s for s in shown if s > 1000 and any("x_1000" in values.get(f"{f}/{s}", {})
                                                   for f in names)]
    if longer:
        print("`x_1000`: ns a bar at this length over ns a bar at 1,000 bars, the two timed "
              "interleaved in one process (so both in the same state of the machine), at")
        print()
        print("| indicator | " + " | ".join(f"{s:,}" for s in longer) +
              " | largest / smallest, 1,000 bars as 1 |")
        print("|---" * (len(longer) + 2) + "|")
        for family in names:
            cells = [cell(f"{family}/{s}", "x_1000") for s in longer]
            medians = [m for m in (median(f"{family}/{s}", "x_1000") for s in longer) if m]
            largest = f"{max(1.0, max(medians)) / min(1.0, min(medians)):.2f}" if medians else ""
            print(f"| {title.get(family, family[3:])} | " + " | ".join(cells) + f" | {largest} |")
        print()

if "BM_SymbolBytesPerBar" in values or any(n.startswith("BM_SymbolBytesPerIndicator/") for n in order):
    bare = median("BM_SymbolBytesPerIndicator/-1", "bytes_per_bar")
    bars = median("BM_SymbolBytesPerBar", "bars") or median("BM_SymbolBytesPerIndicator/-1", "bars")
    print(f"A loaded instrument: five years of minutes ({number(bars or 0)} bars) scrolled back to "
          "the first, measured on the heap")
    print()
    print("| indicators on | bytes a bar | beside the bars alone | MB |")
    print("|---|---|---|---|")
    def memoryRow(text, name):
        alone = median(name, "bytes_per_bar")
        beside = "" if bare is None or alone is None or name.endswith("/-1") else \
            f"{0.0 if abs(alone - bare) < 0.05 else alone - bare:.1f}"
        print(f"| {text} | {cell(name, 'bytes_per_bar')} | {beside} | {cell(name, 'mb')} |")
    if "BM_SymbolBytesPerBar" in values:
        memoryRow("all sixteen", "BM_SymbolBytesPerBar")
    for name in order:
        if name.startswith("BM_SymbolBytesPerIndicator/"):
            memoryRow(labels.get(name) or name.split("/")[1], name)
    print()

instrument = [
    ("loadMoreData at the far end, a call, ms", "BM_loadMoreDataFarEnd", "cpu_ms_per_call"),
    ("of it the indicators' recompute, ms", "BM_loadMoreDataFarEnd", "indicators_ms"),
    ("the first such call (memory touched afresh), ms", "BM_loadMoreDataFarEnd", "first_call_ms"),
    ("scroll back to the first minute, processor s", "BM_loadMoreDataScrollBack", "cpu_s"),
    ("its calls", "BM_loadMoreDataScrollBack", "calls"),
    ("its last call that loaded bars, ms", "BM_loadMoreDataScrollBack", "last_call_ms"),
    ("its slowest call, ms", "BM_loadMoreDataScrollBack", "slowest_call_ms"),
    ("which call that was", "BM_loadMoreDataScrollBack", "slowest_call"),
    ("its page faults (memory touched afresh)", "BM_loadMoreDataScrollBack", "slowest_call_faults"),
    ("the first scroll of a process: its slowest call, ms", "BM_loadMoreDataFirstScroll", "slowest_call_ms"),
    ("which call that was", "BM_loadMoreDataFirstScroll", "slowest_call"),
    ("its page faults", "BM_loadMoreDataFirstScroll", "slowest_call_faults"),
    ("its processor s", "BM_loadMoreDataFirstScroll", "cpu_s"),
    ("resident memory after it, above before the chart, MB", "BM_loadMoreDataFirstScroll", "resident_growth_mb"),
    ("the lists' own bytes (blocks in use), MB", "BM_loadMoreDataFirstScroll", "lists_mb"),
    ("resident growth over the lists' bytes", "BM_loadMoreDataFirstScroll", "resident_over_lists"),
    ("the first scroll at a user's pace (200 ms between calls): its slowest call, ms", "paced", "slowest_call_ms"),
    ("which call that was", "paced", "slowest_call"),
    ("its page faults", "paced", "slowest_call_faults"),
    ("a paint of the chart, `x_fill`", "BM_chartPaint", "x_fill"),
    ("the same paint, the newest bars of 332,581, `x_fill`", "BM_chartPaintLongList", "x_fill"),
    ("a crosshair move, all patterns, `x_fill`", "BM_crosshairMoveAllPatterns", "x_fill"),
]
def columns(family):
    if family == "BM_chartPaint":
        return ["BM_chartPaintDefaults", "BM_chartPaintAllSixteen"]
    if family == "BM_crosshairMoveAllPatterns":
        return [family, None]
    if family == "BM_loadMoreDataFirstScroll":
        return [family + "/0/0", family + "/1/0"]
    if family == "paced":
        return ["BM_loadMoreDataFirstScroll/0/200", "BM_loadMoreDataFirstScroll/1/200"]
    return [family + "/0", family + "/1"]
lines = [(t, [c and cell(c, k) for c in columns(f)]) for t, f, k in instrument]
lines = [(t, cs) for t, cs in lines if any(cs)]
if lines:
    print("A one-minute chart of five years of minutes (313,200 bars), processor time; the paints "
          "against a plain fill of the same image")
    print()
    print("| figure | default indicators | all sixteen |")
    print("|---|---|---|")
    for text, cells in lines:
        print(f"| {text} | " + " | ".join(c or "" for c in cells) + " |")

# The rest: each benchmark's own figure and its ratio to its baseline.
others = [n for n in order if re.match(r"BM_(byteToBars|addBar2TnBarList|Indicators|feedDispatch|"
                                       r"PatternScanner)", n)]
if others:
    print()
    print("The rest, processor time")
    print()
    print("| benchmark | figure | ratio |")
    print("|---|---|---|")
    for name in others:
        counters = values[name]
        if "ns_per_item" in counters:
            figure = cell(name, "ns_per_item") + " ns " + (
                "a record" if "byteToBars" in name else "a call" if "LiveTick" in name else "a bar")
        elif "lines_per_cpu_second" in counters:
            figure = cell(name, "lines_per_cpu_second") + " lines a processor second"
        else:
            figure = cell(name, "cpu_time") + " " + units.get(name, "")
        ratio = next((k for k in counters if k.startswith("x_")), None)
        text = name[3:] + (", " + labels[name] if labels.get(name) else "")
        print(f"| `{text}` | {figure} | " + (f"{cell(name, ratio)} `{ratio}`" if ratio else "") +
              " |")
EOF
}

if [ -n "$tableOf" ]; then
  tabulate "the runs kept in $tableOf" "$tableOf" \
    "$(ls "$tableOf"/*.json | grep -c -- 'run[0-9]*\.json$') runs (10,000,000 bars: $(ls "$tableOf"/*.json | grep -c -- '-10M\.json$'))"
  exit 0
fi

case "$buildDir" in /*) ;; *) buildDir="$PWD/$buildDir" ;; esac
start=$(date +%s)
if [ -f "$buildDir/build.ninja" ]; then
  cmake --build "$buildDir" --target tarnwell_bench --parallel "${JOBS:-4}" >&2
else
  BUILD_DIR="$buildDir" scripts/build tarnwell_bench >&2
fi
sourceDir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$buildDir/CMakeCache.txt")
commit=$(git -C "$sourceDir" rev-parse --short HEAD 2>/dev/null || echo "an unknown commit")
git -C "$sourceDir" diff --quiet HEAD 2>/dev/null || commit="$commit with changes"

runsDir="${keep:-$(mktemp -d /tmp/figures.XXXXXX)}"
mkdir -p "$runsDir"
[ -n "$keep" ] || trap 'rm -rf "$runsDir"' EXIT
rm -f "$runsDir"/*.json
bench="$buildDir/bench/tarnwell_bench"
# One process a run: the heap, the caches and a noisy moment belong to one run only.
runOnce() {
  local out="$1" pattern="$2" t0
  t0=$(date +%s)
  QT_QPA_PLATFORM=offscreen QT_LOGGING_RULES='*.debug=false' taskset -c "$core" "$bench" \
    --benchmark_filter="$pattern" --benchmark_out="$out" --benchmark_out_format=json \
    >/dev/null 2>&1 || { echo "the benchmarks failed: $bench --benchmark_filter='$pattern'" >&2; exit 1; }
  echo "  $(basename "$out"): $(($(date +%s) - t0)) s" >&2
}
for run in $(seq 1 "$runs"); do
  runOnce "$runsDir/run$run.json" "$filter"
  if [[ " ${groups[*]} " == *" scroll "* ]]; then
    # The first scroll of a process: each the only benchmark of its process, with its calls one
    # after another and at a user's pace.
    for pace in 0 200; do
      runOnce "$runsDir/run$run-cold0-$pace.json" "^BM_loadMoreDataFirstScroll/0/$pace/"
      runOnce "$runsDir/run$run-cold1-$pace.json" "^BM_loadMoreDataFirstScroll/1/$pace/"
    done
  fi
  if [ "$run" -le "$bigRuns" ]; then
    runOnce "$runsDir/run$run-10M.json" "^BM_($indicators)/10000000/"
  fi
done
took=$(($(date +%s) - start))
tabulate "$commit ($sourceDir)" "$runsDir" \
  "$runs runs pinned to core $core (10,000,000 bars: $bigRuns), each a process of its own; took $((took / 60)) min $((took % 60)) s"
