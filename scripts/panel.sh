#!/usr/bin/env bash
# The settings panels in the browser on a fresh machine: installs what
# building ipmhost needs, builds it and the modules, and starts
# `ipmhost serve` on a copy of the bundled photo in out/, so that "Save
# full size" writes there (beside the copy), never into samples/.
#   scripts/panel.sh [--build-dir DIR] [-- ipmhost serve options...]   e.g. -- --open --port 8420
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build/release
serve_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --) shift; serve_args=("$@"); break ;;
    *) echo "panel.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh --demo
# As scripts/demo.sh: an existing build is used as it is configured.
if [ -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" >/dev/null
else
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIPM_SANITIZE="" \
        -DIPM_BUILD_TESTS=OFF -DIPM_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build_dir" -j "$(nproc)" --target ipmhost ipm_modules

mkdir -p out/panel
[ -f out/panel/coffee.jpg ] || cp samples/coffee.jpg out/panel/coffee.jpg
exec "$build_dir/bin/ipmhost" serve out/panel/coffee.jpg "${serve_args[@]}"
