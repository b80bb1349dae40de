#!/usr/bin/env bash
# Makes the Wine prefix the Windows tests run in, once, and starts its
# server. The prefix uses Wine's null graphics driver: windows (the modules'
# about dialog) are created and destroyed without any display.
#   windows/wine_prefix.sh PREFIX
set -euo pipefail
export WINEPREFIX=$1 WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and installing them would look
# for downloads.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

if [ ! -f "$WINEPREFIX/.ipm-ready" ]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  wineboot -i >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  wineserver -w
  touch "$WINEPREFIX/.ipm-ready"
  echo "wine prefix made at $WINEPREFIX"
fi
# A server that stays up spares every later test its start-up (it refuses,
# harmlessly, when one already runs for this prefix).
wineserver -p 60 </dev/null >/dev/null 2>&1 || true
