#!/usr/bin/env bash
# The README's first command (scripts/demo.sh) on a clean clone of the
# committed tree, as on a fresh machine: every Debian package counts as
# missing, and what would be installed is recorded instead. Fails when the
# light start would install Wine, the cross-compiler or clang, when it
# prints more than a few lines, or when it does not make its pictures.
#   scripts/check-light-start.sh [--keep]
set -euo pipefail
cd "$(dirname "$0")/.."

work=$(mktemp -d "${TMPDIR:-/tmp}/ipm-light-start.XXXXXX")
[ "${1:-}" = "--keep" ] || trap 'rm -rf "$work"' EXIT
git clone --quiet --no-hardlinks . "$work/clone"

# A fresh machine's package tools: nothing installed, no foreign
# architecture; apt-get records what it is asked for.
fake="$work/fake-bin"
mkdir -p "$fake"
cat > "$fake/dpkg-query" <<'SCRIPT'
#!/bin/sh
exit 1
SCRIPT
cat > "$fake/dpkg" <<'SCRIPT'
#!/bin/sh
[ "$1" = "--print-foreign-architectures" ] && exit 0
echo "dpkg $*" >> "$IPM_LIGHT_START_RECORD"
SCRIPT
cat > "$fake/apt-get" <<'SCRIPT'
#!/bin/sh
echo "apt-get $*" >> "$IPM_LIGHT_START_RECORD"
SCRIPT
printf '#!/bin/sh\nexec "$@"\n' > "$fake/sudo"
chmod +x "$fake"/*
record="$work/installed.txt"
: > "$record"

status=0
IPM_LIGHT_START_RECORD="$record" PATH="$fake:$PATH" \
  "$work/clone/scripts/demo.sh" --out "$work/out" > "$work/demo.out" 2>&1 || status=$?
cat "$work/demo.out"
echo "light start: asked of apt-get and dpkg:"
sed 's/^/  /' "$record"
if [ "$status" -ne 0 ]; then
  echo "light start: scripts/demo.sh failed ($status)" >&2
  exit 1
fi
if grep -Eq 'wine|mingw|clang|llvm|xvfb|i386' "$record"; then
  echo "light start: the main job would install developer tools (above)" >&2
  exit 1
fi
lines=$(wc -l < "$work/demo.out")
if [ "$lines" -gt 12 ]; then
  echo "light start: scripts/demo.sh printed $lines lines, more than a few" >&2
  exit 1
fi
[ -s "$work/out/contact-sheet.jpg" ] || { echo "light start: no contact sheet" >&2; exit 1; }
echo "light start: no Wine, no cross-compiler, no clang; $lines lines of output"
