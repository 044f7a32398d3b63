#!/bin/sh
# Runs a Windows program under Wine, headless: the emulator for cross-built programs
# (CMAKE_CROSSCOMPILING_EMULATOR), so ctest, gtest discovery and try_run use it.
#
#   wine-run.sh [--prefix DIR] PROGRAM.exe [ARG...]
#
# The prefix is DIR, else $WINEPREFIX, else ~/.cache/bcforge-wineprefix; the first run creates
# it (3-4 s, ~700 MB). Every run makes sure one wineserver serves the prefix for a while
# (BCFORGE_WINE_LINGER seconds after the last program, default 30; `wineserver -k` with the
# same WINEPREFIX ends it at once). Without it each program would start its own server and
# Wine's services, and ctest would wait for those until they exit, ~1.5 s per test. The
# server and the services are started here with their output on /dev/null, outside the
# caller's pipes.
set -e

if [ "$1" = "--prefix" ]; then
  WINEPREFIX=$2
  shift 2
fi
: "${WINEPREFIX:=${XDG_CACHE_HOME:-$HOME/.cache}/bcforge-wineprefix}"
: "${WINEDEBUG:=-all}"                                          # no fixme/err chatter
: "${WINEDLLOVERRIDES:=mscoree,mshtml=;winemenubuilder.exe=d}"  # no Mono/Gecko, no menu files
export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES
linger=${BCFORGE_WINE_LINGER:-30}

if [ -x /usr/lib/wine/wine64 ]; then
  wine=/usr/lib/wine/wine64            # the loader itself; /usr/bin/wine is a wrapper around it
else
  wine=$(command -v wine64 || command -v wine)
fi
wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver64)

mkdir -p "$(dirname "$WINEPREFIX")"    # Wine creates the prefix, not its parent
(
  # One caller sets Wine up while the others wait. "9>&-": no server or service may inherit
  # the lock, or it would be held for as long as they run.
  flock 9
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    "$wine" wineboot --init 9>&-
    "$wineserver" -k 9>&- || true      # its server is not persistent: replaced just below,
    "$wineserver" -w 9>&- || true      # once it has gone
  fi
  # Fails (2) when a server already runs for this prefix: nothing to do then.
  if "$wineserver" -p"$linger" 9>&-; then
    "$wine" wineboot 9>&-              # starts the services now, outside the caller's pipes
  fi
) 9>"$WINEPREFIX.lock" </dev/null >/dev/null 2>&1 ||
  { echo "wine-run.sh: cannot set up Wine in $WINEPREFIX" >&2; exit 1; }

exec "$wine" "$@"
