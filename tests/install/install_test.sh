#!/usr/bin/env bash
# `cmake --install` of the build into a fresh prefix: stripped program and
# modules, the manual page, bash completion that asks the installed program
# for its filters and controls, the licence and the README.
#   install_test.sh BUILD_DIR
set -euo pipefail
build=$1
prefix=$(mktemp -d "${TMPDIR:-/tmp}/ipm-install.XXXXXX")
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > /dev/null

program="$prefix/bin/ipmhost"
[ -x "$program" ] || fail "no bin/ipmhost"
for binary in "$program" "$prefix"/lib/oru-vivetone/modules/*.ipm; do
  if readelf -S "$binary" | grep -q '\.symtab'; then fail "$binary is not stripped"; fi
done

page="$prefix/share/man/man1/ipmhost.1"
[ -s "$page" ] || fail "no manual page"
grep -Eq '^\.TH IPMHOST "?1' "$page" || fail "$page is no manual page"
for text in "ipmhost apply" "--in-place" "--no-clobber" "--keep-orientation"; do
  grep -qF -- "$text" "$page" || fail "the manual page does not mention $text"
done

for doc in LICENSE README.md; do
  [ -s "$prefix/share/doc/oru_vivetone/$doc" ] || fail "no share/doc/oru_vivetone/$doc"
done

# The installed program finds the installed modules; its completion names
# them, and a filter's controls after --set.
completion="$prefix/share/bash-completion/completions/ipmhost"
[ -s "$completion" ] || fail "no bash completion"
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _ipmhost; echo "${COMPREPLY[*]}"' \
    completion "$completion" "$@"
}
[ "$(complete_words "$program" ap)" = "apply" ] || fail "completion of a command: $(complete_words "$program" ap)"
[ "$(complete_words "$program" apply Sky)" = "SkylightFilter" ] || fail "completion of a filter name"
controls=$(complete_words "$program" apply WhiteNeutralizer in.png out.png --set white)
[ "$controls" = "white-point=" ] || fail "completion of a control: \"$controls\""
options=$(complete_words "$program" apply SkylightFilter --no-cl)
[ "$options" = "--no-clobber" ] || fail "completion of an option: \"$options\""
echo "install: stripped, manual page, completion, licence and README in place"
