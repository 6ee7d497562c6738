#!/usr/bin/env bash
# Runs a Windows test program under Wine on a private Xvfb display, so that
# its windows are real X windows of a 1920x1080 screen and can be copied from
# it. The program gets its own wineserver: a shared one may already run with
# no display, whose desktop is 1024x768 and never reaches the X server. Its
# prefix, one per build folder (the program's folder) so that runs from two
# build folders never end each other's server, shares drive C: and the
# registry contents (font replacements) with the project's prefix.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/wine-env.sh"
main=$WINEPREFIX
ui=$(cd "$(dirname "$1")" && pwd)/wineprefix-ui

(
  flock 9
  if [[ ! -f $ui/.qf-ready ]]; then
    wine_prefix_init
    mkdir -p "$ui/dosdevices"
    cp "$main"/system.reg "$main"/user.reg "$main"/userdef.reg "$main"/.update-timestamp "$ui/"
    ln -sfn "$main/drive_c" "$ui/drive_c"
    ln -sfn ../drive_c "$ui/dosdevices/c:"
    ln -sfn / "$ui/dosdevices/z:"
    touch "$ui/.qf-ready"
  fi
) 9>"$ui.lock"

export WINEPREFIX=$ui
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
  bash -c 'wine "$@"; rc=$?; wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; exit $rc' run "$@"
