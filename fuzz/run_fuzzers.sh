#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each of them for a while.
#
#   fuzz/run_fuzzers.sh [BUILD_DIR [SECONDS]]
#
# BUILD_DIR defaults to build-fuzz (relative to the repository), SECONDS
# per target to 60; FUZZ_TARGETS (names separated by blanks) runs only
# those. The tabulon-graph targets get the dictionary fuzz/cobol.dict,
# the JCL and CSD readers fuzz/jcl.dict.
# Each target first replays the inputs under
# fuzz/regressions/<target>/ (crashes found and mended earlier), then
# fuzzes a copy of its seeds from fuzz/corpus/<target>/ in a temporary
# directory; nothing is written into the repository. Any crash, timeout,
# leak or memory blow-up makes the script fail; the input that caused it is
# kept and its path printed.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build-fuzz}"
case "$build" in
  /*) ;;
  *) build="$repo/$build" ;;
esac
seconds="${2:-60}"
targets=(fuzz_record_reader fuzz_scanner fuzz_command_line fuzz_graph_scan
         fuzz_graph_run fuzz_paths fuzz_jcl fuzz_csd fuzz_dataflow
         fuzz_lsp_session)
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
fi

command -v clang++ >/dev/null || { echo "run_fuzzers: clang++ is needed" >&2; exit 2; }

CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -DTABULON_FUZZ=ON \
  -DTABULON_TESTS=OFF -DTABULON_WERROR=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}"

work="$(mktemp -d "${TMPDIR:-/tmp}/tabulon-fuzz.XXXXXX")"
keep_work=0
cleanup() { if [ "$keep_work" -eq 0 ]; then rm -rf "$work"; fi; }
trap cleanup EXIT

export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"

failed=()
for target in "${targets[@]}"; do
  binary="$build/fuzz/$target"
  findings="$work/findings/$target"
  mkdir -p "$findings"
  case "$target" in
    fuzz_command_line) max_len=256 ;;
    *) max_len=16384 ;;
  esac
  common=(-timeout=10 -rss_limit_mb=2048 -max_len="$max_len"
          -artifact_prefix="$findings/")
  # COBOL's words for the targets that read COBOL as statements, so that
  # mutations reach what stands behind them.
  case "$target" in
    fuzz_graph_* | fuzz_dataflow) common+=(-dict="$repo/fuzz/cobol.dict") ;;
    fuzz_jcl|fuzz_csd) common+=(-dict="$repo/fuzz/jcl.dict") ;;
  esac

  regressions="$repo/fuzz/regressions/$target"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    echo "=== $target: replaying $regressions"
    if ! "$binary" "${common[@]}" "$regressions"/* >"$work/$target.replay.log" 2>&1; then
      tail -n 40 "$work/$target.replay.log"
      failed+=("$target (regressions)")
      continue
    fi
  fi

  corpus="$work/corpus/$target"
  mkdir -p "$corpus"
  cp "$repo/fuzz/corpus/$target"/* "$corpus/"
  echo "=== $target: fuzzing for $seconds s"
  if "$binary" "${common[@]}" -max_total_time="$seconds" -print_final_stats=1 \
      "$corpus" >"$work/$target.log" 2>&1; then
    grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units|stat::peak_rss_mb)' \
      "$work/$target.log" || true
  else
    tail -n 60 "$work/$target.log"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  keep_work=1
  echo "run_fuzzers: findings in: ${failed[*]}" >&2
  echo "run_fuzzers: logs and inputs kept in $work" >&2
  find "$work/findings" -type f >&2
  exit 1
fi
echo "=== fuzzers found nothing"
