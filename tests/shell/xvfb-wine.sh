#!/usr/bin/env bash
# Runs a Windows test program under Wine on a private Xvfb display, so that
# its windows are real X windows of a 1920x1080 screen and can be copied from
# it. The program gets its own wineserver: a shared one may already run with
# no display, whose desktop is 1024x768 and never reaches the X server. Its
# prefix shares drive C: and the registry contents (font replacements) with
# the project's prefix. There are QF_UI_SLOTS prefixes (default 2) in each
# build folder (the program's folder), each with its own server, display and
# desktop: a test holds one slot while it runs, so two tests can run at once
# without sharing a window, a focus or a server, and runs from two build
# folders never end each other's server.
set -u
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/scripts/wine-env.sh"
main=$WINEPREFIX
slots=${QF_UI_SLOTS:-2}
base=$(cd "$(dirname "$1")" && pwd)/wineprefix-ui

# Held on fd 8 until this script and its server end.
while :; do
  for ((slot = 0; slot < slots; slot++)); do
    exec 8>"$base-$slot.lock"
    flock -n 8 && break 2
  done
  sleep 0.5
done
ui=$base-$slot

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
) 9>"$base.lock"

export WINEPREFIX=$ui
# Slots look for a free display from numbers apart, so two starting at once
# do not both take the first.
exec xvfb-run -a -n $((99 + 10 * slot)) -s "-screen 0 1920x1080x24 -nolisten tcp" \
  bash -c 'wine "$@"; rc=$?; wineserver -k 2>/dev/null; wineserver -w 2>/dev/null; exit $rc' run "$@"
