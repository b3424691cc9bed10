#!/usr/bin/env bash
# Runs lsp/tests/neovim_client.lua in a headless neovim on a scratch copy
# of examples/bank. Exits 77, which ctest counts as skipped, only when
# nvim is not installed.
#   lsp/tests/run_neovim_tests.sh SERVER_BINARY
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if ! command -v nvim >/dev/null; then
  echo "nvim is not installed: the neovim client test is skipped"
  exit 77
fi
tree="$(mktemp -d "${TMPDIR:-/tmp}/tabulon-lsp-nvim.XXXXXX")"
trap 'rm -rf "$tree"' EXIT
cp -R "$here/../../examples/bank/." "$tree/"
printf '{ "copyDirectories": ["copy"] }\n' >"$tree/.tabulon.json"
export TABULON_LSP="$1" TABULON_TREE="$tree" XDG_STATE_HOME="$tree/.state" \
  XDG_CACHE_HOME="$tree/.cache" XDG_DATA_HOME="$tree/.data" XDG_CONFIG_HOME="$tree/.config"
cd "$tree"
timeout 120 nvim --headless -u NONE -i NONE -n \
  -c "luafile $here/neovim_client.lua" </dev/null
