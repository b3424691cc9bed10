#!/usr/bin/env bash
# bench/run_bench_graph.sh: how fast and how small tabulon-graph is on a
# whole source tree, against the commands a user would type instead.
#
# Builds tabulon-graph and the benchmark programs in Release (in their own
# build directory), generates a seeded tree with bench/generate_graph_tree
# (default 5000 programs, about 20 million lines) and a tree of a tenth of
# its programs, and then measures, on a warm page cache, the commands run
# alternately (A B C D E A B C D E ...) for a number of rounds, so that a
# slow spell of the machine hits all of them alike:
#   graph-all  tabulon-graph -q --format edges -j CORES -I tree/copy tree
#   graph-1    the same with -j 1
#   grep       LC_ALL=C grep -rn -i -E '\b(CALL|LINK|XCTL)\b' tree
#   cat        cat of every file of the tree to /dev/null (the read floor)
#   wc         wc -l of every file of the tree
#   graph-2c   graph-all on two processors only (taskset -c 0,1, -j 2), and
#   grep-2c    grep on the same two, as on a machine of two cores (only
#              where there are more than two and taskset is there)
# It prints each median, its MB/s and the ratios of the medians; the peak
# RSS of tabulon-graph on both trees (the kernel's figure for the child,
# through bench/run_timed) and their ratio; and checks that -j 1 and
# -j CORES write the same bytes. Every command's standard output goes to
# a file: GNU grep stops at its first match when its output is /dev/null.
# grep runs in the C locale, where it is fastest, so the ratios are the
# strictest.
#
# With --baseline BIN, another tabulon-graph binary (an earlier build) is
# run beside it as base-all and base-1 on both trees, and the ratios of
# the times and peak RSS against it are printed: figures of two builds
# from one run, on the same machine at the same moment.
#
# With --growth it then times graph-all and grep on trees of 2000, 20000
# and 200000 programs of --growth-lines lines each (one tree at a time,
# removed after its run; the largest needs about 4 GB of disk) and prints
# the time per byte of each against the smallest.
#
# Usage: bench/run_bench_graph.sh [--programs N] [--lines N] [--rounds N]
#                                 [--jobs N] [--seed S] [--growth]
#                                 [--growth-programs "N N ..."]
#                                 [--growth-lines N] [--baseline BIN]
#                                 [--keep] [--smoke]
#   --jobs    the -j of graph-all (default: the number of cores)
#   --smoke   what CI runs: a tree of 300 programs, one round; checks
#             only that everything runs and that the outputs agree.
#   --baseline  an earlier tabulon-graph to compare with (see above)
#   --keep    leaves the work directory (trees, outputs) in place.
# Environment: BENCH_GRAPH_BUILD (build directory, default
# build-bench-graph in the source tree; the trees are made in its work/).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_GRAPH_BUILD:-$root/build-bench-graph}
cores=$(nproc 2>/dev/null || echo 2)

programs=5000
lines=4000
rounds=7
jobs=$cores
seed=1
growth=0
growth_programs="2000 20000 200000"
growth_lines=400
growth_rounds=3
keep=0
smoke=0
baseline=""

usage() {
  sed -n '/^# Usage:/,/^# Environment:/p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while [ $# -gt 0 ]; do
  case $1 in
    --programs) programs=$2; shift 2 ;;
    --lines) lines=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --growth) growth=1; shift ;;
    --growth-programs) growth_programs=$2; shift 2 ;;
    --growth-lines) growth_lines=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    --smoke) smoke=1; shift ;;
    *) usage ;;
  esac
done
if [ "$smoke" = 1 ]; then
  programs=300
  lines=300
  rounds=1
fi
if [ -n "$baseline" ]; then
  [ -x "$baseline" ] || { printf 'run_bench_graph: %s is not an executable\n' \
    "$baseline" >&2; exit 2; }
  baseline=$(cd "$(dirname "$baseline")" && pwd)/$(basename "$baseline")
fi
tenth_programs=$(( programs / 10 > 0 ? programs / 10 : 1 ))

say() { printf '%s\n' "$*"; }
fail() { printf 'run_bench_graph: %s\n' "$*" >&2; exit 1; }

# --- build -----------------------------------------------------------------
say "=== building in $build (Release)"
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTABULON_BENCH=ON \
  -DTABULON_TESTS=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; fail "cmake configure failed"; }
cmake --build "$build" -j "$(( cores < 8 ? cores : 8 ))" --target \
  tabulon-graph generate_graph_tree run_timed >"$build/build.log" 2>&1 ||
  { tail -n 40 "$build/build.log" >&2; fail "build failed"; }
graph=$build/tabulon-graph
[ -x "$graph" ] || graph=$build/tabulon-graph
[ -x "$graph" ] || fail "no tabulon-graph binary in $build"
generate=$build/bench/generate_graph_tree
timer=$build/bench/run_timed

work=$build/work
rm -rf "$work"
mkdir -p "$work"
if [ "$keep" = 1 ]; then
  trap 'say "work directory kept: $work"' EXIT
else
  trap 'rm -rf "$work"' EXIT
fi
cd "$work"

# --- functions -------------------------------------------------------------
median() {  # of the numbers on stdin
  sort -n | awk '{ v[NR] = $1 }
    END { if (NR == 0) { print 0; exit }
          if (NR % 2) print v[(NR + 1) / 2];
          else printf "%.0f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ms() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e6 }'; }
mib() { awk -v kib="$1" 'BEGIN { printf "%.1f", kib / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mbps() { awk -v bytes="$1" -v ns="$2" 'BEGIN { printf "%.0f", bytes / 1e3 / (ns / 1e6) }'; }
# "met" when the ratio a/b is at most the goal.
verdict() {
  awk -v a="$1" -v b="$2" -v goal="$3" \
    'BEGIN { print (a / b <= goal ? "met" : "MISSED") }'
}

check_status() {  # name, "NS KIB STATUS", allowed statuses...
  local name=$1 result=$2
  shift 2
  local status=${result##* } allowed
  for allowed in "$@"; do [ "$status" = "$allowed" ] && return 0; done
  fail "$name exited with status $status (stderr in $work/err.$name)"
}

make_tree() {  # directory, programs, lines
  "$generate" --programs "$2" --lines "$3" --seed "$seed" --output "$1" \
    >"$1.made"
  say "$1: $(cat "$1.made")"
  find "$1" -type f -print0 >"$1.files"
  cat "$1".files | xargs -0 cat >/dev/null  # into the page cache
}

tree_bytes() { xargs -0 -a "$1.files" cat | wc -c; }

# One timed run of command NAME on TREE: "NS KIB STATUS" on stdout; the
# command's output in out.NAME, its standard error in err.NAME.
run_command() {  # name, tree
  local name=$1 tree=$2
  case $name in
    graph-all) "$timer" --stdout "out.$name" -- "$graph" -q --format edges \
      -j "$jobs" -I "$tree/copy" "$tree" 2>"err.$name" ;;
    graph-1) "$timer" --stdout "out.$name" -- "$graph" -q --format edges \
      -j 1 -I "$tree/copy" "$tree" 2>"err.$name" ;;
    base-all) "$timer" --stdout "out.$name" -- "$baseline" -q --format edges \
      -j "$jobs" -I "$tree/copy" "$tree" 2>"err.$name" ;;
    base-1) "$timer" --stdout "out.$name" -- "$baseline" -q --format edges \
      -j 1 -I "$tree/copy" "$tree" 2>"err.$name" ;;
    grep) LC_ALL=C "$timer" --stdout "out.$name" -- \
      grep -rn -i -E '\b(CALL|LINK|XCTL)\b' "$tree" 2>"err.$name" ;;
    cat) "$timer" --stdout /dev/null -- xargs -0 -a "$tree.files" cat \
      2>"err.$name" ;;
    wc) "$timer" --stdout "out.$name" -- xargs -0 -a "$tree.files" wc -l \
      2>"err.$name" ;;
    graph-2c) "$timer" --stdout "out.$name" -- taskset -c 0,1 "$graph" -q \
      --format edges -j 2 -I "$tree/copy" "$tree" 2>"err.$name" ;;
    grep-2c) LC_ALL=C "$timer" --stdout "out.$name" -- taskset -c 0,1 \
      grep -rn -i -E '\b(CALL|LINK|XCTL)\b' "$tree" 2>"err.$name" ;;
  esac
}

declare -A samples rss
# Runs NAMES alternately ROUNDS times on TREE, after one warm-up run each,
# into samples[NAME] (nanoseconds) and rss[NAME] (KiB).
measure() {  # tree, rounds, names...
  local tree=$1 count=$2 name result round
  shift 2
  for name in "$@"; do
    samples[$name]=""
    rss[$name]=""
    run_command "$name" "$tree" >/dev/null
  done
  for ((round = 1; round <= count; round++)); do
    for name in "$@"; do
      result=$(run_command "$name" "$tree")
      check_status "$name" "$result" 0
      samples[$name]+="${result%% *} "
      result=${result% *}
      rss[$name]+="${result#* } "
    done
  done
}
median_of() { printf '%s\n' $1 | median; }

# --- machine ---------------------------------------------------------------
cpu=$(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | sed 's/.*: //' || true)
say "=== machine: ${cpu:-unknown CPU}, $cores CPUs (nproc), $(uname -sr)," \
  "load $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null || echo '?')"
say "    $(df -h "$work" | awk 'NR == 2 { print $4 " free on " $6 }')"

# --- trees -----------------------------------------------------------------
say "=== trees in $work"
make_tree tree "$programs" "$lines"
make_tree tenth "$tenth_programs" "$lines"
bytes=$(tree_bytes tree)
tenth_bytes=$(tree_bytes tenth)

# --- throughput ------------------------------------------------------------
names=(graph-all graph-1 grep cat wc)
[ -z "$baseline" ] || names+=(base-all base-1)
two_cores=0
if [ "$cores" -gt 2 ] && command -v taskset >/dev/null &&
  taskset -c 0,1 true 2>/dev/null; then
  two_cores=1
  names+=(graph-2c grep-2c)
fi
say "=== throughput: $bytes bytes, $rounds rounds, graph-all with -j $jobs"
measure tree "$rounds" "${names[@]}"
declare -A medians
printf '%-10s %12s %10s\n' command "median ms" "MB/s"
for name in "${names[@]}"; do
  medians[$name]=$(median_of "${samples[$name]}")
  printf '%-10s %12s %10s\n' "$name" "$(ms "${medians[$name]}")" \
    "$(mbps "$bytes" "${medians[$name]}")"
done
say "ratios of the median times:"
printf '%-22s %6s  %s\n' \
  "graph-all / grep" "$(ratio "${medians[graph-all]}" "${medians[grep]}")" \
  "goal at most 1.0: $(verdict "${medians[graph-all]}" "${medians[grep]}" 1.0)" \
  "graph-1 / grep" "$(ratio "${medians[graph-1]}" "${medians[grep]}")" \
  "goal at most 3.0: $(verdict "${medians[graph-1]}" "${medians[grep]}" 3.0)" \
  "graph-1 / graph-all" "$(ratio "${medians[graph-1]}" "${medians[graph-all]}")" \
  "speed-up of -j $jobs" \
  "graph-all / cat" "$(ratio "${medians[graph-all]}" "${medians[cat]}")" \
  "against the read floor" \
  "graph-1 / wc" "$(ratio "${medians[graph-1]}" "${medians[wc]}")" \
  "one thread against wc -l"
if [ "$two_cores" = 1 ]; then
  printf '%-22s %6s  %s\n' \
    "graph-2c / grep-2c" \
    "$(ratio "${medians[graph-2c]}" "${medians[grep-2c]}")" \
    "two cores, as CI's machines: $(verdict "${medians[graph-2c]}" \
      "${medians[grep-2c]}" 1.0) against 1.0"
fi
if [ -n "$baseline" ]; then
  printf '%-22s %6s  %s\n' \
    "graph-all / base-all" "$(ratio "${medians[graph-all]}" "${medians[base-all]}")" \
    "against $baseline, -j $jobs" \
    "graph-1 / base-1" "$(ratio "${medians[graph-1]}" "${medians[base-1]}")" \
    "against $baseline, -j 1"
fi
calls=$(wc -l <out.graph-all)
say "edges rows: $calls; grep lines: $(wc -l <out.grep);" \
  "stderr lines of tabulon-graph: $(wc -l <err.graph-all)"
[ "$calls" -gt 1 ] || fail "tabulon-graph wrote no edges"
cmp -s out.graph-all out.graph-1 ||
  fail "-j $jobs and -j 1 wrote different outputs (out.graph-all, out.graph-1)"
if [ "$two_cores" = 1 ]; then
  cmp -s out.graph-all out.graph-2c ||
    fail "-j $jobs and -j 2 wrote different outputs (out.graph-all, out.graph-2c)"
fi
say "-j $jobs and -j 1 wrote the same $(wc -c <out.graph-all) bytes"

# --- peak RSS --------------------------------------------------------------
rss_full=$(median_of "${rss[graph-all]}")
rss_full_1=$(median_of "${rss[graph-1]}")
if [ -n "$baseline" ]; then
  rss_base_full=$(median_of "${rss[base-all]}")
  rss_base_full_1=$(median_of "${rss[base-1]}")
  measure tenth "$rounds" graph-all graph-1 base-all base-1
  rss_base_tenth=$(median_of "${rss[base-all]}")
  rss_base_tenth_1=$(median_of "${rss[base-1]}")
else
  measure tenth "$rounds" graph-all graph-1
fi
rss_tenth=$(median_of "${rss[graph-all]}")
rss_tenth_1=$(median_of "${rss[graph-1]}")
say "=== peak RSS (MiB, median of $rounds; the tenth tree: $tenth_programs" \
  "programs, $tenth_bytes bytes)"
printf '%-22s %8s %8s\n' "" "-j $jobs" "-j 1" \
  "full tree" "$(mib "$rss_full")" "$(mib "$rss_full_1")" \
  "tenth tree" "$(mib "$rss_tenth")" "$(mib "$rss_tenth_1")" \
  "full / tenth" "$(ratio "$rss_full" "$rss_tenth")" \
  "$(ratio "$rss_full_1" "$rss_tenth_1")"
if [ -n "$baseline" ]; then
  printf '%-22s %8s %8s\n' \
    "baseline, full tree" "$(mib "$rss_base_full")" "$(mib "$rss_base_full_1")" \
    "baseline, tenth tree" "$(mib "$rss_base_tenth")" "$(mib "$rss_base_tenth_1")" \
    "full / baseline" "$(ratio "$rss_full" "$rss_base_full")" \
    "$(ratio "$rss_full_1" "$rss_base_full_1")" \
    "tenth / baseline" "$(ratio "$rss_tenth" "$rss_base_tenth")" \
    "$(ratio "$rss_tenth_1" "$rss_base_tenth_1")"
fi
say "goal under 64 MiB on the full tree:" \
  "$(verdict "$rss_full" 65536 0.99999)"
say "goal full within 2x of tenth: $(verdict "$rss_full" "$rss_tenth" 2.0)"
rm -rf tree tenth

# --- hostile trees: peak RSS -----------------------------------------------
# Memory is bounded by what a run keeps, never by what a file holds: a
# copybook of 3 GiB (a sparse file, so it costs no disk) is refused before
# any of it is read, against a run of the same program without it.
mkdir -p hostile hostile-base
printf '       PROGRAM-ID. BIG.\n       COPY HUGE.\n       PROCEDURE DIVISION.\n           CALL \x27SUB\x27.\n' \
  >hostile/BIG.cbl
cp hostile/BIG.cbl hostile-base/BIG.cbl
truncate -s 3G hostile/HUGE.cpy
hostile_result=$("$timer" --stdout out.hostile -- "$graph" -q --format edges \
  hostile 2>err.hostile)
check_status hostile "$hostile_result" 0
base_result=$("$timer" --stdout out.hostile-base -- "$graph" -q \
  --format edges hostile-base 2>err.hostile-base)
check_status hostile-base "$base_result" 0
hostile_rss=${hostile_result% *}
hostile_rss=${hostile_rss#* }
base_rss=${base_result% *}
base_rss=${base_rss#* }
say "=== hostile trees: peak RSS (MiB)"
printf '%-30s %8s\n' "3 GiB copybook" "$(mib "$hostile_rss")" \
  "the same program without it" "$(mib "$base_rss")" \
  "ratio" "$(ratio "$hostile_rss" "$base_rss")"
say "goal 3 GiB copybook within 2x of without:" \
  "$(verdict "$hostile_rss" "$base_rss" 2.0)"
rm -rf hostile hostile-base

# One data name that takes N literals, each in a WHEN of one EVALUATE,
# called at M places: every site can reach every value, so the document
# has N * M rows, but the run keeps one shared set of values (N + M); rows
# are made only as they are written. Against the same program with one
# WHEN and one call.
values_times_sites() {  # directory, N, M
  mkdir -p "$1"
  awk -v n="$2" -v m="$3" 'BEGIN {
    print "       IDENTIFICATION DIVISION."
    print "       PROGRAM-ID. BIG."
    print "       DATA DIVISION."
    print "       WORKING-STORAGE SECTION."
    print "       01 WS-P PIC X(8)."
    print "       01 WS-CODE PIC 9(5)."
    print "       PROCEDURE DIVISION."
    print "           EVALUATE WS-CODE"
    for (i = 0; i < n; i++)
      printf "             WHEN %d MOVE \x27P%06d\x27 TO WS-P\n", i, i
    print "           END-EVALUATE."
    for (i = 0; i < m; i++) print "           CALL WS-P."
  }' >"$1/BIG.cbl"
}
values_times_sites nxm-wide 10000 10000
values_times_sites nxm-small 2000 2000
values_times_sites nxm-base 1 1
wide_result=$("$timer" --stdout out.nxm -- "$graph" -q --format edges \
  nxm-wide 2>err.nxm)
check_status nxm-wide "$wide_result" 0
small_result=$("$timer" --stdout out.nxm -- "$graph" -q --format calls \
  nxm-small 2>err.nxm)
check_status nxm-small "$small_result" 0
[ "$(wc -l <out.nxm)" -gt 4000000 ] || fail "2000 x 2000: not 4000000 rows"
nxm_base=$("$timer" --stdout out.nxm -- "$graph" -q --format edges \
  nxm-base 2>err.nxm)
check_status nxm-base "$nxm_base" 0
rss_of() { local r=${1% *}; echo "${r#* }"; }
say "=== values times sites: peak RSS (MiB) and ratio to 1 x 1"
printf '%-34s %8s %8s\n' \
  "10,000 x 10,000, --format edges" "$(mib "$(rss_of "$wide_result")")" \
  "$(ratio "$(rss_of "$wide_result")" "$(rss_of "$nxm_base")")" \
  "2,000 x 2,000, 4M rows of calls" "$(mib "$(rss_of "$small_result")")" \
  "$(ratio "$(rss_of "$small_result")" "$(rss_of "$nxm_base")")" \
  "1 x 1 (the base of the ratios)" "$(mib "$(rss_of "$nxm_base")")" "1.00"
say "goal both under 256 MiB:" \
  "$(verdict "$(rss_of "$wide_result")" 262144 0.99999)," \
  "$(verdict "$(rss_of "$small_result")" 262144 0.99999)"
rm -rf nxm-wide nxm-small nxm-base out.nxm err.nxm

# --- hostile programs: the values followed in order ------------------------
# One program of N paragraphs that makes the analysis of the values that
# reach a call work hardest: every paragraph moves its own literal into
# the name and PERFORMs a paragraph before it (PERFORM cycles, recursion),
# every tenth jumps into another section with GO TO, the last falls off
# the end, and the data division holds 10^4 REDEFINES of one area and an
# OCCURS without a bound. Time and memory must grow with N, not faster:
# the larger program is ten times the smaller.
make_flow_program() {  # file, paragraphs
  awk -v n="$2" 'BEGIN {
    print "       IDENTIFICATION DIVISION."
    print "       PROGRAM-ID. FLOWHARD."
    print "       DATA DIVISION."
    print "       WORKING-STORAGE SECTION."
    print "       01  WS-PGM             PIC X(8) VALUE \x27START\x27."
    print "       01  WS-AREA            PIC X(8) VALUE \x27AREA\x27."
    for (i = 0; i < 10000; i++)
      printf "       01  WS-R%d REDEFINES WS-AREA PIC X(8).\n", i
    print "       01  WS-T.\n           05  WS-T-E OCCURS UNBOUNDED PIC X(8)."
    print "       PROCEDURE DIVISION."
    for (i = 0; i < n; i++) {
      if (i % 1000 == 0) printf "       S-%d SECTION.\n", i
      printf "       P-%d.\n", i
      printf "           MOVE \x27V%d\x27 TO WS-PGM\n", i % 997
      if (i > 0) printf "           PERFORM P-%d\n", int(i / 2)
      if (i % 10 == 5) printf "           IF WS-AREA = SPACES GO TO P-%d END-IF\n", (i * 7) % n
      if (i % 100 == 0) printf "           CALL WS-PGM\n           CALL WS-R%d\n", i % 10000
      print "           ."
    }
  }' >"$1"
}
mkdir -p flow-small flow-large
make_flow_program flow-small/FLOWHARD.cbl 10000
make_flow_program flow-large/FLOWHARD.cbl 100000
small_result=$("$timer" --stdout out.flow-small -- "$graph" -q --format edges \
  flow-small 2>err.flow-small)
check_status flow-small "$small_result" 0
large_result=$("$timer" --stdout out.flow-large -- "$graph" -q --format edges \
  flow-large 2>err.flow-large)
check_status flow-large "$large_result" 0
small_ns=${small_result%% *}
large_ns=${large_result%% *}
small_rss=${small_result% *}
small_rss=${small_rss#* }
large_rss=${large_result% *}
large_rss=${large_rss#* }
say "=== hostile programs: values followed in order (10^4 and 10^5 paragraphs)"
printf '%-30s %10s %10s\n' "" "ms" "MiB" \
  "10^4 paragraphs" "$(ms "$small_ns")" "$(mib "$small_rss")" \
  "10^5 paragraphs" "$(ms "$large_ns")" "$(mib "$large_rss")"
say "time ratio $(ratio "$large_ns" "$small_ns") (linear: about 10)," \
  "goal at most 20: $(verdict "$large_ns" "$(( small_ns * 20 ))" 1.0)"
say "memory ratio $(ratio "$large_rss" "$small_rss"), goal at most 10:" \
  "$(verdict "$large_rss" "$(( small_rss * 10 ))" 1.0)"
rm -rf flow-small flow-large

# --- growth ----------------------------------------------------------------
if [ "$growth" = 1 ]; then
  say "=== growth: programs of $growth_lines lines, graph-all -j $jobs and" \
    "grep, median of $growth_rounds"
  printf '%9s %12s %10s %9s %9s %9s %9s\n' programs bytes "graph ms" \
    "ns/byte" "x first" "grep ns/B" "RSS MiB"
  first=""
  for count in $growth_programs; do
    need=$(( count * growth_lines * 60 / 1024 ))  # KiB, with room
    free=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
    if [ "$need" -gt "$free" ]; then
      say "$count programs: skipped, needs about $(( need / 1024 )) MiB of disk"
      continue
    fi
    make_tree grow "$count" "$growth_lines" >/dev/null
    grow_bytes=$(tree_bytes grow)
    if [ -n "$baseline" ]; then
      measure grow "$growth_rounds" graph-all grep base-all
    else
      measure grow "$growth_rounds" graph-all grep
    fi
    t=$(median_of "${samples[graph-all]}")
    g=$(median_of "${samples[grep]}")
    per_byte=$(awk -v t="$t" -v b="$grow_bytes" 'BEGIN { printf "%.3f", t / b }')
    grep_per_byte=$(awk -v t="$g" -v b="$grow_bytes" 'BEGIN { printf "%.3f", t / b }')
    [ -n "$first" ] || first=$per_byte
    printf '%9s %12s %10s %9s %9s %9s %9s\n' "$count" "$grow_bytes" \
      "$(ms "$t")" "$per_byte" "$(ratio "$per_byte" "$first")" \
      "$grep_per_byte" "$(mib "$(median_of "${rss[graph-all]}")")"
    if [ -n "$baseline" ]; then
      b=$(median_of "${samples[base-all]}")
      say "          baseline $(ms "$b") ms, $(mib "$(median_of "${rss[base-all]}")")" \
        "MiB; time $(ratio "$t" "$b")x, RSS" \
        "$(ratio "$(median_of "${rss[graph-all]}")" "$(median_of "${rss[base-all]}")")x"
    fi
    rm -rf grow grow.files grow.made
  done
fi

if [ "$smoke" = 1 ]; then
  say "=== smoke run passed"
fi
