#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need
# (with --demo only those of the main job, scripts/demo.sh). Idempotent: only what is missing is installed. Runs as root (or through sudo).
set -euo pipefail

# What building and running the filters and ipmhost needs (scripts/demo.sh):
# the compiler, CMake and Ninja, libvips and CLI11. No Wine, cross-compiler
# or clang: scripts/check-light-start.sh shows it in CI.
demo_packages=(
  build-essential cmake ninja-build pkg-config
  libvips-dev libcli11-dev
  fonts-dejavu-core  # captions of the contact sheet (ipmhost contact-sheet)
)
# What the tests, sanitizers, fuzzers, benchmarks and the Windows build add.
developer_packages=(
  git googletest libgtest-dev libgmock-dev libbenchmark-dev libpugixml-dev libvips-tools
  clang libclang-rt-14-dev llvm
  g++-mingw-w64-i686 binutils-mingw-w64-i686 mingw-w64-tools
  wine wine32:i386 xvfb xauth
  binutils file python3 zip
)
# ipmhost serve: its HTTP library (the program needs it, so the main job
# too), and the browser tests' node and chromium (npm packages:
# scripts/install-panel-tests.sh).
panel_packages=(libcpp-httplib-dev)
panel_test_packages=(nodejs chromium)
command -v npm >/dev/null || panel_test_packages+=(npm)  # Debian's nodejs comes without it

# What an installed ipmhost's man page is made with (without it, a page is
# made from the help text alone).
install_packages=(help2man)
# The GIMP 2.10 plug-in (tools/gimp), its batch test (GIMP's console,
# numpy) and the picture of its dialog (Xvfb, GDK).
gimp_packages=(gimp libgimp2.0-dev python3-numpy libgtk2.0-dev)
developer_packages+=("${gimp_packages[@]}")
# The Python package vivetone (pybind11, numpy), its batches on Dask and its tests.
python_packages=(pybind11-dev python3-dev python3-numpy python3-dask python3-distributed python3-pytest)
developer_packages+=("${python_packages[@]}")

#   scripts/install-deps.sh [--demo]
# --demo: only what the main job needs.
packages=("${demo_packages[@]}" "${panel_packages[@]}")
case "${1:-}" in
  --demo) ;;
  "") packages+=("${developer_packages[@]}" "${panel_test_packages[@]}" "${install_packages[@]}") ;;
  *) echo "install-deps.sh: unknown option $1" >&2; exit 2 ;;
esac

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

# wine32 is an i386 package: the foreign architecture must be known first.
if [[ " ${packages[*]} " == *" wine32:i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
  need_update=1
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
