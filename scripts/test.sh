#!/usr/bin/env bash
# Configures, builds and runs every test. On a fresh machine it first
# installs what the build needs.
#   scripts/test.sh [--sanitize address,undefined|thread] [--build-dir DIR] [-- CTEST ARGS...]
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=""
build_dir=""
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize="$2"; shift 2 ;;
    --build-dir) build_dir="$2"; shift 2 ;;
    --) shift; ctest_args=("$@"); break ;;
    *) echo "test.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ -z "$build_dir" ]; then
  if [ -n "$sanitize" ]; then build_dir="build/${sanitize//,/-}"; else build_dir="build/release"; fi
fi

scripts/install-deps.sh
scripts/install-panel-tests.sh

jobs=${IPM_JOBS:-$(nproc)}  # IPM_JOBS: fewer, when other builds share the machine
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIPM_SANITIZE="$sanitize" \
      -DIPM_BUILD_TESTS=ON -DIPM_BUILD_BENCHMARKS=ON
cmake --build "$build_dir" -j "$jobs"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" "${ctest_args[@]}"
