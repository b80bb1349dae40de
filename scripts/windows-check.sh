#!/usr/bin/env bash
# Builds every module for 32-bit Windows with the mingw-w64 cross-compiler
# and proves the DLLs on this machine under Wine:
#   - the native conformance run (the reference checksums), built if needed;
#   - the Windows build: modules, reference host, conformance program, the
#     levels' benchmark;
#   - each DLL's export table (IPMGETFUNCTIONS alone), imports (system DLLs
#     only) and code (no vector instruction outside the SSE paths, vector
#     arithmetic in the SSE2 path), and that this check rejects a DLL with
#     all these faults;
#   - the conformance program under Wine: records, bitmaps, about window,
#     and renders at every level and tile layout, compared line by line
#     with the native run;
#   - the package: the zip of the modules and the install note.
# Exits nonzero when any step fails; prints a summary at the end.
#
#   scripts/windows-check.sh [NATIVE_BUILD_DIR] [--build-dir WINDOWS_BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

native=build/release
win=build/windows-i686
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) win="$2"; shift 2 ;;
    -*) echo "windows-check.sh: unknown option $1" >&2; exit 2 ;;
    *) native="$1"; shift ;;
  esac
done
mkdir -p "$native" "$win"
native=$(cd "$native" && pwd)
win=$(cd "$win" && pwd)
jobs=${IPM_JOBS:-$(nproc)}  # IPM_JOBS: fewer, when other builds share the machine
started=$(date +%s)

results=()
failed=0
# step NAME COMMAND...: runs one step, records its result and time.
step() {
  local name=$1 t0 status
  shift
  echo "== windows-check: $name"
  t0=$(date +%s)
  "$@"
  status=$?
  local took=$(( $(date +%s) - t0 ))
  if [ $status -eq 0 ]; then
    results+=("$(printf '  %-34s ok      %4ss' "$name" "$took")")
  else
    results+=("$(printf '  %-34s FAILED  %4ss' "$name" "$took")")
    failed=1
  fi
  return $status
}

summary() {
  local wineprefix="$win/wineprefix"
  [ -d "$wineprefix" ] && WINEPREFIX="$wineprefix" wineserver -k >/dev/null 2>&1
  echo
  echo "== windows-check summary"
  printf '%s\n' "${results[@]}"
  if [ -d "$win/modules" ]; then
    echo "  modules: $(cd "$win/modules" && ls *.ipm 2>/dev/null | tr '\n' ' ')"
  fi
  local total=$(( $(date +%s) - started ))
  if [ $failed -eq 0 ]; then
    echo "windows-check: passed in ${total}s"
  else
    echo "windows-check: FAILED after ${total}s"
  fi
}
trap summary EXIT

native_conformance() {
  if [ ! -f "$native/CMakeCache.txt" ]; then
    cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo || return 1
  fi
  cmake --build "$native" -j "$jobs" --target ipm_conformance || return 1
  # The same run as the native build's conformance_native test.
  cmake -DPROGRAM="$native/windows/ipm_conformance" -DMODULE_DIR="$native/modules" \
        -DWORK="$native/conformance/work" -DOUT="$native/conformance/checksums.txt" \
        -P windows/run_conformance.cmake
}

windows_build() {
  cmake -S . -B "$win" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-i686-w64-mingw32.cmake" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DIPM_BUILD_BENCHMARKS=ON \
        -DIPM_NATIVE_CHECKSUMS="$native/conformance/checksums.txt" || return 1
  cmake --build "$win" -j "$jobs"
}

windows_tests() {
  ctest --test-dir "$win" --output-on-failure -R "$1"
}

package() {
  cmake --build "$win" --target windows_package || return 1
  local zip
  zip=$(ls "$win"/*-win32.zip) || return 1
  local unpacked="$win/package-check"
  rm -rf "$unpacked" && mkdir -p "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$zip") || return 1
  local built packed
  built=$(cd "$win/modules" && ls *.ipm | sort)
  packed=$(cd "$unpacked"/* && ls *.ipm | sort)
  if [ "$built" != "$packed" ]; then
    echo "the package holds other modules than the build: $packed"
    return 1
  fi
  local note
  note=$(echo "$unpacked"/*/INSTALL.txt)
  [ -s "$note" ] || { echo "the package has no INSTALL.txt"; return 1; }
  # Windows line ends on every line, and a line for each module packed.
  if [ "$(grep -c $'\r$' "$note")" -ne "$(wc -l < "$note")" ]; then
    echo "INSTALL.txt has lines without CRLF line ends"
    return 1
  fi
  local module
  for module in $packed; do
    grep -q "^    ${module} " "$note" || { echo "INSTALL.txt does not describe $module"; return 1; }
  done
  # Stripping must leave the export and import tables as they were (the code
  # itself, without its names, was checked in the build's own modules).
  windows/check_module_binary.sh --tables-only i686-w64-mingw32-objdump "$unpacked"/*/*.ipm || return 1
  echo "package: $zip"
}

step "install dependencies" scripts/install-deps.sh || exit 1
# A native run with failures still writes its checksums: the Windows side is
# compared with them all the same.
step "native conformance run" native_conformance ||
  [ -s "$native/conformance/checksums.txt" ] || exit 1
step "windows build" windows_build || exit 1
step "DLL exports, imports and code" windows_tests '^windows_module_binar' || true
step "wine conformance = native" windows_tests '^windows_conformance' || true
step "package" package || true
exit $failed
