#!/usr/bin/env bash
# Runs the whole test suite of a build under valgrind's memcheck, and the
# tool itself on the sample programs; fails on any error or definite leak.
#
#   tests/valgrind.sh [BUILD_DIR]
#
# BUILD_DIR (default: build) must be an ordinary build with the tests, not
# a sanitizer build: memcheck and AddressSanitizer do not mix. Each test
# executable runs once with all of its cases. The end-to-end tests start
# the real binary; memcheck does not follow them there (that run would
# take minutes), so the binary gets runs of its own below instead.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build}"
case "$build" in
  /*) ;;
  *) build="$repo/$build" ;;
esac

if ! command -v valgrind >/dev/null; then
  echo "installing: valgrind"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq valgrind
fi
if grep -q '^TABULON_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "valgrind.sh: $build is a sanitizer build; give an ordinary one" >&2
  exit 2
fi
if [ ! -x "$build/tabulon" ]; then
  cmake -S "$repo" -B "$build" >/dev/null
fi
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

work="$(mktemp -d "${TMPDIR:-/tmp}/tabulon-valgrind.XXXXXX")"
trap 'rm -rf "$work"' EXIT

memcheck=(valgrind --quiet --error-exitcode=1 --leak-check=full
          --errors-for-leak-kinds=definite --show-leak-kinds=definite
          --track-origins=yes --trace-children=no)

# The test executables that ctest runs, each once.
mapfile -t executables < <(
  cd "$build" && ctest --show-only=json-v1 | python3 -c '
import json, sys
seen = []
for test in json.load(sys.stdin)["tests"]:
    command = test.get("command") or []
    labels = [value for prop in test.get("properties", [])
              if prop.get("name") == "LABELS" for value in prop.get("value", [])]
    if "external" in labels:
        continue  # a script driving a binary, not a test executable
    if command and command[0] not in seen:
        seen.append(command[0])
print("\n".join(seen))')
if [ ${#executables[@]} -eq 0 ]; then
  echo "valgrind.sh: no tests in $build (configure with TABULON_TESTS=ON)" >&2
  exit 2
fi

# Leaves the run's exit status in $log.status.
run_one() {
  local executable="$1" log="$2" status=0
  (cd "$(dirname "$executable")" &&
    "${memcheck[@]}" --log-file="$log.valgrind" "$executable" \
      --gtest_brief=1 >"$log" 2>&1) || status=$?
  echo "$status" >"$log.status"
}

failed=()
jobs_max="$(nproc 2>/dev/null || echo 2)"
for executable in "${executables[@]}"; do
  name="$(basename "$executable")"
  echo "=== memcheck: $name"
  run_one "$executable" "$work/$name.log" &
  while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do sleep 0.2; done
done
wait
for executable in "${executables[@]}"; do
  name="$(basename "$executable")"
  if [ "$(cat "$work/$name.log.status")" != 0 ]; then
    failed+=("$name")
    tail -n 40 "$work/$name.log"
    cat "$work/$name.log.valgrind"
  fi
done

# The tool itself: a whole run on the samples with /T, the usage text, and
# a stop after an error line.
sample="$work/sample"
mkdir -p "$sample"
cp "$repo"/examples/*.CBL "$sample/"
tool_run() {
  local what="$1" expected_status="$2"
  shift 2
  local status=0
  (cd "$sample" && "${memcheck[@]}" --log-file="$work/tool.valgrind" \
    "$build/tabulon" "$@" >"$work/tool.log" 2>&1) || status=$?
  echo "=== memcheck: tabulon $* (exit $status)"
  if [ -s "$work/tool.valgrind" ] || [ "$status" -ne "$expected_status" ]; then
    cat "$work/tool.log" "$work/tool.valgrind"
    failed+=("tabulon: $what")
  fi
}
tool_run "samples with /T" 0 '*.CBL' /T
tool_run "usage text" 0 '/?'
tool_run "group without files" 1 'NONE*.CBL'

if [ ${#failed[@]} -gt 0 ]; then
  echo "valgrind.sh: memcheck failed: ${failed[*]}" >&2
  exit 1
fi
echo "=== memcheck found nothing"
