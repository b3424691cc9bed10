#!/usr/bin/env bash
# bench/run_bench.sh: how fast and how small tabulon is, against the tools
# a user would pick instead.
#
# Builds the tool and the benchmark programs in Release, generates the
# corpora under ${TMPDIR:-/tmp}, and then measures, on a warm page cache:
#   - throughput on the big corpus (default 10 files of 20 MB), the four
#     commands run alternately (A B C D A B C D ...) for a fixed number of
#     rounds, so that a slow spell of the machine hits all of them alike:
#       tabulon 'BENCH*.CBL'            (in the corpus directory)
#       wc -l FILES
#       LC_ALL=C grep -n -E '^.{6}[^*][ ]*CALL[ ]' FILES
#       naive_reader FILES              (bench/naive_reader.cc, -O2)
#     and prints each median, its MB/s and the ratios of the medians;
#   - peak RSS of tabulon on the small corpus (10 files of 2 KB) and on
#     the big one;
#   - process start: a whole tabulon run on the small corpus against
#     /bin/true, alternately, median of many runs.
# Every command's standard output goes to a file: GNU grep stops at its
# first match when its output is /dev/null.
#
# Usage: bench/run_bench.sh [--files N] [--size BYTES[K|M]] [--rounds N]
#                           [--start-runs N] [--seed S] [--keep] [--smoke]
#   --smoke   what CI runs: tiny corpora, one round, a few start runs;
#             checks only that everything runs and the XRF files appear.
#   --keep    leaves the work directory (corpora, outputs) in place.
# Environment: BENCH_BUILD (build directory, default build-bench in the
# source tree), TMPDIR, JOBS.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD:-$root/build-bench}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

files=10
size=20M
rounds=21
start_runs=201
seed=1
keep=0
smoke=0
small_files=10
small_size=2K

usage() {
  sed -n '/^# Usage:/,/^# Environment:/p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case $1 in
    --files) files=$2; shift 2 ;;
    --size) size=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --start-runs) start_runs=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --smoke) smoke=1; shift ;;
    *) usage ;;
  esac
done
if [ "$smoke" = 1 ]; then
  size=20K
  rounds=1
  start_runs=3
fi

say() { printf '%s\n' "$*"; }
fail() { printf 'run_bench: %s\n' "$*" >&2; exit 1; }

# --- build -----------------------------------------------------------------
say "=== building in $build (Release)"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTABULON_BENCH=ON \
  -DTABULON_TESTS=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log" >&2; fail "cmake configure failed"; }
rm -f "$build.configure.log"
# Everything the configuration holds: the tool, the benchmark programs
# and, when Google Benchmark is installed, the micro-benchmarks, which are
# built so that they cannot rot and run apart ($build/bench/micro_bench).
cmake --build "$build" -j "$jobs" >/dev/null || fail "build failed"
tabulon=$build/tabulon
generate=$build/bench/generate_corpus
naive=$build/bench/naive_reader
timer=$build/bench/run_timed

# --- corpora ---------------------------------------------------------------
work=$(mktemp -d "${TMPDIR:-/tmp}/tabulon-bench.XXXXXX")
if [ "$keep" = 1 ]; then
  trap 'say "work directory kept: $work"' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
big=$work/big
small=$work/small
say "=== corpora in $work"
"$generate" --files "$files" --size "$size" --seed "$seed" --output "$big"
"$generate" --files "$small_files" --size "$small_size" --seed "$seed" \
  --output "$small"

# --- functions -------------------------------------------------------------
# One timed run: "NS KIB STATUS" on stdout; the command's output in $1.
timed() {
  local out=$1
  shift
  "$timer" --stdout "$out" -- "$@"
}

median() {  # of the numbers on stdin
  sort -n | awk '{ v[NR] = $1 }
    END { if (NR == 0) { print 0; exit }
          if (NR % 2) print v[(NR + 1) / 2];
          else printf "%.0f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ms() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mbps() { awk -v bytes="$1" -v ns="$2" 'BEGIN { printf "%.0f", bytes / 1e3 / (ns / 1e6) }'; }

check_status() {  # name, "NS KIB STATUS", allowed statuses...
  local name=$1 result=$2
  shift 2
  local status=${result##* } allowed
  for allowed in "$@"; do [ "$status" = "$allowed" ] && return 0; done
  fail "$name exited with status $status"
}

# The peak RSS of a run in KiB: GNU time when it is there and works, the
# getrusage figure of run_timed otherwise. Both include the resident size
# of the launcher at the spawn; /bin/true shows that floor.
gnu_time=0
if [ -x /usr/bin/time ] && /usr/bin/time -f %M true >/dev/null 2>&1; then
  gnu_time=1
fi
peak_rss_once() {  # output file, command...
  local out=$1
  shift
  if [ "$gnu_time" = 1 ]; then
    /usr/bin/time -f %M -o "$work/rss" "$@" >"$out"
    tail -n 1 "$work/rss"
  else
    local result
    result=$(timed "$out" "$@")
    result=${result% *}
    printf '%s\n' "${result#* }"
  fi
}
# One figure moves by up to 200 KiB from run to run, even for /bin/true;
# the median of eleven stays within about 80 KiB.
peak_rss() {
  local run
  for ((run = 1; run <= 11; run++)); do peak_rss_once "$@"; done | median
}

# --- machine ---------------------------------------------------------------
cpu=$(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | sed 's/.*: //' || true)
# Which search the plain-line skip takes on this processor.
vector=portable
if [ "$(uname -m)" = x86_64 ]; then
  vector=SSE2
  if grep -qw avx2 /proc/cpuinfo 2>/dev/null; then vector=AVX2; fi
fi
say "=== machine: ${cpu:-unknown CPU} ($vector), $(nproc) CPUs, $(uname -sr)," \
  "load $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo '?')"

# --- throughput ------------------------------------------------------------
cd "$big"
corpus_files=(BENCH*.CBL)
bytes=$(cat "${corpus_files[@]}" | wc -c)
names=(tabulon wc grep naive)
run_command() {  # name -> "NS KIB STATUS"
  case $1 in
    tabulon) timed "$work/out.tabulon" "$tabulon" 'BENCH*.CBL' ;;
    wc) timed "$work/out.wc" wc -l "${corpus_files[@]}" ;;
    grep) LC_ALL=C timed "$work/out.grep" grep -n -E '^.{6}[^*][ ]*CALL[ ]' \
      "${corpus_files[@]}" ;;
    naive) timed "$work/out.naive" "$naive" "${corpus_files[@]}" ;;
  esac
}
declare -A samples
say "=== throughput: ${#corpus_files[@]} files, $bytes bytes, $rounds rounds"
cat "${corpus_files[@]}" >/dev/null  # into the page cache
for name in "${names[@]}"; do run_command "$name" >/dev/null; done  # warm-up
for ((round = 1; round <= rounds; round++)); do
  for name in "${names[@]}"; do
    result=$(run_command "$name")
    if [ "$name" = grep ]; then
      check_status "$name" "$result" 0 1
    else
      check_status "$name" "$result" 0
    fi
    samples[$name]+="${result%% *} "
  done
done
declare -A medians
printf '%-8s %12s %10s\n' command "median ms" "MB/s"
for name in "${names[@]}"; do
  medians[$name]=$(printf '%s\n' ${samples[$name]} | median)
  printf '%-8s %12s %10s\n' "$name" "$(ms "${medians[$name]}")" \
    "$(mbps "$bytes" "${medians[$name]}")"
done
say "ratios of the median times (goal: tabulon/wc at most 2, grep/tabulon" \
  "at least 4):"
say "tabulon/wc    $(ratio "${medians[tabulon]}" "${medians[wc]}")"
say "grep/tabulon  $(ratio "${medians[grep]}" "${medians[tabulon]}")"
say "naive/tabulon $(ratio "${medians[naive]}" "${medians[tabulon]}")"
naive_calls=$(awk '{ n += $(NF - 2) } END { print n + 0 }' "$work/out.naive")
grep_calls=$(wc -l <"$work/out.grep")
say "CALL lines: $naive_calls by the first-word rule, $grep_calls by grep"
[ -s "$big/BENCH.XRF" ] || fail "no XRF file in $big"
[ "$grep_calls" -gt 0 ] || fail "grep found nothing"

# --- peak RSS --------------------------------------------------------------
say "=== peak RSS (KiB, median of 11, $([ "$gnu_time" = 1 ] && echo GNU time || echo getrusage))"
rss_true=$(peak_rss "$work/out.true" /bin/true)
rss_big=$(peak_rss "$work/out.tabulon" "$tabulon" 'BENCH*.CBL')
cd "$small"
rss_small=$(peak_rss "$work/out.tabulon" "$tabulon" 'BENCH*.CBL')
[ -s "$small/BENCH.XRF" ] || fail "no XRF file in $small"
printf '%-34s %8s\n' "/bin/true (floor of the measure)" "$rss_true" \
  "tabulon, $small_files x $small_size" "$rss_small" \
  "tabulon, ${#corpus_files[@]} x $size" "$rss_big"
say "big/small     $(ratio "$rss_big" "$rss_small") (goal: within 10 %, under 4096 KiB)"

# --- process start ---------------------------------------------------------
say "=== process start: $start_runs runs each, alternating, $small_files x $small_size"
start_true=""
start_tabulon=""
for ((run = 1; run <= start_runs; run++)); do
  result=$(timed "$work/out.true" /bin/true)
  start_true+="${result%% *} "
  result=$(timed "$work/out.tabulon" "$tabulon" 'BENCH*.CBL')
  check_status tabulon "$result" 0
  start_tabulon+="${result%% *} "
done
median_true=$(printf '%s\n' $start_true | median)
median_tabulon=$(printf '%s\n' $start_tabulon | median)
printf '%-34s %10s\n' "/bin/true median ms" "$(ms "$median_true")" \
  "tabulon median ms" "$(ms "$median_tabulon")"
say "tabulon/true  $(ratio "$median_tabulon" "$median_true") (goal: at most 2)"

if [ "$smoke" = 1 ]; then
  say "=== smoke run passed"
fi
