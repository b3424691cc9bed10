#!/usr/bin/env bash
# Runs the end-to-end tests of tabulon-lsp under Node's test runner, with
# the client libraries pinned in package-lock.json (installed here with
# `npm ci` when they are not yet). Exits 77, which ctest counts as
# skipped, only when node itself is not installed.
#   lsp/tests/run_node_tests.sh SERVER_BINARY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if ! command -v node >/dev/null; then
  echo "node is not installed: the tabulon-lsp client tests are skipped"
  exit 77
fi
if [ ! -d "$here/node_modules/vscode-jsonrpc" ]; then
  (cd "$here" && npm ci --no-audit --no-fund)
fi
export TABULON_LSP="$1"
cd "$here"
exec node --test --test-concurrency=2 methods.test.js hostile.test.js
