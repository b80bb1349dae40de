#!/usr/bin/env bash
# Installs the npm packages of the panel's browser tests and benchmark
# (tests/panel/package-lock.json: playwright-core, which drives the
# system's chromium; no browser is downloaded). Does nothing when they are
# there already, or when node is missing (the browser tests are then not
# registered).
set -euo pipefail
cd "$(dirname "$0")/../tests/panel"

command -v npm >/dev/null || exit 0
if [ -f node_modules/.package-lock.json ] && [ node_modules/.package-lock.json -nt package-lock.json ]; then
  exit 0
fi
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
