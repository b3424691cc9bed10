#!/usr/bin/env bash
# bench/run_bench_lsp.sh: how fast and how small tabulon-lsp is on the
# tree of the graph benchmark, against tabulon-graph on the same tree.
#
# Builds tabulon-lsp, tabulon-graph and the benchmark programs in Release
# (build-bench-graph, shared with run_bench_graph.sh), generates the same
# seeded tree (default 5000 programs, about 20 million lines) plus a hub
# program that 1000 small programs call, and measures on a warm page
# cache:
#   graph      tabulon-graph -q --format edges -I tree/copy tree: the
#              median wall time of ROUNDS runs and its peak RSS
#   start      tabulon-lsp spawned, initialised and answering its first
#              request (which waits for the whole tree to be read)
#   edit       an edit of one program re-answered
#   copybook   an edit of the copybook that the 1000 callers copy
#   incoming   incoming calls of the program with 1000 callers
#   rss        the server's memory after its scan and after 1000 edits
# and prints each with the ratio the goals name. Measured, never
# asserted: the script fails only when something does not run.
#
# Usage: bench/run_bench_lsp.sh [--programs N] [--lines N] [--rounds N]
#                               [--edits N] [--smoke] [--keep]
#   --smoke   a tree of 300 programs of 300 lines, few rounds.
# Environment: BENCH_GRAPH_BUILD (build directory, default
# build-bench-graph in the source tree; the tree is made in its
# work-lsp/).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_GRAPH_BUILD:-$root/build-bench-graph}
cores=$(nproc 2>/dev/null || echo 2)
programs=5000
lines=4000
rounds=9
edits=1000
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --programs) programs=$2; shift 2 ;;
    --lines) lines=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --edits) edits=$2; shift 2 ;;
    --smoke) programs=300; lines=300; rounds=3; edits=50; shift ;;
    --keep) keep=1; shift ;;
    *) sed -n '/^# Usage:/,/^# Environment:/p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
  esac
done
say() { printf '%s\n' "$*"; }
fail() { printf 'run_bench_lsp: %s\n' "$*" >&2; exit 1; }
command -v python3 >/dev/null || fail "python3 is needed to drive the server"

say "=== building in $build (Release)"
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTABULON_BENCH=ON \
  -DTABULON_TESTS=OFF >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log" >&2; fail "cmake configure failed"; }
cmake --build "$build" -j "$(( cores < 8 ? cores : 8 ))" --target \
  tabulon-graph tabulon-lsp generate_graph_tree run_timed >"$build/build-lsp.log" 2>&1 ||
  { tail -n 40 "$build/build-lsp.log" >&2; fail "build failed"; }

work=$build/work-lsp
rm -rf "$work"
mkdir -p "$work"
if [ "$keep" = 1 ]; then trap 'say "work directory kept: $work"' EXIT; else trap 'rm -rf "$work"' EXIT; fi
cd "$work"
tree=$work/tree
"$build/bench/generate_graph_tree" --programs "$programs" --lines "$lines" --seed 1 \
  --output "$tree" >"$work/tree.made"
say "tree: $(cat "$work/tree.made")"
# The hub and its 1000 callers, each of which copies HUBBOOK.
mkdir -p "$tree/hub"
printf '       IDENTIFICATION DIVISION.\n       PROGRAM-ID. HUB1000.\n       PROCEDURE DIVISION.\n           GOBACK.\n' >"$tree/hub/HUB1000.cbl"
printf '           DISPLAY '"'"'SHARED BY A THOUSAND'"'"'.\n' >"$tree/copy/HUBBOOK.cpy"
for i in $(seq -w 1 1000); do
  printf '       IDENTIFICATION DIVISION.\n       PROGRAM-ID. HC%s.\n       PROCEDURE DIVISION.\n           COPY HUBBOOK.\n           CALL '"'"'HUB1000'"'"'.\n           GOBACK.\n' "$i" >"$tree/hub/HC$i.cbl"
done
find "$tree" -type f -print0 | xargs -0 cat >/dev/null

# One program of the tree, and the copybook the thousand copy.
book=$tree/copy/HUBBOOK.cpy
program=$(find "$tree" -path "$tree/hub" -prune -o -type f -iname '*.cbl' -print | sort | sed -n 1p)

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ms() { awk -v ns="$1" 'BEGIN { printf "%.1f", ns / 1e6 }'; }
mib() { awk -v kib="$1" 'BEGIN { printf "%.1f", kib / 1024 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

say "=== tabulon-graph -q, $rounds rounds"
times=""; peaks=""
"$build/bench/run_timed" --stdout "$work/graph.out" -- "$build/tabulon-graph" -q \
  --format edges -I "$tree/copy" "$tree" >/dev/null 2>"$work/graph.err" || true
for _ in $(seq "$rounds"); do
  result=$("$build/bench/run_timed" --stdout "$work/graph.out" -- "$build/tabulon-graph" -q \
    --format edges -I "$tree/copy" "$tree" 2>"$work/graph.err")
  times+="${result%% *}"$'\n'
  rest=${result#* }; peaks+="${rest%% *}"$'\n'
done
graph_ns=$(printf '%s' "$times" | median)
graph_kib=$(printf '%s' "$peaks" | median)

say "=== tabulon-lsp"
starts=""
for _ in $(seq "$(( rounds < 3 ? rounds : 3 ))"); do
  python3 "$root/bench/lsp_bench.py" "$build/tabulon-lsp" "$tree" copy HUB1000 "$program" \
    "$book" 1 3 >"$work/lsp.start"
  starts+="$(awk '$1 == "start_ns" { print $2 }' "$work/lsp.start")"$'\n'
done
start_ns=$(printf '%s' "$starts" | median)
python3 "$root/bench/lsp_bench.py" "$build/tabulon-lsp" "$tree" copy HUB1000 "$program" \
  "$book" "$edits" "$rounds" >"$work/lsp.out"
field() { awk -v key="$1" -v n="$2" '$1 == key { print $n }' "$work/lsp.out"; }

say "tabulon-graph -q:               $(ms "$graph_ns") ms, peak RSS $(mib "$graph_kib") MiB"
say "initialised, first answer:      $(ms "$start_ns") ms = $(ratio "$start_ns" "$graph_ns") x graph (goal 1.5)"
say "edit of a program re-answered:  $(ms "$(field edit_ns 2)") ms at the client, $(field edit_ns 4) ms in the server (goal 20)"
say "edit of a copybook ($(field copybook_ns 4) COPYs): $(ms "$(field copybook_ns 2)") ms at the client, $(field copybook_ns 6) ms in the server (goal 1000)"
say "incoming calls ($(field incoming_ns 4) callers):  $(ms "$(field incoming_ns 2)") ms at the client (a round trip of an empty answer: $(ms "$(field floor_ns 2)") ms; $(field incoming_ns 6) bytes to decode), $(field incoming_ns 8) ms in the server (goal 5)"
say "RSS after the scan:             $(mib "$(field rss_kib 3)") MiB = $(ratio "$(field rss_kib 3)" "$graph_kib") x graph's peak (goal 3); peak $(mib "$(field rss_kib 5)") MiB"
say "RSS over $(field rss_kib 11) edits:            $(mib "$(field rss_kib 7)") -> $(mib "$(field rss_kib 9)") MiB"
