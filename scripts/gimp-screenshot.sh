#!/usr/bin/env bash
# Draws the picture of the GIMP plug-in's dialog that the README shows: GIMP
# on a virtual X display (Xvfb), the plug-in in a temporary profile, the
# dialog of a filter opened on the bundled photo, and that window captured.
#   scripts/gimp-screenshot.sh [--build-dir DIR] [--filter PROCEDURE TITLE] [--out FILE.png]
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=build/release
procedure=plug-in-vt2-graduated-orange
title="Graduated Orange"
out=docs/gimp-dialog.png
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$2"; shift 2 ;;
    --filter) procedure="$2"; title="$3"; shift 3 ;;
    --out) out="$2"; shift 2 ;;
    *) echo "gimp-screenshot.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
plugin="$build_dir/gimp/oru-vivetone/oru-vivetone"
capture="$build_dir/tools/gimp/gimp_window_capture"
for needed in "$plugin" "$capture"; do
  [ -x "$needed" ] || { echo "gimp-screenshot.sh: $needed is not built (cmake --build $build_dir)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/plug-ins/oru-vivetone/modules"
cp "$plugin" "$work/plug-ins/oru-vivetone/"
cp "$build_dir"/modules/*.ipm "$work/plug-ins/oru-vivetone/modules/"
printf '(plug-in-path "${gimp_dir}/plug-ins:${gimp_plug_in_dir}/plug-ins:%s")\n' "$work/plug-ins" >"$work/gimprc"
photo="$PWD/samples/chelsea.png"
# The procedure's parameters only count in the non-interactive mode: zeros
# (a black colour) stand in for them. The dialog opens with the filter's
# defaults.
script="(let* ((image (car (gimp-file-load RUN-NONINTERACTIVE \"$photo\" \"$photo\")))
               (drawable (car (gimp-image-get-active-drawable image)))
               (count (list-ref (gimp-procedural-db-proc-info \"$procedure\") 6))
               (stand-in (lambda (i) (if (= (car (gimp-procedural-db-proc-arg \"$procedure\" i)) PDB-COLOR) '(0 0 0) 0)))
               (values (let loop ((i (- count 1)) (done '())) (if (< i 3) done (loop (- i 1) (cons (stand-in i) done))))))
          (gimp-display-new image)
          (apply $procedure (append (list RUN-INTERACTIVE image drawable) values)))"

mkdir -p "$(dirname "$out")"
export GIMP2_DIRECTORY="$work/profile" work script capture out title
xvfb-run -a -s "-screen 0 1280x960x24" bash -c '
  gimp-2.10 -d -f -s --gimprc "$work/gimprc" -b "$script" >"$work/gimp.log" 2>&1 &
  gimp=$!
  status=0
  "$capture" "$out" "$title" 180 || status=$?
  kill "$gimp" 2>/dev/null || true
  wait "$gimp" 2>/dev/null || true
  exit $status'
echo "wrote $out"
