#!/usr/bin/env bash
# Reads the PE headers of each module with objdump and fails when
#  - the file is not a 32-bit x86 DLL,
#  - its export table holds anything but IPMGETFUNCTIONS (by name, once),
#  - it imports a DLL that a plain 32-bit Windows installation lacks (the
#    compiler's runtimes must be linked in, not shipped beside the module),
#  - an MMX, SSE or SSE2 instruction appears outside the SSE code paths (the
#    functions of the SSE and SSE2 levels carry "Sse" in their names): the
#    modules must run on processors without those extensions.
#   windows/check_module_binary.sh OBJDUMP MODULE...
set -uo pipefail

objdump=$1
shift

# DLLs every 32-bit Windows installation has; modules need only the first few.
system_dlls=" kernel32.dll user32.dll gdi32.dll msvcrt.dll advapi32.dll ntdll.dll
  shell32.dll ole32.dll oleaut32.dll comctl32.dll comdlg32.dll version.dll
  winmm.dll shlwapi.dll ws2_32.dll "

status=0
for module in "$@"; do
  name=$(basename "$module")
  if ! headers=$("$objdump" -p "$module" 2>&1); then
    echo "$name: objdump cannot read it: $headers"
    status=1
    continue
  fi
  problems=()

  grep -q 'file format pei-i386' <<<"$headers" || problems+=("not a 32-bit x86 PE file")
  # The DLL bit (0x2000) of the file header's characteristics.
  characteristics=$(awk '/^Characteristics/ {print $2; exit}' <<<"$headers")
  if [ -z "$characteristics" ] || (( (16#${characteristics#0x} & 0x2000) == 0 )); then
    problems+=("not a DLL (characteristics ${characteristics:-missing})")
  fi

  # Entries of the export address table (ordinal-only exports count too) and
  # the names in the name pointer table.
  address_entries=$(awk '/^Export Address Table -- Ordinal Base/ {on=1; next}
                         on && /^$/ {on=0} on && /Export RVA|Forwarder RVA/ {n++}
                         END {print n+0}' <<<"$headers")
  mapfile -t names < <(awk '/^\[Ordinal\/Name Pointer\] Table/ {on=1; next}
                            on && /^$/ {on=0} on && /\[ *[0-9]+\]/ {print $NF}' <<<"$headers")
  for export in "${names[@]}"; do
    [ "$export" = IPMGETFUNCTIONS ] || problems+=("unexpected export $export")
  done
  if [ "${#names[@]}" -ne 1 ] || [ "${names[0]:-}" != IPMGETFUNCTIONS ] || [ "$address_entries" -ne 1 ]; then
    problems+=("export table must hold IPMGETFUNCTIONS alone (${#names[@]} names, $address_entries entries)")
  fi

  mapfile -t imports < <(awk '/DLL Name:/ {print $3}' <<<"$headers")
  for dll in "${imports[@]}"; do
    lower=${dll,,}
    [[ "$system_dlls" == *" $lower "* ]] || problems+=("foreign import $dll")
  done

  mapfile -t vector_code < <("$objdump" -d --no-show-raw-insn "$module" | awk '
      /^[0-9a-f]+ <.*>:$/ { fn = $2; next }
      fn ~ /^<\./ { next }   # data that lives in a code section
      /%xmm|%mm[0-7]|movnt|maskmov|[slm]fence|prefetch|emms|[ls]dmxcsr/ {
        if (fn !~ /Sse/) print fn
      }' | sort -u)
  for fn in "${vector_code[@]}"; do
    problems+=("vector instruction outside the SSE code paths in $fn")
  done

  if [ ${#problems[@]} -eq 0 ]; then
    echo "$name: ok (exports IPMGETFUNCTIONS; imports ${imports[*]}; baseline code outside the SSE paths)"
  else
    status=1
    for p in "${problems[@]}"; do echo "$name: $p"; done
  fi
done
exit $status
